// SPDX-License-Identifier: MIT
#include "counters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fake_sys_calls.h"
#include "temp_dir.h"

namespace nubrix {
namespace {

using testing::FakeSysCalls;

// One scripted read: the bytes it delivers and the outcome it reports with them.
struct Chunk {
  std::string bytes;
  ReadStatus status = ReadStatus::more;
};

// An in-memory ByteSource that replays a script of reads and records the buffer sizes it was asked to fill.
class ScriptedSource {
 public:
  explicit ScriptedSource(std::vector<Chunk> script) : script_(std::move(script)) {}

  ReadResult read(std::span<std::byte> buffer) {
    requestedSizes.push_back(buffer.size());
    if (next_ == script_.size()) ADD_FAILURE() << "read past the end of the script";
    const Chunk& chunk = script_.at(next_++);
    EXPECT_LE(chunk.bytes.size(), buffer.size());
    std::memcpy(buffer.data(), chunk.bytes.data(), chunk.bytes.size());
    FileError error;
    if (chunk.status == ReadStatus::error) error = {.operation = "read", .path = "mem", .errnum = errorNumberOf(EIO)};
    return {.count = chunk.bytes.size(), .status = chunk.status, .error = error};
  }

  std::vector<std::size_t> requestedSizes;

 private:
  std::vector<Chunk> script_;
  std::size_t next_ = 0;
};
static_assert(ByteSource<ScriptedSource>);

std::string countLinesOf(std::vector<Chunk> script) {
  FakeSysCalls fake;
  ScriptedSource source(std::move(script));
  lineCounter(source);
  for (const std::size_t size : source.requestedSizes) {
    EXPECT_EQ(size, 32768u) << "every read asks for the whole buffer";
  }
  return fake.written[STDOUT_FILENO];
}

constexpr ReadStatus kEnd = ReadStatus::end;

TEST(LineCounter, CountsNewlineBytesOnly) {
  EXPECT_EQ(countLinesOf({{"", kEnd}}), "0\n");
  EXPECT_EQ(countLinesOf({{"\n"}, {"", kEnd}}), "1\n");
  EXPECT_EQ(countLinesOf({{"one\ntwo"}, {"", kEnd}}), "1\n");
  EXPECT_EQ(countLinesOf({{"a\r\nb\r\n"}, {"", kEnd}}), "2\n");
  EXPECT_EQ(countLinesOf({{"a\rb\r\v\f\x85"}, {"", kEnd}}), "0\n");
  EXPECT_EQ(countLinesOf({{std::string("\0\n\0\n\xff\n", 6)}, {"", kEnd}}), "3\n");
}

TEST(LineCounter, AddsUpEveryChunk) {
  const std::string full(32768, '\n');
  EXPECT_EQ(countLinesOf({{full}, {full}, {"x\n"}, {"", kEnd}}), "65537\n");
}

TEST(LineCounter, CountsBytesDeliveredWithTheEndOfData) {
  EXPECT_EQ(countLinesOf({{"a\nb\n"}, {"c\n", kEnd}}), "3\n");
  EXPECT_EQ(countLinesOf({{"\n\n", kEnd}}), "2\n");
}

TEST(LineCounter, KeepsReadingAfterAReadThatDeliversNothing) {
  EXPECT_EQ(countLinesOf({{""}, {"\n"}, {""}, {""}, {"\n", kEnd}}), "2\n");
}

TEST(LineCounter, AReadErrorIsFatalAndNothingIsPrinted) {
  FakeSysCalls fake;
  ScriptedSource source({{"\n\n"}, {"\n", ReadStatus::error}});
  EXPECT_TRUE(testing::endsByExit(fake, 1, "error: read mem: input/output error\n", [&] { lineCounter(source); }));
}

// The buffer is mapped by the first count and kept for the counts after it: one mapping, however many counts,
// until it is released.
TEST(LineCounter, MapsItsBufferOnceAndKeepsIt) {
  releaseReadBufferForTesting();
  FakeSysCalls fake;
  for (int i = 0; i < 3; ++i) {
    ScriptedSource source({{"a\n"}, {"b\n", kEnd}});
    lineCounter(source);
    EXPECT_EQ(source.requestedSizes, std::vector<std::size_t>(2, 32768));
  }
  EXPECT_EQ(fake.written[STDOUT_FILENO], "2\n2\n2\n");
  EXPECT_EQ(fake.mmapCalls, 1);
  releaseReadBufferForTesting();  // and a released buffer is mapped afresh
  ScriptedSource source({{"c\n", kEnd}});
  lineCounter(source);
  EXPECT_EQ(fake.mmapCalls, 2);
}

// Where no memory can be mapped the count is the same, read through a smaller buffer, whole reads of which
// still count across their boundaries; the next count tries the mapping again.
TEST(LineCounter, CountsThroughASmallerBufferWhenNoMemoryCanBeMapped) {
  releaseReadBufferForTesting();
  FakeSysCalls fake;
  fake.mmaps = {testing::fail(ENOMEM)};
  const std::string full(4096, '\n');
  ScriptedSource starved({{full}, {"a\nb"}, {""}, {full}, {"\n", kEnd}});
  lineCounter(starved);
  EXPECT_EQ(starved.requestedSizes, std::vector<std::size_t>(5, 4096));
  ScriptedSource fed({{"\n", kEnd}});
  lineCounter(fed);
  EXPECT_EQ(fed.requestedSizes, std::vector<std::size_t>{32768});
  EXPECT_EQ(fake.written[STDOUT_FILENO], "8194\n1\n");
  EXPECT_EQ(fake.mmapCalls, 2);
}

// Delivers `chunks` full buffers of newlines and then the end of data. The first read fills the buffer; later
// reads into the same buffer only say how much it holds, so that billions of newlines cost no copying.
class NewlineFlood {
 public:
  explicit NewlineFlood(std::uint64_t chunks) : left_(chunks) {}

  ReadResult read(std::span<std::byte> buffer) {
    if (left_ == 0) return {.count = 0, .status = ReadStatus::end, .error = {}};
    --left_;
    if (buffer.data() != filled_ || buffer.size() != filledSize_) {
      std::memset(buffer.data(), '\n', buffer.size());
      filled_ = buffer.data();
      filledSize_ = buffer.size();
    }
    return {.count = buffer.size(), .status = ReadStatus::more, .error = {}};
  }

 private:
  std::uint64_t left_;
  const std::byte* filled_ = nullptr;
  std::size_t filledSize_ = 0;
};
static_assert(ByteSource<NewlineFlood>);

// Past 2^32, so that neither a signed nor an unsigned 32-bit count survives: 131073 reads of 32768 newlines.
TEST(LineCounter, CountsPastWhatThirtyTwoBitsHold) {
  FakeSysCalls fake;
  NewlineFlood flood((std::uint64_t{1} << 32) / 32768 + 1);
  lineCounter(flood);
  EXPECT_EQ(fake.written[STDOUT_FILENO], "4295000064\n");  // 2^32 + 32768
}

TEST(ByteCounter, AFailedStatIsFatal) {
  const std::pair<int, std::string> cases[] = {
      {EOVERFLOW, "value too large for defined data type"},
      {EHWPOISON, "errno 133"},
      {200, "errno 200"},
  };
  for (const auto& [error, reason] : cases) {
    FakeSysCalls fake;
    fake.fstats = {testing::fail(error)};
    Fallible<InputFile> opened = InputFile::open("/dev/null");
    ASSERT_FALSE(opened.error);
    EXPECT_TRUE(
        testing::endsByExit(fake, 1, "error: stat /dev/null: " + reason + "\n", [&] { byteCounter(opened.value); }));
  }
}

TEST(ByteCounter, PrintsTheSizeFromTheMetadataAndReadsNothing) {
  FakeSysCalls fake;
  fake.reads = {testing::fail(EIO)};  // any read would fail the run
  const testing::TempDir dir;
  const std::string path = dir.write("sized", std::string(70001, 'x'));
  Fallible<InputFile> opened = InputFile::open(path.c_str());
  ASSERT_FALSE(opened.error);
  byteCounter(opened.value);
  EXPECT_EQ(fake.written[STDOUT_FILENO], "70001\n");
  EXPECT_EQ(fake.reads.size(), 1u);
}

}  // namespace
}  // namespace nubrix
