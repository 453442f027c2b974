// SPDX-License-Identifier: MIT
// Executables for the rows of checks/executable.py and checks/libc.py: built like the tool, with its entry
// point's name, and each with one defect the check must find (none in the lean one). They are read, never run.
#include <unistd.h>

#if defined(NUBRIX_WITH_CXX_RUNTIME)
#include <stdexcept>
#endif
#if defined(NUBRIX_WITH_LIBM)
#include <cmath>
#endif

#if defined(NUBRIX_WITH_ONE_STATIC_CONSTRUCTOR)
// One constructor: one more than an empty program has, the least the check must see.
static long startPid[7];
__attribute__((constructor)) static void construct() { startPid[0] = getpid(); }
#elif defined(NUBRIX_WITH_STATIC_CONSTRUCTOR)
// Seven constructors, seven pointers in .init_array beside the C run-time's own: so many that a count of them
// taken in units of a byte more or less than the pointer's size comes out another number.
static long startPid[7];
#define NUBRIX_CONSTRUCTOR(n) \
  __attribute__((constructor)) static void construct##n() { startPid[n] = getpid(); }
NUBRIX_CONSTRUCTOR(0)
NUBRIX_CONSTRUCTOR(1)
NUBRIX_CONSTRUCTOR(2)
NUBRIX_CONSTRUCTOR(3)
NUBRIX_CONSTRUCTOR(4)
NUBRIX_CONSTRUCTOR(5)
NUBRIX_CONSTRUCTOR(6)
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
#if defined(NUBRIX_WITH_STATIC_CONSTRUCTOR) || defined(NUBRIX_WITH_ONE_STATIC_CONSTRUCTOR)
  if (startPid[argc % 7] == 0) return 4;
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
