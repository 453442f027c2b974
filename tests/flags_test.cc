#include "flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nubrix {
namespace {

struct Outcome {
  ParseStatus status;
  std::string message;
  bool c;
  bool l;
  std::vector<std::string> positional;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "status " << static_cast<int>(o.status) << ", message \"" << o.message << "\", c " << o.c << ", l " << o.l
      << ", positional [";
  for (const std::string& p : o.positional) out << '"' << p << "\" ";
  return out << ']';
}

Outcome parse(std::vector<std::string> arguments) {
  FlagSet flags("prog");
  const bool& c = flags.defineBool("c", false, "print the byte counts");
  const bool& l = flags.defineBool("l", false, "print the line counts");
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  LineBuffer message;
  const ParseStatus status = flags.parse(argv, message);
  std::vector<std::string> positional;
  if (status == ParseStatus::parsed) {
    for (const char* p : flags.positionalArguments()) positional.emplace_back(p);
  }
  return {status, std::string(message.view()), c, l, positional};
}

constexpr ParseStatus kParsed = ParseStatus::parsed;
constexpr ParseStatus kHelp = ParseStatus::helpRequest;
constexpr ParseStatus kBad = ParseStatus::badCommand;

struct Case {
  std::vector<std::string> arguments;
  Outcome expected;
};

TEST(FlagSet, ParsesTheCommandLineSyntax) {
  const Case cases[] = {
      {{}, {kParsed, "", false, false, {}}},
      {{"f"}, {kParsed, "", false, false, {"f"}}},
      {{"-c", "f"}, {kParsed, "", true, false, {"f"}}},
      {{"--c", "f"}, {kParsed, "", true, false, {"f"}}},
      {{"-l", "-c", "f", "g"}, {kParsed, "", true, true, {"f", "g"}}},
      // The first non-flag ends the flags; a lone "-" and the empty text are not flags.
      {{"f", "-c"}, {kParsed, "", false, false, {"f", "-c"}}},
      {{"-l", "-", "-c"}, {kParsed, "", false, true, {"-", "-c"}}},
      {{"-l", "", "-c"}, {kParsed, "", false, true, {"", "-c"}}},
      // "--" ends the flags and is dropped.
      {{"-l", "--", "-c"}, {kParsed, "", false, true, {"-c"}}},
      {{"-l", "--"}, {kParsed, "", false, true, {}}},
      {{"--", "--"}, {kParsed, "", false, false, {"--"}}},
      // A boolean flag never takes the next argument as its value.
      {{"-c", "false"}, {kParsed, "", true, false, {"false"}}},
      // Values, split at the first '=' after the name's first byte; the last setting wins.
      {{"-c=true", "-l=1"}, {kParsed, "", true, true, {}}},
      {{"-c", "-c=false"}, {kParsed, "", false, false, {}}},
      {{"--l=F", "--c=T"}, {kParsed, "", true, false, {}}},
      {{"-c=yes", "f"}, {kBad, "invalid boolean value \"yes\" for -c: parse error", false, false, {}}},
      {{"-c=", "f"}, {kBad, "invalid boolean value \"\" for -c: parse error", false, false, {}}},
      {{"-c=t=1"}, {kBad, "invalid boolean value \"t=1\" for -c: parse error", false, false, {}}},
      {{"-c=tRUE"}, {kBad, "invalid boolean value \"tRUE\" for -c: parse error", false, false, {}}},
      {{"-l=\t\xff"}, {kBad, "invalid boolean value \"\\t\\xff\" for -l: parse error", false, false, {}}},
      // Help requests, with or without a value, end parsing at once.
      {{"-h", "f"}, {kHelp, "", false, false, {}}},
      {{"-help"}, {kHelp, "", false, false, {}}},
      {{"--h"}, {kHelp, "", false, false, {}}},
      {{"--help=no"}, {kHelp, "", false, false, {}}},
      {{"-h=1"}, {kHelp, "", false, false, {}}},
      {{"-c=oops", "-h"}, {kBad, "invalid boolean value \"oops\" for -c: parse error", false, false, {}}},
      // Unknown names are reported with one dash and without their value.
      {{"-x", "f"}, {kBad, "flag provided but not defined: -x", false, false, {}}},
      {{"--x=1", "f"}, {kBad, "flag provided but not defined: -x", false, false, {}}},
      {{"-C", "f"}, {kBad, "flag provided but not defined: -C", false, false, {}}},
      {{"-H"}, {kBad, "flag provided but not defined: -H", false, false, {}}},
      {{"-cl"}, {kBad, "flag provided but not defined: -cl", false, false, {}}},
      {{"-c", "-x", "-h"}, {kBad, "flag provided but not defined: -x", true, false, {}}},
      // Malformed flags.
      {{"---c"}, {kBad, "bad flag syntax: ---c", false, false, {}}},
      {{"-=x"}, {kBad, "bad flag syntax: -=x", false, false, {}}},
      {{"--=x"}, {kBad, "bad flag syntax: --=x", false, false, {}}},
      {{"--="}, {kBad, "bad flag syntax: --=", false, false, {}}},
      {{"-c", "---", "f"}, {kBad, "bad flag syntax: ---", true, false, {}}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "] ";
    EXPECT_EQ(parse(c.arguments), c.expected) << "arguments: " << shown;
  }
}

TEST(FlagSet, AcceptsExactlyTheTwelveBooleanTexts) {
  for (const char* text : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(parse({std::string("-c=") + text}), (Outcome{kParsed, "", true, false, {}})) << text;
  }
  for (const char* text : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(parse({"-c", std::string("-c=") + text}), (Outcome{kParsed, "", false, false, {}})) << text;
  }
  for (const char* text : {"yes", "no", "on", "2", " true", "true ", "tRue", "FaLse"}) {
    EXPECT_EQ(parse({std::string("-c=") + text}).status, kBad) << text;
  }
}

TEST(FlagSet, UsageListsTheFlagsInNameOrderUnderTheProgramNameAsGiven) {
  FlagSet flags("./my nubrix");
  flags.defineBool("l", false, "print the line counts");
  flags.defineBool("c", false, "print the byte counts");
  LineBuffer out;
  flags.appendUsage(out);
  EXPECT_EQ(out.view(), "Usage of ./my nubrix:\n  -c\tprint the byte counts\n  -l\tprint the line counts\n");
}

}  // namespace
}  // namespace nubrix
