// SPDX-License-Identifier: MIT
#include "errno_reason.h"

#include <cerrno>
#include <cstddef>

// The table follows Linux's generic numbering, which x86-64, i686, arm, aarch64, riscv64 and s390x share.
// Architectures that number errors differently (alpha, mips, parisc, powerpc, sparc) would print wrong
// reasons, so they fail here instead: a few numbers that differ on each of them are checked.
static_assert(EAGAIN == 11 && EDEADLK == 35 && ENAMETOOLONG == 36 && ENOSYS == 38 && ELOOP == 40 &&
                  EDEADLOCK == EDEADLK && EOPNOTSUPP == 95 && ENOTSUP == 95 && ECANCELED == 125 && EOWNERDEAD == 130 &&
                  ENOTRECOVERABLE == 131 && EHWPOISON == 133,
              "this architecture numbers its error codes differently from the table below");

namespace nubrix {
namespace {

// Indexed by error number; nullptr marks a number that has no text of its own.
constexpr const char* kReasons[] = {
    /*   0 */ nullptr,
    /*   1 */ "operation not permitted",
    /*   2 */ "no such file or directory",
    /*   3 */ "no such process",
    /*   4 */ "interrupted system call",
    /*   5 */ "input/output error",
    /*   6 */ "no such device or address",
    /*   7 */ "argument list too long",
    /*   8 */ "exec format error",
    /*   9 */ "bad file descriptor",
    /*  10 */ "no child processes",
    /*  11 */ "resource temporarily unavailable",
    /*  12 */ "cannot allocate memory",
    /*  13 */ "permission denied",
    /*  14 */ "bad address",
    /*  15 */ "block device required",
    /*  16 */ "device or resource busy",
    /*  17 */ "file exists",
    /*  18 */ "invalid cross-device link",
    /*  19 */ "no such device",
    /*  20 */ "not a directory",
    /*  21 */ "is a directory",
    /*  22 */ "invalid argument",
    /*  23 */ "too many open files in system",
    /*  24 */ "too many open files",
    /*  25 */ "inappropriate ioctl for device",
    /*  26 */ "text file busy",
    /*  27 */ "file too large",
    /*  28 */ "no space left on device",
    /*  29 */ "illegal seek",
    /*  30 */ "read-only file system",
    /*  31 */ "too many links",
    /*  32 */ "broken pipe",
    /*  33 */ "numerical argument out of domain",
    /*  34 */ "numerical result out of range",
    /*  35 */ "resource deadlock avoided",
    /*  36 */ "file name too long",
    /*  37 */ "no locks available",
    /*  38 */ "function not implemented",
    /*  39 */ "directory not empty",
    /*  40 */ "too many levels of symbolic links",
    /*  41 */ nullptr,
    /*  42 */ "no message of desired type",
    /*  43 */ "identifier removed",
    /*  44 */ "channel number out of range",
    /*  45 */ "level 2 not synchronized",
    /*  46 */ "level 3 halted",
    /*  47 */ "level 3 reset",
    /*  48 */ "link number out of range",
    /*  49 */ "protocol driver not attached",
    /*  50 */ "no CSI structure available",
    /*  51 */ "level 2 halted",
    /*  52 */ "invalid exchange",
    /*  53 */ "invalid request descriptor",
    /*  54 */ "exchange full",
    /*  55 */ "no anode",
    /*  56 */ "invalid request code",
    /*  57 */ "invalid slot",
    /*  58 */ nullptr,
    /*  59 */ "bad font file format",
    /*  60 */ "device not a stream",
    /*  61 */ "no data available",
    /*  62 */ "timer expired",
    /*  63 */ "out of streams resources",
    /*  64 */ "machine is not on the network",
    /*  65 */ "package not installed",
    /*  66 */ "object is remote",
    /*  67 */ "link has been severed",
    /*  68 */ "advertise error",
    /*  69 */ "srmount error",
    /*  70 */ "communication error on send",
    /*  71 */ "protocol error",
    /*  72 */ "multihop attempted",
    /*  73 */ "RFS specific error",
    /*  74 */ "bad message",
    /*  75 */ "value too large for defined data type",
    /*  76 */ "name not unique on network",
    /*  77 */ "file descriptor in bad state",
    /*  78 */ "remote address changed",
    /*  79 */ "can not access a needed shared library",
    /*  80 */ "accessing a corrupted shared library",
    /*  81 */ ".lib section in a.out corrupted",
    /*  82 */ "attempting to link in too many shared libraries",
    /*  83 */ "cannot exec a shared library directly",
    /*  84 */ "invalid or incomplete multibyte or wide character",
    /*  85 */ "interrupted system call should be restarted",
    /*  86 */ "streams pipe error",
    /*  87 */ "too many users",
    /*  88 */ "socket operation on non-socket",
    /*  89 */ "destination address required",
    /*  90 */ "message too long",
    /*  91 */ "protocol wrong type for socket",
    /*  92 */ "protocol not available",
    /*  93 */ "protocol not supported",
    /*  94 */ "socket type not supported",
    /*  95 */ "operation not supported",
    /*  96 */ "protocol family not supported",
    /*  97 */ "address family not supported by protocol",
    /*  98 */ "address already in use",
    /*  99 */ "cannot assign requested address",
    /* 100 */ "network is down",
    /* 101 */ "network is unreachable",
    /* 102 */ "network dropped connection on reset",
    /* 103 */ "software caused connection abort",
    /* 104 */ "connection reset by peer",
    /* 105 */ "no buffer space available",
    /* 106 */ "transport endpoint is already connected",
    /* 107 */ "transport endpoint is not connected",
    /* 108 */ "cannot send after transport endpoint shutdown",
    /* 109 */ "too many references: cannot splice",
    /* 110 */ "connection timed out",
    /* 111 */ "connection refused",
    /* 112 */ "host is down",
    /* 113 */ "no route to host",
    /* 114 */ "operation already in progress",
    /* 115 */ "operation now in progress",
    /* 116 */ "stale NFS file handle",
    /* 117 */ "structure needs cleaning",
    /* 118 */ "not a XENIX named type file",
    /* 119 */ "no XENIX semaphores available",
    /* 120 */ "is a named type file",
    /* 121 */ "remote I/O error",
    /* 122 */ "disk quota exceeded",
    /* 123 */ "no medium found",
    /* 124 */ "wrong medium type",
    /* 125 */ "operation canceled",
    /* 126 */ "required key not available",
    /* 127 */ "key has expired",
    /* 128 */ "key has been revoked",
    /* 129 */ "key was rejected by service",
    /* 130 */ "owner died",
    /* 131 */ "state not recoverable",
    /* 132 */ "operation not possible due to RF-kill",
};

// (Counted by hand rather than with std::size, whose header would draw in the C++ library's locale support.)
constexpr std::size_t kReasonCount = sizeof kReasons / sizeof kReasons[0];
// The position of a row is its error number, so a lost or doubled row would shift every text after
// it: without the empty row 41, error 42 would read "identifier removed" and the count would be
// 132. This check stops the build in such a case. It sees only the count, so two swapped rows, or
// one lost and another doubled, still pass; compare the numbers in the row comments when editing.
// The last row is 132, so EHWPOISON, 133 in the assertion above, lies just past the table and is
// reported by number.
static_assert(kReasonCount == 133, "one row for each number from 0 to 132");

}  // namespace

// Adds the reason behind whatever `out` already holds, with no newline, so the caller decides what
// surrounds it; fileErrorTextPieces() uses it to fill the last piece of its text. The number is
// looked up directly as an index, and one without a text takes the numeric form at the end. For
// example, 2 gives "no such file or directory", 41 is inside the table but has no text and gives
// "errno 41", and 133 is outside the table and gives "errno 133". Something is therefore appended
// for every number, 0 included, which gives "errno 0".
void appendErrnoReason(LineBuffer& out, int errnum) {
  // The order of these tests matters: && stops at the first false one, so the array is indexed
  // only once the number is known to lie from 0 to 132. The sign is tested before the cast,
  // because -1 converted to std::size_t becomes the largest value of that type; after the test the
  // conversion keeps the number as it is, and the comparison with kReasonCount is between two
  // unsigned values. The last test turns away 0, 41 and 58, whose rows are nullptr and hold no
  // string to append.
  if (errnum >= 0 && static_cast<std::size_t>(errnum) < kReasonCount && kReasons[errnum] != nullptr) {
    out.append(kReasons[errnum]);
    // Leaving here keeps the two forms apart; otherwise error 2 would read "no such file or
    // directoryerrno 2".
    return;
  }
  // The trailing space belongs to the output: it separates the word from the digits appended next.
  out.append("errno ");
  // The number goes out as it came in, so an error that the table does not know can still be
  // looked up by the reader.
  out.appendDecimal(errnum);
}

}  // namespace nubrix
