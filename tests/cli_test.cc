// SPDX-License-Identifier: MIT
// The executable as users and scripts meet it: arguments in, streams, status and signals out.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qemu_user.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace nubrix::testing {
namespace {

// The heading repeats argument 0, so this listing fits runs that leave argument 0 alone and thus
// receive the path of the binary. Tests that set another argument 0 spell the listing out.
const std::string kUsage =
    std::string("Usage of ") + NUBRIX_BINARY + ":\n  -c\tprint the byte counts\n  -l\tprint the line counts\n";
// Printed ahead of the usage listing when no file name is left after the flags, or when it is
// empty; such a run ends with status 1, a bad flag with 2.
const std::string kShortUsage = "nubrix [flags] filename\n";

// The parameter is wide enough for both the st_size of a stat and the result of std::count on a
// 64-bit or 32-bit build.
std::string countLine(long long count) { return std::to_string(count) + "\n"; }

// notes.txt has 3 lines in 18 bytes; "-c" and "-" are files of their own.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("notes.txt", "one\ntwo\nthree\nfour");
    // A file named like a flag: `-l -- -c` has to count its 4 lines, which shows that "--" ends
    // the flags and that what follows is a plain name.
    dir_.write("-c", "a\nb\nc\nd\n");
  }
  // GoogleTest builds a new fixture object for each test, so no test sees files that another one
  // left behind.
  TempDir dir_;
};

// One run: the arguments after argument 0, then the status and the complete text of both streams,
// compared byte for byte.
struct Expected {
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;
  std::string err;
};

// The table fixes the precedence rules. With both flags on, -c wins in either order; a repeated
// flag keeps its last value, so `-c -c=false` prints nothing. Flags end at the first plain
// argument, and further names are ignored. A value needs "=", so in `-c false` the word is a file
// name. Without a flag the file is still opened, hence the error for a lone missing.txt.
TEST_F(CommandLine, OutcomesOfTheCommandLine) {
  const std::string notes = "notes.txt";
  const Expected cases[] = {
      {{}, 1, "", kShortUsage + kUsage},
      {{"-c"}, 1, "", kShortUsage + kUsage},
      {{"-l", "--"}, 1, "", kShortUsage + kUsage},
      {{"-l", ""}, 1, "", kShortUsage + kUsage},
      {{"-h", notes}, 0, "", kUsage},
      {{"--help=x", notes}, 0, "", kUsage},
      {{"-x", notes}, 2, "", "flag provided but not defined: -x\n" + kUsage},
      {{"--x=1", notes}, 2, "", "flag provided but not defined: -x\n" + kUsage},
      {{"-C", notes}, 2, "", "flag provided but not defined: -C\n" + kUsage},
      {{"-c=yes", notes}, 2, "", "invalid boolean value \"yes\" for -c: parse error\n" + kUsage},
      {{"-c=", notes}, 2, "", "invalid boolean value \"\" for -c: parse error\n" + kUsage},
      {{"---c", notes}, 2, "", "bad flag syntax: ---c\n" + kUsage},
      {{"-c", notes}, 0, "18\n", ""},
      {{"--c", notes}, 0, "18\n", ""},
      {{"-l", notes}, 0, "3\n", ""},
      {{"-c", "-l", notes}, 0, "18\n", ""},
      {{"-l", "-c", notes}, 0, "18\n", ""},
      {{"-c=false", "-l", notes}, 0, "3\n", ""},
      {{"-c", "-c=false", notes}, 0, "", ""},
      {{notes, "-c"}, 0, "", ""},
      {{notes}, 0, "", ""},
      {{"-l", "--", "-c"}, 0, "4\n", ""},
      {{"-l", notes, "missing.txt"}, 0, "3\n", ""},
      {{"-c", "false"}, 1, "", "error: open false: no such file or directory\n"},
      {{"-l", "-"}, 1, "", "error: open -: no such file or directory\n"},
      {{"missing.txt"}, 1, "", "error: open missing.txt: no such file or directory\n"},
      {{"-c", "notes.txt/"}, 1, "", "error: open notes.txt/: not a directory\n"},
  };
  for (const Expected& c : cases) {
    // Brackets around each argument keep an empty one visible in a failure message: `-l ""` shows
    // as "[-l] [] ".
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "] ";
    // Running inside the fixture's directory lets the cases use relative names, which the messages
    // must repeat as given, without the directory's path.
    const RunResult result = runTool(c.arguments, dir_.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << shown;
    EXPECT_EQ(result.out, c.out) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
  }
}

TEST_F(CommandLine, UsageNamesArgumentZeroExactlyAsReceived) {
  RunOptions options;
  // The blank and the control byte would show any quoting, escaping or trimming to the last path
  // component in the heading.
  options.argument0 = "./renamed tool\x01";
  options.arguments = {"-h"};
  const RunResult named = runTool(options);
  EXPECT_EQ(named.exitCode, 0);
  EXPECT_EQ(named.err, "Usage of ./renamed tool\x01:\n  -c\tprint the byte counts\n  -l\tprint the line counts\n");

  // Started with no argument vector at all (the kernel may supply an empty argument 0 instead).
  RunOptions bare;
  bare.emptyArgv = true;
  const RunResult unnamed = runTool(bare);
  EXPECT_EQ(unnamed.exitCode, 1);
  EXPECT_EQ(unnamed.out, "");
  // An absent argument 0 reads as an empty name, leaving nothing between "of " and the colon.
  EXPECT_EQ(unnamed.err, kShortUsage + "Usage of :\n  -c\tprint the byte counts\n  -l\tprint the line counts\n");
}

TEST_F(CommandLine, PathsInErrorsArePrintedUnchanged) {
  // A blank, a colon, control bytes, a terminal colour sequence, quotes and a byte that is not
  // valid UTF-8. No such file exists, so the name comes back through the error message, where an
  // escaped or replaced byte would fail the comparison.
  const std::string name = "a b:c\x01\x1b[31m\"q\"\xff";
  const RunResult result = runTool({"-l", name}, dir_.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "error: open " + name + ": no such file or directory\n");
}

TEST(FileErrors, UnreadableFileIsPermissionDeniedEvenForRoot) {
  TempDir dir;
  const std::string path = dir.write("secret.txt", "hidden\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  RunOptions options;
  options.arguments = {"-l", path};
  // Root may read a file whatever its mode bits say, so a suite run as root would see the open
  // succeed without this.
  options.asUnprivilegedUser = true;
  const RunResult result = runTool(options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "error: open " + path + ": permission denied\n");
}

// Errors the kernel itself reports, whose numbers differ between architectures (mips and sparc number both
// otherwise than x86-64): the reason is the same text everywhere.
TEST(FileErrors, KernelErrorsReadTheSameOnEveryArchitecture) {
  TempDir dir;
  // A single component of 300 bytes exceeds the 255 that common Linux file systems allow.
  const std::string longName = dir.pathOf(std::string(300, 'n'));
  const std::string loop = dir.pathOf("loop");
  // The link's relative target is its own name, so resolving it leads back to itself until the
  // kernel gives up.
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  // A regular file stands where the path needs a directory.
  const std::string notADirectory = dir.write("file", "") + "/x";
  const std::pair<std::string, std::string> cases[] = {
      {longName, "file name too long"},
      {loop, "too many levels of symbolic links"},
      {notADirectory, "not a directory"},
  };
  for (const auto& [name, reason] : cases) {
    const RunResult result = runTool({"-c", name});
    EXPECT_EQ(result.exitCode, 1) << reason;
    EXPECT_EQ(result.out, "") << reason;
    std::string expected = "error: open " + name;
    expected += ": ";
    expected += reason;
    expected += "\n";
    EXPECT_EQ(result.err, expected);
  }
}

TEST(FileErrors, LineCountOfADirectoryIsAReadError) {
  TempDir dir;
  const RunResult result = runTool({"-l", dir.path()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  // Opening a directory for reading succeeds and the first read fails, so the message names
  // "read", not "open". The byte count of a directory, by contrast, succeeds, as it needs no read.
  EXPECT_EQ(result.err, "error: read " + dir.path() + ": is a directory\n");
}

TEST(ByteCount, IsTheSizeTheMetadataRecordsForEveryKindOfFile) {
  TempDir dir;
  dir.write("empty", "");
  dir.write("no-final-newline", "abc\ndef");
  dir.write("megabytes", std::string(5 * 1024 * 1024 + 17, 'x'));
  // 5 GiB plus 3 bytes: a size cut to 32 bits would print 1073741827 instead.
  const std::string big = dir.writeSparse("over-4GiB", 5368709123);
  // A time past 2038 makes a 32-bit fstat fail.
  const std::string dated2040 = dir.write("dated-2040", "2040\n");
  const timespec times[2] = {{2208988800, 0}, {2208988800, 0}};  // 2040-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, dated2040.c_str(), times, 0), 0);
  // The byte count follows the link and gives the target's 5242897, not the 9 bytes of the link's
  // own text.
  ASSERT_EQ(symlink("megabytes", dir.pathOf("link").c_str()), 0);
  ASSERT_EQ(mkdir(dir.pathOf("subdir").c_str(), 0755), 0);
  struct stat dirInfo = {};
  // Taken after the last entry has been created, since adding one can change the size that a file
  // system records for the directory.
  ASSERT_EQ(stat(dir.path().c_str(), &dirInfo), 0);
  struct stat procInfo = {};
  ASSERT_EQ(stat("/proc/version", &procInfo), 0);

  const std::pair<std::string, std::string> cases[] = {
      {dir.pathOf("empty"), "0\n"},
      {dir.pathOf("no-final-newline"), "7\n"},
      {dir.pathOf("megabytes"), "5242897\n"},
      {big, "5368709123\n"},
      {dated2040, "5\n"},
      {dir.pathOf("link"), "5242897\n"},
      {dir.path(), countLine(dirInfo.st_size)},
      {"/proc/version", countLine(procInfo.st_size)},
      {"/dev/null", "0\n"},
  };
  for (const auto& [path, expected] : cases) {
    const RunResult result = runTool({"-c", path});
    EXPECT_EQ(result.exitCode, 0) << path;
    EXPECT_EQ(result.out, expected) << path;
    EXPECT_EQ(result.err, "") << path;
  }
}

TEST(ByteCount, OfAFifoIsZeroAndReadsNothing) {
  TempDir dir;
  const std::string fifo = dir.pathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Holding both ends lets the tool's read-only open proceed and shows afterwards that nothing was read.
  const int holder = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(write(holder, "x\n", 2), 2);
  const RunResult result = runTool({"-c", fifo});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "0\n");
  char left[4];
  // Both bytes must still be there. As this descriptor is also a writer, a blocking read of a
  // drained FIFO would hang the test; O_NONBLOCK makes it fail instead.
  EXPECT_EQ(read(holder, left, sizeof left), 2);
  close(holder);
}

// Starts the tool on `fifo` with `arguments` and opens the FIFO for writing once the tool waits in its open of
// it or has it open; on failure kills the tool and says why in `*failure`, returning -1. A non-blocking open for
// writing succeeds once a reader has the FIFO open or waits in its open, and the tool is the only reader, so
// what is written then is the tool's to read, and closing this, the only writer, ends its data. (Watching the
// tool's descriptors in /proc instead races its exec: under qemu-user, binfmt_misc hands the interpreter the
// executable at the number the child's copy of a FIFO descriptor had a moment before.) Under emulation on a
// busy machine the tool may take many seconds to reach its open; should it never get there, it is killed.
int writerOnceTheToolOpens(const std::string& fifo, RunningTool& tool, std::string* failure) {
  int writer = -1;
  for (int i = 0; i < 120000 && isRunning(tool); ++i) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0 || errno != ENXIO) break;
    usleep(1000);
  }
  if (writer < 0) {
    const int openError = errno;
    kill(tool.pid, SIGKILL);
    const RunResult ended = finishTool(tool);
    *failure = "the tool never opened the FIFO (the last open for writing: " + std::string(std::strerror(openError)) +
               "); the tool's exit status " + std::to_string(ended.exitCode) + ", signal " +
               std::to_string(ended.signal) + ", standard error: " + ended.err;
  }
  return writer;
}

// The tool started counting the lines of a new FIFO in `dir`, and the FIFO's only writer once the tool has
// it open (writer -1, with the reason in `failure`, if it never does).
struct FifoCount {
  RunningTool tool{};
  int writer = -1;
  std::string failure;
};

FifoCount startCountingANewFifo(const TempDir& dir) {
  FifoCount count;
  const std::string fifo = dir.pathOf("fifo");
  if (mkfifo(fifo.c_str(), 0644) != 0) {
    count.failure = "mkfifo: " + std::string(std::strerror(errno));
    return count;
  }
  RunOptions options;
  options.arguments = {"-l", fifo};
  count.tool = startTool(options);
  count.writer = writerOnceTheToolOpens(fifo, count.tool, &count.failure);
  return count;
}

// A FIFO takes no read-ahead advice (the kernel answers ESPIPE): the count is the same, and nothing is said.
TEST(LineCount, OfAFifoCountsWhatTheWriterSentThoughItTakesNoAdvice) {
  TempDir dir;
  FifoCount count = startCountingANewFifo(dir);
  if (count.writer < 0) FAIL() << count.failure;
  EXPECT_EQ(write(count.writer, "x\ny\n", 4), 4);
  close(count.writer);
  const RunResult result = finishTool(count.tool);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "2\n");
  EXPECT_EQ(result.err, "");
}

// The pages of the executable's PT_GNU_RELRO segment (the system-call table's function pointers, the GOT),
// as a loader protects them: from the page the segment starts in to the last page boundary inside it, at the
// tool's load address.
struct PageRange {
  std::uintptr_t start = 0, end = 0;
};

PageRange relroPages(const std::string& executable, std::uintptr_t entryAddress) {
  const std::string image = readFile(executable);
  ElfW(Ehdr) header;
  if (image.size() < sizeof header) return {};
  std::memcpy(&header, image.data(), sizeof header);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t bias = entryAddress - header.e_entry;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    const std::size_t at = header.e_phoff + i * sizeof segment;
    if (at + sizeof segment > image.size()) return {};
    std::memcpy(&segment, image.data() + at, sizeof segment);
    if (segment.p_type != PT_GNU_RELRO) continue;
    return {(bias + segment.p_vaddr) & ~(page - 1), (bias + segment.p_vaddr + segment.p_memsz) & ~(page - 1)};
  }
  return {};
}

// Where the running tool's entry point is, from the auxiliary vector the kernel gave it.
std::uintptr_t entryAddressOf(int pid) {
  const std::string vector = readFile("/proc/" + std::to_string(pid) + "/auxv");
  for (std::size_t at = 0; at + 2 * sizeof(std::uintptr_t) <= vector.size(); at += 2 * sizeof(std::uintptr_t)) {
    std::uintptr_t entry[2];
    std::memcpy(entry, vector.data() + at, sizeof entry);
    if (entry[0] == AT_ENTRY) return entry[1];
  }
  return 0;
}

// The permissions ("r--p") of the mapping that holds `address` in the process `pid`, or "" if none does.
std::string permissionsAt(int pid, std::uintptr_t address) {
  std::istringstream maps(readFile("/proc/" + std::to_string(pid) + "/maps"));
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);  // "first-last permissions offset ..." in hexadecimal
    std::uintptr_t first = 0, last = 0;
    char dash = 0;
    std::string permissions;
    if (fields >> std::hex >> first >> dash >> last >> permissions && dash == '-' && first <= address &&
        address < last) {
      return permissions;
    }
  }
  return "";
}

// Every page of the relocated data that the tool need not write after its start-up is read-only while it
// runs, whichever C library started it: glibc's start-up (static or through its loader) protects them itself,
// musl's static start-up does not, and the tool does. Read from the kernel's view of the tool's mappings while
// it waits for the FIFO's data; qemu-user's mappings are its own and not the tool's.
TEST(Hardening, TheRelocatedDataIsReadOnlyWhileTheToolRuns) {
  if (underQemuUser()) GTEST_SKIP() << "under qemu-user, /proc shows qemu's mappings, not the tool's";
  TempDir dir;
  FifoCount count = startCountingANewFifo(dir);
  if (count.writer < 0) FAIL() << count.failure;
  RunningTool& tool = count.tool;
  const std::uintptr_t entry = entryAddressOf(tool.pid);
  const PageRange relro = relroPages(NUBRIX_BINARY, entry);
  EXPECT_NE(entry, 0u) << "no entry point in the tool's auxiliary vector";
  EXPECT_LT(relro.start, relro.end) << "no whole page of RELRO in " << NUBRIX_BINARY;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (std::uintptr_t address = relro.start; address < relro.end; address += page) {
    const std::string permissions = permissionsAt(tool.pid, address);
    EXPECT_EQ(permissions.substr(0, 2), "r-")
        << std::hex << "the RELRO page at 0x" << address << " is mapped '" << permissions << "'";
  }
  EXPECT_EQ(write(count.writer, "x\n", 2), 2);
  close(count.writer);
  const RunResult result = finishTool(tool);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "1\n");
}

TEST(LineCount, CountsNewlineBytesAcrossReadBoundaries) {
  TempDir dir;
  std::string binary;
  // 7919 is odd, so any 256 consecutive values of i yield every byte value once. Newlines thus lie
  // among all other bytes, over more than two 32768-byte buffers, and the product stays below the
  // limit of int.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
  std::string utf16;  // "a\nb\n\u0a0a" in UTF-16LE: the last character is two 0x0A bytes
  for (const char16_t unit : {u'a', u'\n', u'b', u'\n', u'\u0a0a'}) {
    // Low byte first. The five units become 61 00 0A 00 62 00 0A 00 0A 0A, which holds four
    // newline bytes although the text has two line ends.
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  // The sizes lie around the 32768-byte read buffer: a newline as its last byte (32767 + 1), as
  // the first byte of the next read (32768 + 1), and full reads followed by a rest of 5. A final
  // line without a newline is not counted, nor is a lone carriage return.
  const std::pair<std::string, long long> cases[] = {
      {"", 0},
      {"\n", 1},
      {"one\ntwo", 1},
      {"a\r\nb\r\n", 2},
      {"a\rb\r", 0},
      {std::string(32768, '\n'), 32768},
      {std::string(32767, 'x') + "\n", 1},
      {std::string(32768, 'x') + "\n", 1},
      {std::string(32768, '\n') + "\n", 32769},
      {std::string(3 * 32768 + 5, '\n'), 3 * 32768 + 5},
      {binary, static_cast<long long>(std::count(binary.begin(), binary.end(), '\n'))},
      {utf16, 4},
  };
  for (const auto& [contents, lines] : cases) {
    const std::string path = dir.write("input", contents);
    const RunResult result = runTool({"-l", path});
    EXPECT_EQ(result.exitCode, 0) << contents.size() << " bytes";
    EXPECT_EQ(result.out, countLine(lines)) << contents.size() << " bytes";
    EXPECT_EQ(result.err, "");
  }
}

// A 32-bit file offset would fail the open of a file of 2 GiB or more.
TEST(LineCount, ReadsAFileOfOverTwoGibibytesToItsEnd) {
  TempDir dir;
  // The cast comes before the shift because 2 << 30 does not fit a 32-bit int.
  const std::string path = dir.writeSparse("2GiB", std::int64_t{2} << 30);
  {
    // One newline after the 2 GiB of zeros, at an offset beyond any signed 32-bit one.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\n", 1), 1);
    close(fd);
  }
  const RunResult result = runTool({"-l", path});
  EXPECT_EQ(result.exitCode, 0);
  // The zeros contain no newline, so the 1 stems from the last byte; a run that stopped early
  // would print 0.
  EXPECT_EQ(result.out, "1\n");
  EXPECT_EQ(result.err, "");
}

TEST(LineCount, OfAGeneratedPseudoFileCountsWhatReadingDelivers) {
  const std::string contents = readFile("/proc/version");
  // Without this check an empty reading would make the comparison below expect 0 and prove little.
  ASSERT_FALSE(contents.empty());
  const RunResult result = runTool({"-l", "/proc/version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, countLine(std::count(contents.begin(), contents.end(), '\n')));
}

// A standard stream that is a pipe whose reader has gone.
int brokenPipe() {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  // With the reading end gone, a write raises SIGPIPE or, if that is ignored or blocked, fails
  // with EPIPE. The caller owns the returned writing end and closes it after the run.
  close(ends[0]);
  return ends[1];
}

TEST(BrokenPipe, EndsTheRunBySigpipeHoweverTheSignalWasSetAtStart) {
  TempDir dir;
  const std::string path = dir.write("f", "x\n");
  // Ignored or blocked, the signal would let the tool survive the failed write; the run has to end
  // by SIGPIPE all the same.
  for (const SigpipeAtStart start : {SigpipeAtStart::normal, SigpipeAtStart::ignored, SigpipeAtStart::blocked}) {
    RunOptions countToClosedPipe;
    countToClosedPipe.arguments = {"-l", path};
    countToClosedPipe.sigpipe = start;
    countToClosedPipe.stdoutFd = brokenPipe();
    const RunResult counted = runTool(countToClosedPipe);
    close(countToClosedPipe.stdoutFd);
    EXPECT_EQ(counted.signal, SIGPIPE) << static_cast<int>(start);
    EXPECT_EQ(counted.err, "");

    // A flag error's line is written alone; the usage listing and the fatal report are gathered from their
    // pieces (writev), which must end the run the same way.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-x"}, {"-h"}, {"-c", dir.pathOf("missing")}}) {
      RunOptions errorToClosedPipe;
      errorToClosedPipe.arguments = arguments;
      errorToClosedPipe.sigpipe = start;
      errorToClosedPipe.stderrFd = brokenPipe();
      const RunResult failed = runTool(errorToClosedPipe);
      close(errorToClosedPipe.stderrFd);
      EXPECT_EQ(failed.signal, SIGPIPE) << arguments[0] << " " << static_cast<int>(start);
      EXPECT_EQ(failed.out, "") << arguments[0];
    }
  }
}

TEST(UnwritableOutput, FailsTheRunInsteadOfReportingSuccess) {
  TempDir dir;
  const std::string path = dir.write("f", "x\n");
  RunOptions full;
  full.arguments = {"-c", path};
  // Each write to /dev/full fails with ENOSPC, so the count succeeds and the run fails while
  // printing it.
  full.stdoutFd = open("/dev/full", O_WRONLY);
  ASSERT_GE(full.stdoutFd, 0);
  const RunResult onFull = runTool(full);
  close(full.stdoutFd);
  EXPECT_EQ(onFull.exitCode, 1);
  EXPECT_EQ(onFull.err, "error: write /dev/stdout: no space left on device\n");

  // With standard output closed, the input file takes descriptor 1; it is read-only, so it stays unchanged.
  RunOptions closed;
  closed.arguments = {"-l", path};
  closed.stdoutFd = kClosed;
  const RunResult onClosed = runTool(closed);
  EXPECT_EQ(onClosed.exitCode, 1);
  // Writing to a descriptor opened for reading fails with EBADF, the same reason a closed one
  // would give.
  EXPECT_EQ(onClosed.err, "error: write /dev/stdout: bad file descriptor\n");
  EXPECT_EQ(readFile(path), "x\n");
}

}  // namespace
}  // namespace nubrix::testing
