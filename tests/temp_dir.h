// SPDX-License-Identifier: MIT
// TempDir: a fresh directory for one test's fixture files, removed with everything in it afterwards.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

// Fixture sizes beyond 2 GiB must reach the kernel whole on 32-bit targets too.
static_assert(sizeof(off_t) == 8, "build the tests with _FILE_OFFSET_BITS=64");

namespace nubrix::testing {

class TempDir final {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string pathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Creates or replaces the file `name` with `contents` and returns its path.
  std::string write(std::string_view name, std::string_view contents) const;

  // Creates the file `name` as a hole of `size` bytes, which takes no disk space, and returns its path. Throws
  // unless the file system records exactly that size.
  std::string writeSparse(std::string_view name, std::int64_t size) const;

 private:
  std::string path_;
};

// The whole contents of the file at `path`.
std::string readFile(const std::string& path);

}  // namespace nubrix::testing
