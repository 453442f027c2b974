// SPDX-License-Identifier: MIT
// How the tool reports: the count line on standard output, messages on standard error, the fatal report that
// ends a run after a failed file operation, and death by SIGPIPE when a reader has gone away. Every line is
// written whole in one request; nothing is buffered in the process.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "file_error.h"

namespace nubrix {

// Writes `text` to standard error. Failures are ignored (there is nowhere left to report them), except a
// broken pipe, which ends the process by SIGPIPE.
void writeToStderr(std::string_view text);

// The same for text in pieces (at most kMaxWritePieces), written one after another in one request and
// copied nowhere, so that no memory limit can cut them.
void writeToStderr(std::span<const std::string_view> pieces);

// Writes `count` in decimal and a newline to standard output. If the line cannot be written whole, the run
// fails: by SIGPIPE for a broken pipe, otherwise by the fatal report of a "write" error on /dev/stdout.
void writeCountLine(std::int64_t count);

// Writes "error: <text of error>\n" to standard error and ends the process at once with status 1; nothing
// registered to run at the end of main runs. The line needs no heap: it is written whole whatever the
// length of the path and however little memory is left.
[[noreturn]] void fatalReport(const FileError& error);

// Ends the process at once with `status`, running no clean-up.
[[noreturn]] void exitNow(int status);

// Ends the process by SIGPIPE, even if the signal was ignored or blocked when the process started.
[[noreturn]] void dieOfBrokenPipe();

}  // namespace nubrix
