// SPDX-License-Identifier: MIT
#include "error_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

namespace nubrix {

void PrintTo(ErrorNumber error, std::ostream* out) {
  *out << error.number() << (error.targetOnly() ? " (the target's own)" : "");
}

namespace {

// Names whose number differs between x86-64 and at least one of mips, powerpc and sparc, and the aliases.
TEST(ErrorNumber, TranslatesByNameIntoX86_64Numbers) {
  const std::pair<int, int> cases[] = {
      {EAGAIN, 11},  {EWOULDBLOCK, 11}, {EDEADLK, 35},     {EDEADLOCK, 35},        {ENAMETOOLONG, 36}, {ENOSYS, 38},
      {ELOOP, 40},   {ENOMSG, 42},      {EOVERFLOW, 75},   {EILSEQ, 84},           {EOPNOTSUPP, 95},   {ENOTSUP, 95},
      {EDQUOT, 122}, {ECANCELED, 125},  {EOWNERDEAD, 130}, {ENOTRECOVERABLE, 131}, {ERFKILL, 132},     {EHWPOISON, 133},
  };
  for (const auto& [name, x86] : cases) EXPECT_EQ(errorNumberOf(name), ErrorNumber::ofX86_64(x86)) << name;
}

#if defined(EPROCLIM) || defined(EINIT)
// An error of the target's own keeps its number, marked, whatever row of the table that number would be. Only
// mips and sparc have such errors; elsewhere there is nothing to test.
TEST(ErrorNumber, AnErrorX86_64LacksKeepsTheTargetsNumber) {
#ifdef EPROCLIM
  EXPECT_EQ(errorNumberOf(EPROCLIM), ErrorNumber::ofTargetOnly(EPROCLIM));
  EXPECT_EQ(errorNumberOf(ERREMOTE), ErrorNumber::ofTargetOnly(ERREMOTE));
#endif
#ifdef EINIT
  EXPECT_EQ(errorNumberOf(EINIT), ErrorNumber::ofTargetOnly(EINIT));
  EXPECT_EQ(errorNumberOf(EREMDEV), ErrorNumber::ofTargetOnly(EREMDEV));
#endif
}
#endif

// Where every name has its x86-64 number the translation is the identity, and it runs at compile time.
static_assert(errorNumberOf(ENOENT) == ErrorNumber::ofX86_64(2));
static_assert(errorNumberOf(EDEADLOCK) == ErrorNumber::ofX86_64(35));

}  // namespace
}  // namespace nubrix
