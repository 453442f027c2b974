// SPDX-License-Identifier: MIT
// One run of the tool, from the argument vector to the exit status: the flags are defined and parsed, the
// first positional argument names the file, the file is opened read-only and handed to at most one counter.
#pragma once

namespace nubrix {

// Returns 0 after a successful run, with the file closed. Every other outcome ends the process inside:
// a help request (status 0), a command-line error (2), no file name (1), a failed file operation (1), or a
// broken pipe (SIGPIPE). `argv` may be empty (`argc` 0); the invocation name is then empty.
int runCommand(int argc, char** argv);

}  // namespace nubrix
