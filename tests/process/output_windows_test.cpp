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
  std::wstring shown{};                // what reached the console
  std::vector<std::size_t> offered{};  // how many bytes (or units) each call was offered
  bool neverBlocks = false;            // the handle is a pipe set never to block
  int sleeps = 0;
};

Script script;

// One write as the script's next step answers it: what it takes of the `count` units offered is
// appended to `sink`. A call past the script's end fails.
template <class Unit>
BOOL scriptedWrite(const void* units, DWORD count, LPDWORD written, std::basic_string<Unit>& sink) {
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
  sink.append(static_cast<const Unit*>(units), taken);
  *written = taken;
  return TRUE;
}

BOOL WINAPI scriptedWriteFile(HANDLE /*file*/, LPCVOID bytes, DWORD count, LPDWORD written,
                              LPOVERLAPPED /*overlapped*/) {
  return scriptedWrite(bytes, count, written, script.received);
}

BOOL WINAPI scriptedWriteConsole(HANDLE /*console*/, const VOID* units, DWORD count,
                                 LPDWORD written, LPVOID /*reserved*/) {
  return scriptedWrite(units, count, written, script.shown);
}

BOOL WINAPI scriptedPipeState(HANDLE /*pipe*/, LPDWORD state, LPDWORD /*instances*/,
                              LPDWORD /*collect*/, LPDWORD /*timeout*/, LPWSTR /*user*/,
                              DWORD /*userSize*/) {
  if (!script.neverBlocks) {
    // What a file or a console answers: it is no pipe.
    script.lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  *state = PIPE_NOWAIT;
  return TRUE;
}

VOID WINAPI scriptedSleep(DWORD /*milliseconds*/) {
  ++script.sleeps;
}

DWORD WINAPI scriptedLastError() {
  return script.lastError;
}

const process::WriteCalls kScripted{.writeFile = scriptedWriteFile,
                                    .writeConsole = scriptedWriteConsole,
                                    .pipeState = scriptedPipeState,
                                    .sleep = scriptedSleep,
                                    .lastError = scriptedLastError};

struct Row {
  const char* name;
  std::array<std::string_view, process::kMaxPieces> pieces;
  std::vector<Step> steps;
  int result;            // what writeAll returns
  std::string received;  // what reached the handle
  bool neverBlocks = false;
  int sleeps = 0;  // the waits for a reader that is behind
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
    {"pipe that never blocks takes nothing while its reader is behind",
     {"abc"},
     {writes(1), writes(0), writes(0), writes(kAll)},
     0,
     "abc",
     true,
     2},
    {"reader of a pipe that never blocks goes away while it is behind",
     {"abc"},
     {writes(0), fails(ERROR_NO_DATA)},
     EPIPE,
     "",
     true,
     1},
};

class WriteAllOnWindows : public testing::TestWithParam<Row> {};

TEST_P(WriteAllOnWindows, FollowsTheSystemsAnswers) {
  const Row& row = GetParam();
  script = Script{.steps = row.steps, .neverBlocks = row.neverBlocks};
  EXPECT_EQ(process::writeAll(nullptr, row.pieces, kScripted), row.result);
  EXPECT_EQ(script.next, script.steps.size()) << "steps left unused";
  EXPECT_EQ(script.received, row.received);
  EXPECT_EQ(script.sleeps, row.sleeps);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteAllOnWindows, testing::ValuesIn(kRows), table::RowName{});

// A line of pieces reaches a pipe in one write: Windows has no gathering write, so the pieces are
// joined before they are offered.
TEST(WriteAllOnWindows, OffersALineOfPiecesInOneWrite) {
  script = Script{.steps = {writes(kAll)}};
  EXPECT_EQ(process::writeAll(nullptr, {"2026/01/02 03:04:05 ", "message", "\n", ""}, kScripted),
            0);
  EXPECT_EQ(script.offered, std::vector<std::size_t>{28});
}

// Past the room for joining, the pieces go out one after the other, each whole, in order.
TEST(WriteAllOnWindows, WritesALongScreenPieceByPiece) {
  const std::string lead = "Incorrect Usage: x\n\n";
  const std::string screen(8000, 's');
  script = Script{.steps = {writes(kAll), writes(kAll)}};
  EXPECT_EQ(process::writeAll(nullptr, {lead, screen, "", ""}, kScripted), 0);
  EXPECT_EQ(script.received, lead + screen);
}

struct JoinRow {
  const char* name;
  std::size_t total;                 // the line's bytes, in three pieces
  std::vector<std::size_t> offered;  // what each WriteFile is offered
};

// The room for joining is 4096 bytes: a line that fills it exactly still goes in one write.
const JoinRow kJoinRows[] = {
    {"line that fills the room exactly", 4096, {4096}},
    {"line one byte past the room", 4097, {20, 4076, 1}},
};

class JoinOnWindows : public testing::TestWithParam<JoinRow> {};

TEST_P(JoinOnWindows, OffersWhatFitsInOneWrite) {
  const JoinRow& row = GetParam();
  const std::string stamp(20, 's');
  const std::string message(row.total - stamp.size() - 1, 'm');
  script = Script{.steps = std::vector<Step>(row.offered.size(), writes(kAll))};
  EXPECT_EQ(process::writeAll(nullptr, {stamp, message, "\n", ""}, kScripted), 0);
  EXPECT_EQ(script.offered, row.offered);
  EXPECT_EQ(script.received, stamp + message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Rows, JoinOnWindows, testing::ValuesIn(kJoinRows), table::RowName{});

// Lines longer than the console's buffer, with a character across the buffer's edge: 1023 bytes
// fill it but one, 1021 but three.
const std::string kLongLine = std::string(1023, 'a') + "\xc3\xa9" + std::string(100, 'b');
const std::wstring kLongShown = std::wstring(1023, L'a') + L"\u00e9" + std::wstring(100, L'b');
const std::string kLongerLine = std::string(1021, 'a') + "\xf0\x9f\x94\x91" + "b";
const std::wstring kLongerShown = std::wstring(1021, L'a') + L"\U0001F511" + L"b";

struct ConsoleRow {
  const char* name;
  std::array<std::string_view, process::kMaxPieces> pieces;
  std::vector<Step> steps;
  int result;
  std::wstring shown;  // the UTF-16 that reached the console
};

// The console takes characters: what it is handed is the line's UTF-8 as UTF-16.
const ConsoleRow kConsoleRows[] = {
    {"line of pieces in one write",
     {"stamp ", "m\xc3\xa9ssage", "\n"},
     {writes(kAll)},
     0,
     L"stamp m\u00e9ssage\n"},
    {"short write resumed", {"abcdef"}, {writes(2), writes(kAll)}, 0, L"abcdef"},
    {"write that takes no unit", {"abc"}, {writes(0)}, EIO, L""},
    {"write that takes no unit after a partial one", {"abc"}, {writes(1), writes(0)}, EIO, L"a"},
    {"console that is gone", {"abc"}, {fails(ERROR_INVALID_HANDLE)}, EBADF, L""},
    {"any other failure", {"abc"}, {fails(ERROR_GEN_FAILURE)}, EIO, L""},
    {"character split between two pieces",
     {"caf\xc3", "\xa9\n"},
     {writes(kAll)},
     0,
     L"caf\u00e9\n"},
    {"four-byte character split over three pieces, past empty ones",
     {"\xf0\x9f", "", "\x94", "\x91"},
     {writes(kAll)},
     0,
     L"\U0001F511"},
    {"character left unfinished at the line's end",
     {"ab\xe2\x82"},
     {writes(kAll)},
     0,
     L"ab\uFFFD\uFFFD"},
    {"lead byte whose next piece does not continue it",
     {"a\xc3", "b"},
     {writes(kAll)},
     0,
     L"a\uFFFDb"},
    {"byte that begins no character", {"\xff", "a"}, {writes(kAll)}, 0, L"\uFFFDa"},
    {"line longer than the console's buffer",
     {kLongLine},
     {writes(kAll), writes(kAll)},
     0,
     kLongShown},
    {"four-byte character across the buffer's edge",
     {kLongerLine},
     {writes(kAll), writes(kAll)},
     0,
     kLongerShown},
    {"only empty pieces: nothing to write", {"", ""}, {}, 0, L""},
};

class WriteConsoleOnWindows : public testing::TestWithParam<ConsoleRow> {};

TEST_P(WriteConsoleOnWindows, ShowsTheLineAsCharacters) {
  const ConsoleRow& row = GetParam();
  script = Script{.steps = row.steps};
  EXPECT_EQ(process::writeConsole(nullptr, row.pieces, kScripted), row.result);
  EXPECT_EQ(script.next, script.steps.size()) << "steps left unused";
  EXPECT_TRUE(script.shown == row.shown) << script.shown.size() << " units shown";
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteConsoleOnWindows, testing::ValuesIn(kConsoleRows),
                         table::RowName{});

}  // namespace
