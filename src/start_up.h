// SPDX-License-Identifier: MIT
// What the process needs before the tool reads its command line, done by main's first call rather than by a
// static constructor (src/ has none).
#pragma once

namespace nubrix {

// Where the C library's start-up leaves the relocated data writable (musl's static PIE start-up applies no
// RELRO), makes it read-only: the system-call table's function pointers, the GOT and the constructor lists
// can then no longer be overwritten. In the coverage build, also sets aside the address space that writing
// the counters at exit needs (see releaseRoomForCoverageCounters), and ends the run by a trap where it
// cannot.
void startUp();

// In the coverage build, gives back the address space startUp set aside, so that the counters can be written
// (gcov's writer allocates at exit, and dies on a null pointer where it cannot) whatever the
// address-space limit the tool ran under: the room the tool itself had is then what it has in any other
// build. Called just before the counters are written; does nothing outside the coverage build.
void releaseRoomForCoverageCounters();

}  // namespace nubrix
