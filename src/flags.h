// SPDX-License-Identifier: MIT
// The command line's boolean flags and their parser.
//
// Flags come first, each as -name or --name, optionally with =value; the first argument that is not a flag
// (shorter than two bytes or not starting with '-') ends them, and "--" ends them and is dropped. "-h" and
// "-help" are help requests unless such flags are defined. Parsing stops at the first error.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "line_buffer.h"

namespace nubrix {

struct BoolFlag {
  std::string_view name;
  std::string_view usage;
  bool value = false;
  std::string_view defaultText;  // the default value as text: "false" for both of this tool's flags
};

enum class ParseStatus {
  parsed,            // every flag was understood; positionalArguments() holds the rest
  helpRequest,       // -h or -help, with or without a value
  commandLineError,  // an error, described by the message given to parse()
};

class FlagSet final {
 public:
  static constexpr std::size_t kMaxFlags = 2;  // -c and -l

  // `programName` heads the usage listing: argument 0 exactly as received.
  explicit FlagSet(std::string_view programName) : programName_(programName) {}
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Defines a boolean flag; the reference is its value, which parsing may change. Names must be unique and at
  // most kMaxFlags may be defined.
  bool& defineBool(std::string_view name, bool defaultValue, std::string_view usage);

  // Parses `arguments` (those after argument 0). On commandLineError, `message` holds the error line, without
  // its newline.
  ParseStatus parse(std::span<char* const> arguments, LineBuffer& message);

  // Parses `arguments` and ends the process on a help request (the usage listing, status 0) or an error (the
  // message, the usage listing, status 2).
  void parseOrExit(std::span<char* const> arguments);

  // The arguments left after the flags, valid after parsing.
  std::span<char* const> positionalArguments() const { return positional_; }

  // Writes the usage listing, "Usage of <program>:" and a line for each flag in ascending byte order of the
  // names, to standard error in one request, whole for a program name of any length: it is gathered from
  // where its pieces are, with no copy that memory could run out for.
  void writeUsage() const;

 private:
  // The listing's pieces in order; a piece that ends in a newline ends a line.
  struct UsagePieces {
    std::array<std::string_view, 3 + 5 * kMaxFlags> pieces;
    std::size_t count;
  };
  UsagePieces usagePieces() const;

  BoolFlag* find(std::string_view name);

  std::string_view programName_;
  std::array<BoolFlag, kMaxFlags> flags_{};
  std::size_t flagCount_ = 0;
  std::span<char* const> positional_;
};

}  // namespace nubrix
