// SPDX-License-Identifier: MIT
#include "command.h"

#include <span>
#include <string_view>

#include "counters.h"
#include "flags.h"
#include "input_file.h"
#include "report.h"

namespace nubrix {

int runCommand(int argc, char** argv) {
  // Linux may start a program with no argument vector at all.
  const std::span<char* const> arguments(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
  FlagSet flags(arguments.empty() ? std::string_view() : std::string_view(arguments[0]));
  const bool& cFlag = flags.defineBool("c", false, "print the byte counts");
  const bool& lFlag = flags.defineBool("l", false, "print the line counts");
  flags.parseOrExit(arguments.empty() ? arguments : arguments.subspan(1));

  const std::span<char* const> positional = flags.positionalArguments();
  const char* fileName = positional.empty() ? "" : positional[0];
  if (*fileName == '\0') {
    writeToStderr("nubrix [flags] filename\n");
    flags.writeUsage();
    exitNow(1);
  }

  Fallible<InputFile> opened = InputFile::open(fileName);
  if (opened.error) fatalReport(*opened.error);
  // `f` is closed as this function returns; the fatal report exits without closing it.
  InputFile& f = opened.value;

  if (cFlag) {
    byteCounter(f);
  } else if (lFlag) {
    f.adviseSequentialReading();
    lineCounter(f);
  }
  return 0;
}

}  // namespace nubrix
