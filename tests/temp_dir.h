// TempDir: a fresh directory for one test's fixture files, removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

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

 private:
  std::string path_;
};

// The whole contents of the file at `path`.
std::string readFile(const std::string& path);

}  // namespace nubrix::testing
