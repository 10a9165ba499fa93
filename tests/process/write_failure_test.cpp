#include "process/write_failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "table.hpp"

namespace {

struct Row {
  const char* name;
  int errorNumber;
  std::string_view symbol;  // empty: the table holds no name for it
  std::string_view words;
};

// The failures that a user meets in practice, in the words that a message reporting one must carry
// on every system.
const Row kRows[] = {
    {"reader gone", EPIPE, "EPIPE", "Broken pipe"},
    {"disk full", ENOSPC, "ENOSPC", "No space left on device"},
    {"write that takes nothing", EIO, "EIO", "Input/output error"},
    {"closed descriptor", EBADF, "EBADF", "Bad file descriptor"},
    {"file size limit", EFBIG, "EFBIG", "File too large"},
    {"not ready", EAGAIN, "EAGAIN", "Resource temporarily unavailable"},
    {"socket reset", ECONNRESET, "ECONNRESET", "Connection reset by peer"},
};

class WriteFailureWords : public testing::TestWithParam<Row> {};

TEST_P(WriteFailureWords, AreTheSameOnEverySystem) {
  const Row& row = GetParam();
  EXPECT_EQ(process::writeFailureName(row.errorNumber), row.symbol);
  EXPECT_EQ(process::describeWriteFailure(row.errorNumber), row.words);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteFailureWords, testing::ValuesIn(kRows), table::RowName{});

// A number past every system's last is no failure that the table can name; it still gets words.
TEST(WriteFailureWords, UnknownNumberHasNoNameButWords) {
  EXPECT_EQ(process::writeFailureName(4095), "");
  EXPECT_FALSE(process::describeWriteFailure(4095).empty());
}

// Every failure that a write, the wait for room or a mapped Windows error can answer keeps its
// name, on every system: a name dropped from the table would still get the C library's words on
// Linux, so only the name shows the loss.
TEST(WriteFailureTable, NamesEveryFailureAWriteCanAnswer) {
  const std::pair<int, std::string_view> names[] = {
      {EPIPE, "EPIPE"},
      {ENOSPC, "ENOSPC"},
      {EIO, "EIO"},
      {EBADF, "EBADF"},
      {EAGAIN, "EAGAIN"},
      {EINTR, "EINTR"},
      {EINVAL, "EINVAL"},
      {EFAULT, "EFAULT"},
      {EFBIG, "EFBIG"},
      {EPERM, "EPERM"},
      {EACCES, "EACCES"},
      {EROFS, "EROFS"},
      {ENOMEM, "ENOMEM"},
      {ENXIO, "ENXIO"},
      {ENODEV, "ENODEV"},
      {EOVERFLOW, "EOVERFLOW"},
      {ENOLINK, "ENOLINK"},
      {EDESTADDRREQ, "EDESTADDRREQ"},
      {ECONNRESET, "ECONNRESET"},
      {ECONNABORTED, "ECONNABORTED"},
      {ECONNREFUSED, "ECONNREFUSED"},
      {ENOTCONN, "ENOTCONN"},
      {ENOTSOCK, "ENOTSOCK"},
      {ENOBUFS, "ENOBUFS"},
      {EMSGSIZE, "EMSGSIZE"},
      {EOPNOTSUPP, "EOPNOTSUPP"},
      {ETIMEDOUT, "ETIMEDOUT"},
      {ENETDOWN, "ENETDOWN"},
      {ENETUNREACH, "ENETUNREACH"},
      {EHOSTUNREACH, "EHOSTUNREACH"},
  };
  for (const auto& [number, name] : names) {
    EXPECT_EQ(process::writeFailureName(number), name) << number;
    EXPECT_FALSE(process::describeWriteFailure(number).empty()) << name;
  }
}

}  // namespace
