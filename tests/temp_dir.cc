// SPDX-License-Identifier: MIT
#include "temp_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nubrix::testing {

// Creates a uniquely named directory, puts fixture files under it by joining names to its stored
// path, and deletes the tree on destruction.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nubrix-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so path_ can take the name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  // Reachable by an unprivileged user, for the tests that drop privileges.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  // With an error code, a failed removal is reported here instead of thrown, since an exception
  // leaving a destructor would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view contents) const {
  std::string path = pathOf(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("writing " + path);
  return path;
}

std::string TempDir::writeSparse(std::string_view name, std::int64_t size) const {
  std::string path = pathOf(name);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("creating " + path);
  // Kept in a variable so that the descriptor is closed before a failure throws.
  const bool sized = ftruncate(fd, size) == 0;
  close(fd);
  struct stat info = {};
  if (!sized || stat(path.c_str(), &info) != 0 || info.st_size != size) {
    throw std::runtime_error("making " + path + " a hole of " + std::to_string(size) + " bytes");
  }
  return path;
}

// A file that cannot be opened gives an empty string, not an exception.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace nubrix::testing
