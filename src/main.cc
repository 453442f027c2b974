// nubrix: prints one count about one file. With -c, its size in bytes as its metadata records it; with -l,
// the number of newline bytes it holds. Exit status: 0 on success, 1 when a file operation fails or no file
// is named, 2 for a command-line error.
#include <span>
#include <string_view>

#include "counters.h"
#include "flags.h"
#include "input_file.h"
#include "report.h"

int main(int argc, char** argv) {
  using namespace nubrix;

  // Linux may start a program with no argument vector at all; the invocation name is then empty.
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

  OpenResult opened = InputFile::open(fileName);
  if (opened.error) fatalReport(*opened.error);
  // The file is closed when `f` goes out of scope, as main returns; the fatal report exits without it.
  InputFile& f = *opened.file;

  if (cFlag) {
    byteCounter(f);
  } else if (lFlag) {
    lineCounter(f);
  }
  return 0;
}
