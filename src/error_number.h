// SPDX-License-Identifier: MIT
// ErrorNumber: an error number as the tool reports it, in x86-64's numbering on every target, so that no
// message depends on the architecture. errorNumberOf() translates the target's errno value by the error's
// name, at compile time. Where the target numbers errors as x86-64 does (i686, arm, aarch64, riscv64,
// s390x: Linux's generic numbering) it is the identity and compiles to nothing. An error that x86-64 does
// not have (EINIT and EREMDEV on mips, EPROCLIM and ERREMOTE on sparc) keeps the target's own number,
// marked so that it is printed as a number and never read as another error's row of the reason table.
#pragma once

#include <cerrno>

#include "error_table.h"

namespace nubrix {

class ErrorNumber final {
 public:
  constexpr ErrorNumber() = default;
  static constexpr ErrorNumber ofX86_64(int number) { return ErrorNumber(number); }
  static constexpr ErrorNumber ofTargetOnly(int number) { return ErrorNumber(-number); }

  // The number to print: x86-64's, or the target's own for an error x86-64 lacks.
  constexpr int number() const { return encoded_ < 0 ? -encoded_ : encoded_; }
  // Whether the target has this error and x86-64 has not, so that number() indexes no table.
  constexpr bool targetOnly() const { return encoded_ < 0; }

  friend constexpr bool operator==(ErrorNumber, ErrorNumber) = default;

 private:
  // One int, as the plain errno value was: where the translation is the identity, so is the code.
  constexpr explicit ErrorNumber(int encoded) : encoded_(encoded) {}
  int encoded_ = 0;  // x86-64's number, or minus the target's own
};

namespace detail {
#define NUBRIX_SAME_NUMBER(name, number, reason) (name) == (number)&&
inline constexpr bool kTargetNumbersErrorsLikeX86_64 = NUBRIX_X86_64_ERRORS(NUBRIX_SAME_NUMBER) EDEADLOCK == EDEADLK;
#undef NUBRIX_SAME_NUMBER
}  // namespace detail

// The reported number of the target's errno value `targetErrno`.
constexpr ErrorNumber errorNumberOf(int targetErrno) {
  if constexpr (detail::kTargetNumbersErrorsLikeX86_64) {
    return ErrorNumber::ofX86_64(targetErrno);
  } else {
    switch (targetErrno) {
#define NUBRIX_TRANSLATE(name, number, reason) \
  case name:                                   \
    return ErrorNumber::ofX86_64(number);
      NUBRIX_X86_64_ERRORS(NUBRIX_TRANSLATE)
#undef NUBRIX_TRANSLATE
#if EDEADLOCK != EDEADLK
      case EDEADLOCK:  // the same error as EDEADLK, by another number
        return ErrorNumber::ofX86_64(35);
#endif
      default:
        return ErrorNumber::ofTargetOnly(targetErrno);
    }
  }
}

}  // namespace nubrix
