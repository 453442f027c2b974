// SPDX-License-Identifier: MIT
// Executables for the self-tests of check_executable.sh and check_libc.sh: built like the tool, with its entry
// point's name, and each with one defect the check must find (none in the lean one). They are read, never run.
#include <unistd.h>

#if defined(NUBRIX_WITH_CXX_RUNTIME)
#include <stdexcept>
#endif
#if defined(NUBRIX_WITH_LIBM)
#include <cmath>
#endif

#if defined(NUBRIX_WITH_STATIC_CONSTRUCTOR)
// A global whose value is known only at run time: a constructor in .init_array.
static const long startPid = getpid();
#endif

namespace nubrix {

// Calls out, so that every architecture's protection (a landing pad, a signed return address) is emitted.
__attribute__((noinline)) int runCommand(int argc, char** argv) {
#if defined(NUBRIX_WITH_CXX_RUNTIME)
  if (argc > 99) throw std::runtime_error(argv[0]);
#endif
#if defined(NUBRIX_WITH_LIBM)
  double (*volatile cosine)(double) = std::cos;
  if (cosine(argc) > 2) return 3;
#endif
#if defined(NUBRIX_WITH_STATIC_CONSTRUCTOR)
  if (startPid == 0) return 4;
#endif
  return write(STDOUT_FILENO, argv[0], static_cast<unsigned>(argc)) < 0 ? 1 : 0;
}

}  // namespace nubrix

#if defined(NUBRIX_WITH_CXX_RUNTIME)
int main(int argc, char** argv) {
  try {
    return nubrix::runCommand(argc, argv);
  } catch (const std::exception&) {
    return 5;
  }
}
#else
int main(int argc, char** argv) { return nubrix::runCommand(argc, argv); }
#endif
