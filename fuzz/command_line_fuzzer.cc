// SPDX-License-Identifier: MIT
// Whole runs from argument vectors made of the fuzzer's bytes (split at NUL; the first is argument 0, and no
// bytes at all is an empty vector). Invariants: the run ends with status 0, 1 or 2; every message on standard
// error is one whole line; standard output holds one count line only when a run succeeds, and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "fuzz_sys_calls.h"

using nubrix::fuzzing::ExitRequest;
using nubrix::fuzzing::FuzzSysCalls;

namespace {

void check(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxArguments = 16;
  std::vector<std::string> arguments;
  if (size > 0) {
    arguments.emplace_back();
    for (std::size_t i = 0; i < size && arguments.size() <= kMaxArguments; ++i) {
      if (data[i] == 0) {
        arguments.emplace_back();
      } else {
        arguments.back().push_back(static_cast<char>(data[i]));
      }
    }
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int status;
  bool returned = false;
  FuzzSysCalls fake;
  try {
    status = nubrix::runCommand(static_cast<int>(arguments.size()), argv.data());
    returned = true;
  } catch (const ExitRequest& exit) {
    status = exit.status;
  }

  check(status == 0 || status == 1 || status == 2);
  check(!returned || status == 0);
  for (const std::string& message : fake.writes[2]) {
    check(!message.empty() && message.back() == '\n');
  }
  const std::vector<std::string>& out = fake.writes[1];
  if (!out.empty()) {
    // A count line: the byte count or the line count of the one file there is.
    check(returned && out.size() == 1 && (out[0] == "13\n" || out[0] == "2\n"));
    check(fake.writes[2].empty());
  }
  if (status == 2) check(fake.opens == 0);  // a command-line error opens nothing
  return 0;
}
