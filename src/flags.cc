// SPDX-License-Identifier: MIT
#include "flags.h"

#include "quote.h"
#include "report.h"
#include "stream_write.h"

namespace nubrix {
namespace {

struct BoolText {
  std::string_view text;
  bool value;
};

// Matched whole and by exact case: "tRUE", "yes" and the empty text are all refused.
constexpr BoolText kBoolTexts[] = {
    {"1", true},  {"t", true},  {"T", true},  {"TRUE", true},   {"true", true},   {"True", true},
    {"0", false}, {"f", false}, {"F", false}, {"FALSE", false}, {"false", false}, {"False", false},
};

// Returns the matching row rather than its value, so that null can mean "not a boolean" apart from
// false.
const BoolText* parseBool(std::string_view text) {
  for (const BoolText& candidate : kBoolTexts) {
    if (candidate.text == text) return &candidate;
  }
  return nullptr;
}

}  // namespace

// The reference leads into flags_, so the caller sees what parse() stores later and must not use
// it after the FlagSet is gone.
bool& FlagSet::defineBool(std::string_view name, bool defaultValue, std::string_view usage) {
  if (flagCount_ == kMaxFlags) __builtin_trap();  // a programming error, not a user's
  BoolFlag& flag = flags_[flagCount_++];
  flag = {.name = name, .usage = usage, .value = defaultValue, .defaultText = defaultValue ? "true" : "false"};
  return flag.value;
}

BoolFlag* FlagSet::find(std::string_view name) {
  for (std::size_t i = 0; i < flagCount_; ++i) {
    if (flags_[i].name == name) return &flags_[i];
  }
  return nullptr;
}

// Flags are stored as they are met, so those before an error keep their new values; positional_ is
// set only on success. A repeated flag takes its last value: "-c -c=false" leaves false.
ParseStatus FlagSet::parse(std::span<char* const> arguments, LineBuffer& message) {
  std::size_t next = 0;
  while (next < arguments.size()) {
    const std::string_view argument = arguments[next];
    // The first argument that is no flag ends the parsing, and so does a lone "-" or an empty one.
    // In "notes -c", both words are positional.
    if (argument.size() < 2 || argument[0] != '-') break;
    if (argument == "--") {
      ++next;
      break;
    }
    std::string_view name = argument;
    name.remove_prefix(argument[1] == '-' ? 2 : 1);
    // One or two dashes are gone by now, so "---c" arrives as "-c" and is refused, as is "-=true".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      message.append("bad flag syntax: ");
      message.append(argument);
      return ParseStatus::commandLineError;
    }
    ++next;

    std::string_view value;
    bool hasValue = false;
    // Splits at the first '=': "c=false" becomes "c" and "false". In "-c=" the value is empty but
    // present, so it goes to parseBool() and fails instead of counting as true.
    if (const std::size_t equals = name.find('=', 1); equals != std::string_view::npos) {
      value = std::string_view(name.data() + equals + 1, name.size() - equals - 1);
      name = std::string_view(name.data(), equals);
      hasValue = true;
    }

    BoolFlag* flag = find(name);
    if (flag == nullptr) {
      // Reached only when no flag has the name, so a defined "h" or "help" would win. Any value is
      // already cut off: "-help=x" asks for help too.
      if (name == "help" || name == "h") return ParseStatus::helpRequest;
      message.append("flag provided but not defined: -");
      message.append(name);
      return ParseStatus::commandLineError;
    }
    if (!hasValue) {
      // A boolean flag never takes the next argument as its value.
      flag->value = true;
      continue;
    }
    const BoolText* parsed = parseBool(value);
    if (parsed == nullptr) {
      message.append("invalid boolean value ");
      appendQuoted(message, value);
      message.append(" for -");
      message.append(name);
      message.append(": parse error");
      return ParseStatus::commandLineError;
    }
    flag->value = parsed->value;
  }
  positional_ = arguments.subspan(next);
  return ParseStatus::parsed;
}

void FlagSet::parseOrExit(std::span<char* const> arguments) {
  LineBuffer message;
  switch (parse(arguments, message)) {
    case ParseStatus::parsed:
      return;
    case ParseStatus::helpRequest:
      writeUsage();
      exitNow(0);
    case ParseStatus::commandLineError:
      message.endLine();
      writeToStderr(message.view());
      writeUsage();
      exitNow(2);
  }
}

// The pieces are views into this FlagSet's names and texts, not copies, so the result must be
// written while it lives.
FlagSet::UsagePieces FlagSet::usagePieces() const {
  UsagePieces usage{};
  static_assert(std::tuple_size_v<decltype(usage.pieces)> <= kMaxWritePieces, "one request holds the listing");
  const auto add = [&usage](std::string_view piece) { usage.pieces[usage.count++] = piece; };
  add("Usage of ");
  add(programName_);
  add(":\n");
  // Insertion sort by name: there are two flags.
  std::array<const BoolFlag*, kMaxFlags> sorted{};
  // Before each round the first i slots are in order; larger names shift up to make room. With "l"
  // then "c", "l" moves to slot 1 and "c" takes slot 0.
  for (std::size_t i = 0; i < flagCount_; ++i) {
    std::size_t slot = i;
    for (; slot > 0 && flags_[i].name < sorted[slot - 1]->name; --slot) sorted[slot] = sorted[slot - 1];
    sorted[slot] = &flags_[i];
  }
  for (std::size_t i = 0; i < flagCount_; ++i) {
    add("  -");
    add(sorted[i]->name);
    add("\t");
    add(sorted[i]->usage);
    add("\n");
  }
  return usage;
}

void FlagSet::writeUsage() const {
  const UsagePieces usage = usagePieces();
  writeToStderr(std::span(usage.pieces.data(), usage.count));
}

}  // namespace nubrix
