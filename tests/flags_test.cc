// SPDX-License-Identifier: MIT
#include "flags.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "fake_sys_calls.h"
#include "trap.h"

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
constexpr ParseStatus kError = ParseStatus::commandLineError;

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
      {{"-c", "-c", "f"}, {kParsed, "", true, false, {"f"}}},  // setting again sets, never toggles
      {{"--l=F", "--c=T"}, {kParsed, "", true, false, {}}},
      {{"-c=yes", "f"}, {kError, "invalid boolean value \"yes\" for -c: parse error", false, false, {}}},
      {{"-c=", "f"}, {kError, "invalid boolean value \"\" for -c: parse error", false, false, {}}},
      {{"-c=t=1"}, {kError, "invalid boolean value \"t=1\" for -c: parse error", false, false, {}}},
      {{"-c=tRUE"}, {kError, "invalid boolean value \"tRUE\" for -c: parse error", false, false, {}}},
      {{"-l=\t\xff"}, {kError, "invalid boolean value \"\\t\\xff\" for -l: parse error", false, false, {}}},
      // Help requests, with or without a value, end parsing at once.
      {{"-h", "f"}, {kHelp, "", false, false, {}}},
      {{"-help"}, {kHelp, "", false, false, {}}},
      {{"--h"}, {kHelp, "", false, false, {}}},
      {{"--help=no"}, {kHelp, "", false, false, {}}},
      {{"-h=1"}, {kHelp, "", false, false, {}}},
      {{"-c=oops", "-h"}, {kError, "invalid boolean value \"oops\" for -c: parse error", false, false, {}}},
      // Unknown names are reported with one dash and without their value.
      {{"-x", "f"}, {kError, "flag provided but not defined: -x", false, false, {}}},
      {{"--x=1", "f"}, {kError, "flag provided but not defined: -x", false, false, {}}},
      {{"-C", "f"}, {kError, "flag provided but not defined: -C", false, false, {}}},
      {{"-H"}, {kError, "flag provided but not defined: -H", false, false, {}}},
      {{"-cl"}, {kError, "flag provided but not defined: -cl", false, false, {}}},
      {{"-c", "-x", "-h"}, {kError, "flag provided but not defined: -x", true, false, {}}},
      // Malformed flags.
      {{"---c"}, {kError, "bad flag syntax: ---c", false, false, {}}},
      {{"-=x"}, {kError, "bad flag syntax: -=x", false, false, {}}},
      {{"--=x"}, {kError, "bad flag syntax: --=x", false, false, {}}},
      {{"--="}, {kError, "bad flag syntax: --=", false, false, {}}},
      {{"-c", "---", "f"}, {kError, "bad flag syntax: ---", true, false, {}}},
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
    EXPECT_EQ(parse({std::string("-c=") + text}).status, kError) << text;
  }
}

// A buffer whose growth always fails: a line ends where the inline storage does.
void* noMemory(std::size_t /*size*/) { return nullptr; }

// Without memory for a long rejected value, the message is cut between two escapes and still ends its line.
TEST(FlagSet, AValueTooLongForMemoryIsCutCleanly) {
  FlagSet flags("prog");
  flags.defineBool("c", false, "print the byte counts");
  // (Appended rather than concatenated: GCC 12 misfires -Warray-bounds on the concatenation for mipsel.)
  std::string argument = "-c=";
  argument.append(131000, '\xff');
  char* const argv[] = {argument.data()};
  LineBuffer message(noMemory);
  ASSERT_EQ(flags.parse(argv, message), ParseStatus::commandLineError);
  ASSERT_TRUE(message.cut());
  message.endLine();
  const std::string_view line = message.view();
  const std::string_view start = "invalid boolean value \"\\xff";
  ASSERT_GT(line.size(), start.size());
  EXPECT_EQ(line.substr(0, start.size()), start);
  // Whole escapes up to the cut, then the newline.
  const std::string_view escapes = line.substr(start.size() - 4, line.size() - 1 - (start.size() - 4));
  EXPECT_EQ(escapes.size() % 4, 0u) << line.substr(line.size() - 10);
  for (std::size_t i = 0; i < escapes.size(); i += 4) ASSERT_EQ(escapes.substr(i, 4), "\\xff") << "at " << i;
  EXPECT_EQ(line.back(), '\n');
}

// The listing names the program as given and the flags in name order, not in the order defined; it is
// gathered into one request from the name and the flags' texts, whatever the name's length.
TEST(FlagSet, WritesTheUsageListingInOneRequestForANameOfAnyLength) {
  for (const std::string& name :
       {std::string("prog"), std::string("./my nubrix"), std::string(), std::string(131071, 'n')}) {
    FlagSet flags(name);
    flags.defineBool("l", false, "print the line counts");
    flags.defineBool("c", false, "print the byte counts");
    testing::FakeSysCalls fake;
    flags.writeUsage();
    EXPECT_EQ(fake.written[STDERR_FILENO],
              "Usage of " + name + ":\n  -c\tprint the byte counts\n  -l\tprint the line counts\n")
        << name.size() << "-byte name";
    EXPECT_EQ(fake.writevCalls, 1);
  }
}

// The set holds the two flags the tool defines; a third is a programming error that stops the process on
// the spot (a trap, tests/trap.h) rather than writing past the set's table.
TEST(FlagSet, DefiningAThirdFlagTraps) {
  EXPECT_EXIT(
      {
        FlagSet flags("prog");
        flags.defineBool("c", false, "print the byte counts");
        flags.defineBool("l", false, "print the line counts");
        flags.defineBool("x", false, "one too many");
      },
      testing::endedByATrap, testing::trapMessage());
}

}  // namespace
}  // namespace nubrix
