#include "process/output_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "table.hpp"

namespace {

// What one WriteFile answers: it takes `count` bytes (kAll: every byte offered), or it fails with
// the system's error `error`.
struct Step {
  DWORD count = 0;
  DWORD error = 0;
};

constexpr DWORD kAll = 0xFFFFFFFF;

Step writes(DWORD count) {
  return {.count = count};
}
Step fails(DWORD error) {
  return {.error = error};
}

struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
  DWORD lastError = 0;
  std::string received{};
  std::vector<std::size_t> offered{};  // how many bytes each call was offered
};

Script script;

BOOL WINAPI scriptedWriteFile(HANDLE /*file*/, LPCVOID bytes, DWORD count, LPDWORD written,
                              LPOVERLAPPED /*overlapped*/) {
  script.offered.push_back(count);
  if (script.next >= script.steps.size()) {
    ADD_FAILURE() << "a write past the script's end";
    script.lastError = ERROR_GEN_FAILURE;
    return FALSE;
  }
  const Step& step = script.steps[script.next++];
  if (step.error != 0) {
    script.lastError = step.error;
    return FALSE;
  }
  const DWORD taken = step.count == kAll ? count : step.count;
  script.received.append(static_cast<const char*>(bytes), taken);
  *written = taken;
  return TRUE;
}

DWORD WINAPI scriptedLastError() {
  return script.lastError;
}

struct Row {
  const char* name;
  std::array<std::string_view, process::kMaxPieces> pieces;
  std::vector<Step> steps;
  int result;            // what writeAll returns
  std::string received;  // what reached the handle
};

// The answers of Windows, and the Linux numbers they come back as, so that every message reads as
// it does on Linux.
const Row kRows[] = {
    {"whole line at once", {"stamp ", "message", "\n"}, {writes(kAll)}, 0, "stamp message\n"},
    {"short write resumed", {"abc", "def"}, {writes(2), writes(3), writes(kAll)}, 0, "abcdef"},
    {"one byte at a time", {"ab", "c"}, {writes(1), writes(1), writes(1)}, 0, "abc"},
    {"reader gone: no data", {"abc"}, {fails(ERROR_NO_DATA)}, EPIPE, ""},
    {"reader gone: broken pipe", {"abc"}, {writes(1), fails(ERROR_BROKEN_PIPE)}, EPIPE, "a"},
    {"reader gone: pipe not connected", {"abc"}, {fails(ERROR_PIPE_NOT_CONNECTED)}, EPIPE, ""},
    {"disk full", {"abc"}, {fails(ERROR_DISK_FULL)}, ENOSPC, ""},
    {"disk full for the handle", {"abc"}, {writes(2), fails(ERROR_HANDLE_DISK_FULL)}, ENOSPC, "ab"},
    {"handle that cannot be written", {"abc"}, {fails(ERROR_ACCESS_DENIED)}, EBADF, ""},
    {"handle that is no handle", {"abc"}, {fails(ERROR_INVALID_HANDLE)}, EBADF, ""},
    {"any other failure", {"abc"}, {fails(ERROR_GEN_FAILURE)}, EIO, ""},
    {"write that takes no byte", {"abc"}, {writes(0)}, EIO, ""},
    {"write that takes no byte after a partial one", {"abc"}, {writes(1), writes(0)}, EIO, "a"},
    {"only empty pieces: nothing to write", {"", ""}, {}, 0, ""},
};

class WriteAllOnWindows : public testing::TestWithParam<Row> {};

TEST_P(WriteAllOnWindows, FollowsTheSystemsAnswers) {
  const Row& row = GetParam();
  script = Script{.steps = row.steps};
  const process::WriteCalls calls{.writeFile = scriptedWriteFile, .lastError = scriptedLastError};
  EXPECT_EQ(process::writeAll(nullptr, row.pieces, calls), row.result);
  EXPECT_EQ(script.next, script.steps.size()) << "steps left unused";
  EXPECT_EQ(script.received, row.received);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteAllOnWindows, testing::ValuesIn(kRows), table::RowName{});

// A line of pieces reaches a pipe in one write: Windows has no gathering write, so the pieces are
// joined before they are offered.
TEST(WriteAllOnWindows, OffersALineOfPiecesInOneWrite) {
  script = Script{.steps = {writes(kAll)}};
  const process::WriteCalls calls{.writeFile = scriptedWriteFile, .lastError = scriptedLastError};
  EXPECT_EQ(process::writeAll(nullptr, {"2026/01/02 03:04:05 ", "message", "\n", ""}, calls), 0);
  EXPECT_EQ(script.offered, std::vector<std::size_t>{28});
}

// Past the room for joining, the pieces go out one after the other, each whole, in order.
TEST(WriteAllOnWindows, WritesALongScreenPieceByPiece) {
  const std::string lead = "Incorrect Usage: x\n\n";
  const std::string screen(8000, 's');
  script = Script{.steps = {writes(kAll), writes(kAll)}};
  const process::WriteCalls calls{.writeFile = scriptedWriteFile, .lastError = scriptedLastError};
  EXPECT_EQ(process::writeAll(nullptr, {lead, screen, "", ""}, calls), 0);
  EXPECT_EQ(script.received, lead + screen);
}

}  // namespace
