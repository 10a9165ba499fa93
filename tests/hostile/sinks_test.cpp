// Standard output as CI runners and shells hand it over: full, closed, read-only, non-blocking,
// timed, datagram, dead, size-limited, slow, unwaitable. Status 0 must mean that the reader got
// exactly the line; anything less is status 1 with one dated line naming the fault, and never the
// token.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/spawn.hpp"
#include "hostile/launch.hpp"
#include "hostile/prepared.hpp"
#include "hostile/sanitized.hpp"
#include "needs.hpp"
#include "table.hpp"

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kToken = "s3cr3t-t0k3n";
constexpr std::size_t kPathSize = std::size_t{120} * 1024;

std::string cloneUrl() {
  return "https://git.example.com/" + std::string(kPathSize, 'p');
}

std::string expectedLine() {
  return "https://" + std::string(kToken) + "@git.example.com/" + std::string(kPathSize, 'p') +
         "\n";
}

enum class Kind {
  DevFull,
  Closed,
  ReadOnlyFile,
  NonBlockingPipe,
  NonBlockingSocket,
  SendTimeoutSocket,
  DatagramSocket,
  DeadPipe,
  FileSizeLimit,
  FileSizeLimitSignalDefault,  // SIGXFSZ at its default action, as a shell leaves it
  NonBlockingPipeNoFiles,      // full, with no descriptor allowed, so that the wait itself fails
  SlowPipe,
  Pty,
  DeadPty,  // a non-blocking terminal whose other side is closed, its buffer full
  Fifo,
};

// What the row must end in: the line delivered, a failure with this errno, or death by a signal.
struct Expect {
  int status = 0;
  int errorNumber = 0;
};
constexpr Expect kDelivered{};
constexpr Expect failsWith(int errorNumber) {
  return {.status = 1, .errorNumber = errorNumber};
}

struct Row {
  const char* name;
  Kind kind;
  hostile::Sigpipe sigpipe;
  Expect expect;
};

const Row kRows[] = {
    {"dev full", Kind::DevFull, hostile::Sigpipe::Default, failsWith(ENOSPC)},
    {"descriptor 1 closed", Kind::Closed, hostile::Sigpipe::Default, failsWith(EBADF)},
    {"descriptor 1 read-only", Kind::ReadOnlyFile, hostile::Sigpipe::Default, failsWith(EBADF)},
    {"non-blocking pipe with a late reader", Kind::NonBlockingPipe, hostile::Sigpipe::Default,
     kDelivered},
    {"non-blocking stream socket with a late reader", Kind::NonBlockingSocket,
     hostile::Sigpipe::Default, kDelivered},
    {"socket with a send timeout and a late reader", Kind::SendTimeoutSocket,
     hostile::Sigpipe::Default, kDelivered},
    {"datagram socket too small for the line", Kind::DatagramSocket, hostile::Sigpipe::Default,
     failsWith(EMSGSIZE)},
    {"dead pipe with SIGPIPE ignored", Kind::DeadPipe, hostile::Sigpipe::Ignored, failsWith(EPIPE)},
    {"dead pipe with SIGPIPE blocked", Kind::DeadPipe, hostile::Sigpipe::Blocked, failsWith(EPIPE)},
    {"dead pipe with SIGPIPE at its default",
     Kind::DeadPipe,
     hostile::Sigpipe::Default,
     {.status = 128 + SIGPIPE, .errorNumber = 0}},
    {"file size limit of 1 KiB with SIGXFSZ ignored", Kind::FileSizeLimit,
     hostile::Sigpipe::Default, failsWith(EFBIG)},
    {"file size limit of 1 KiB with SIGXFSZ at its default", Kind::FileSizeLimitSignalDefault,
     hostile::Sigpipe::Default, failsWith(EFBIG)},
    {"full non-blocking pipe, no descriptor allowed", Kind::NonBlockingPipeNoFiles,
     hostile::Sigpipe::Default, failsWith(EINVAL)},
    {"slow blocking pipe", Kind::SlowPipe, hostile::Sigpipe::Default, kDelivered},
    {"pty", Kind::Pty, hostile::Sigpipe::Default, kDelivered},
    {"full non-blocking pty whose other side is closed", Kind::DeadPty, hostile::Sigpipe::Default,
     failsWith(EPIPE)},
    {"fifo", Kind::Fifo, hostile::Sigpipe::Default, kDelivered},
};

void setFlag(int fd, int flag) {
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | flag), 0);
}

// Reads `fd` to its end, after `delay`, in pieces of `chunk` bytes with `pause` between them. A pty
// ends in EIO once its other side is closed.
std::string readToEnd(int fd, milliseconds delay, std::size_t chunk, milliseconds pause) {
  std::this_thread::sleep_for(delay);
  std::string got;
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), std::min(chunk, buffer.size()));
    if (n > 0) {
      got.append(buffer.data(), static_cast<std::size_t>(n));
      std::this_thread::sleep_for(pause);
    } else if (n == 0 || errno != EINTR) {
      return got;
    }
  }
}

// Everything left in a datagram socket, without waiting.
std::string readQueued(int fd) {
  std::string got;
  std::array<char, 65536> buffer{};
  ssize_t n = 0;
  while ((n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0) {
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return got;
}

std::string fileContent(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string got = fd >= 0 ? readToEnd(fd, milliseconds(0), 65536, milliseconds(0)) : "";
  ::close(fd);
  return got;
}

// The controlling side of a terminal, non-blocking, filled until it takes no more, with its other
// side closed: every write answers that it is not ready, and every wait reports a hang-up and no
// room, for as long as the descriptor is open. -1 when it cannot be made. Its output is stopped as
// a stop character stops it: the kernel empties the buffer soon after the other side closes and
// then takes every write into nothing, while stopped output takes none, and stays stopped.
int deadTerminal() {
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) {
    return -1;
  }
  const int other = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (other < 0) {
    return -1;
  }
  ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);
  const std::string chunk(4096, 'f');
  for (std::size_t size = chunk.size(); size > 0; size /= 2) {
    while (::write(controller, chunk.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  if (::tcflow(controller, TCOOFF) != 0) {
    return -1;
  }
  ::close(other);
  return controller;
}

// The process's end of the sink, and how the test reads what arrived.
struct Sink {
  int childEnd = -1;
  int readEnd = -1;
  std::string file;  // read back after the process ended
  bool datagram = false;
  milliseconds delay{0};
  std::size_t chunk = 65536;
  milliseconds pause{0};
};

Sink makeSink(Kind kind, const std::string& dir) {
  Sink sink;
  std::array<int, 2> ends{-1, -1};
  switch (kind) {
    case Kind::DevFull:
      sink.childEnd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case Kind::Closed:
      break;
    case Kind::ReadOnlyFile:
    case Kind::FileSizeLimit:
    case Kind::FileSizeLimitSignalDefault:
      sink.file = dir + "/out";
      ::close(::open(sink.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      sink.childEnd =
          ::open(sink.file.c_str(), (kind == Kind::ReadOnlyFile ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      break;
    case Kind::NonBlockingPipe:
    case Kind::NonBlockingPipeNoFiles:
    case Kind::DeadPipe:
    case Kind::SlowPipe:
      EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
      sink.readEnd = ends[0];
      sink.childEnd = ends[1];
      break;
    case Kind::NonBlockingSocket:
    case Kind::SendTimeoutSocket:
    case Kind::DatagramSocket:
      EXPECT_EQ(
          ::socketpair(AF_UNIX,
                       (kind == Kind::DatagramSocket ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0,
                       ends.data()),
          0);
      sink.readEnd = ends[0];
      sink.childEnd = ends[1];
      break;
    case Kind::Pty: {
      sink.readEnd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_EQ(::grantpt(sink.readEnd), 0);
      EXPECT_EQ(::unlockpt(sink.readEnd), 0);
      sink.childEnd = ::open(::ptsname(sink.readEnd), O_RDWR | O_NOCTTY | O_CLOEXEC);
      // Raw mode, so that the line arrives as written, without a carriage return added.
      termios mode{};
      EXPECT_EQ(::tcgetattr(sink.childEnd, &mode), 0);
      ::cfmakeraw(&mode);
      EXPECT_EQ(::tcsetattr(sink.childEnd, TCSANOW, &mode), 0);
      break;
    }
    case Kind::DeadPty:
      sink.childEnd = deadTerminal();
      break;
    case Kind::Fifo: {
      const std::string path = dir + "/fifo";
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
      sink.readEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      sink.childEnd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      ::fcntl(sink.readEnd, F_SETFL, ::fcntl(sink.readEnd, F_GETFL) & ~O_NONBLOCK);
      break;
    }
  }
  if (kind == Kind::NonBlockingSocket || kind == Kind::SendTimeoutSocket ||
      kind == Kind::DatagramSocket) {
    // Far smaller than the line, so that a stream must wait for its reader and a datagram cannot
    // hold the line at all.
    const int size = 16384;
    EXPECT_EQ(::setsockopt(sink.childEnd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
  }
  switch (kind) {
    case Kind::NonBlockingPipe:
    case Kind::NonBlockingPipeNoFiles:
    case Kind::NonBlockingSocket:
      setFlag(sink.childEnd, O_NONBLOCK);
      sink.delay = milliseconds(300);
      break;
    case Kind::SendTimeoutSocket: {
      const timeval timeout{.tv_sec = 0, .tv_usec = 20000};
      EXPECT_EQ(::setsockopt(sink.childEnd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout), 0);
      sink.delay = milliseconds(300);
      break;
    }
    case Kind::DatagramSocket:
      sink.datagram = true;
      break;
    case Kind::DeadPipe:
      ::close(sink.readEnd);
      sink.readEnd = -1;
      break;
    case Kind::SlowPipe:
      sink.chunk = 4096;
      sink.pause = milliseconds(2);
      break;
    default:
      break;
  }
  return sink;
}

// The outcome of a row whose conditions the hostile launcher does not set up: signals at their
// defaults and the row's resource limit.
hostile::Ended runPrepared(const Row& row, int stdoutFd, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
  hostile::Prepared prepared{.args = args, .env = env, .stdoutFd = stdoutFd};
  if (row.kind == Kind::FileSizeLimitSignalDefault) {
    prepared.limits.push_back({RLIMIT_FSIZE, 1024});
  } else {
    prepared.limits.push_back({RLIMIT_NOFILE, 0});
  }
  const hostile::PreparedEnd ended = hostile::runPrepared(prepared, milliseconds(20000));
  EXPECT_EQ(ended.fault, "");
  return {.err = ended.err, .status = ended.status, .timedOut = ended.timedOut};
}

class Sinks : public testing::TestWithParam<Row> {};

TEST_P(Sinks, StatusZeroOnlyWhenTheReaderGotTheWholeLine) {
  const Row& row = GetParam();
#ifdef TOKENSTAMP_COVERAGE_BUILD
  if (row.kind == Kind::FileSizeLimit || row.kind == Kind::FileSizeLimitSignalDefault) {
    GTEST_SKIP() << "the coverage runtime's profile, written at exit, exceeds the file size limit";
  }
#endif
#ifndef TOKENSTAMP_STATIC_BINARY
  if (row.kind == Kind::NonBlockingPipeNoFiles) {
    GTEST_SKIP() << "a start with no descriptor free is checked on the static release binary "
                    "only, as this build's loader needs one: cmake --workflow --preset "
                    "release-test runs this row";
  }
#endif
  if (row.kind == Kind::NonBlockingPipeNoFiles && e2e::underEmulation()) {
    GTEST_SKIP() << "the emulator opens the binary, which no descriptor is left for";
  }
  const std::string dir = hostile::makeTempDir();
  Sink sink = makeSink(row.kind, dir);
  if (row.kind != Kind::Closed) {
    ASSERT_GE(sink.childEnd, 0) << std::strerror(errno);
  }

  std::string received;
  std::thread reader;
  if (sink.readEnd >= 0 && !sink.datagram) {
    reader = std::thread(
        [&] { received = readToEnd(sink.readEnd, sink.delay, sink.chunk, sink.pause); });
  }
  hostile::Launch launch{.args = {"--clone-url", cloneUrl(), "--token-env", "T"},
                         .env = {"T=" + std::string(kToken)},
                         .stdoutFd = sink.childEnd,
                         .sigpipe = row.sigpipe};
  if (row.kind == Kind::FileSizeLimit) {
    launch.fileSizeLimit = 1024;
  }
  const bool prepared =
      row.kind == Kind::FileSizeLimitSignalDefault || row.kind == Kind::NonBlockingPipeNoFiles;
  const hostile::Ended ended = prepared ? runPrepared(row, sink.childEnd, launch.args, launch.env)
                                        : hostile::runBinary(launch);
  ::close(sink.childEnd);
  if (reader.joinable()) {
    reader.join();
  }
  if (sink.datagram) {
    received = readQueued(sink.readEnd);
  }
  if (!sink.file.empty()) {
    received = fileContent(sink.file);
  }
  ::close(sink.readEnd);

  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.err.find(kToken), std::string::npos) << "the token reached standard error";
  if (ended.status == 0) {
    EXPECT_TRUE(received == expectedLine()) << "status 0, but " << received.size() << " of "
                                            << expectedLine().size() << " bytes arrived";
    EXPECT_EQ(ended.err, "");
  } else if (ended.status == 1) {
    EXPECT_FALSE(received == expectedLine()) << "the whole line arrived, yet status 1";
  }
  EXPECT_EQ(ended.status, row.expect.status);
  if (row.expect.status == 1) {
    EXPECT_TRUE(e2e::isFatalLine(ended.err, "cannot write the URL to standard output: " +
                                                std::string(std::strerror(row.expect.errorNumber))))
        << ended.err;
  }
  if (row.kind == Kind::FileSizeLimit || row.kind == Kind::FileSizeLimitSignalDefault) {
    EXPECT_EQ(received, expectedLine().substr(0, 1024));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Sinks, testing::ValuesIn(kRows), table::RowName{});

// How a started process ended: its status, or that it was still running at the deadline and was
// killed then.
struct Ending {
  int status = -1;
  bool timedOut = false;
};

Ending waitUpTo(pid_t pid, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int raw = 0;
  while (::waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      e2e::waitStatus(pid);
      return {.timedOut = true};
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return {.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw)};
}

// The fatal line to a terminal that will never take it, with the zone data answering at once and
// with zone data that never answers, so that the watchdog writes the line instead.
struct StderrRow {
  const char* name;
  bool zoneHangs;
};

const StderrRow kStderrRows[] = {
    {"zone data that answers", false},
    {"zone data that never answers", true},
};

class DeadTerminalOnStderr : public testing::TestWithParam<StderrRow> {};

TEST_P(DeadTerminalOnStderr, FatalLineGivesUpAndEnds) {
  const std::string dir = hostile::makeTempDir();
  std::vector<std::string> env = {"T=" + std::string(kToken)};
  if (GetParam().zoneHangs) {
    const std::string fifo = dir + "/zone";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    env.push_back("TZ=" + fifo);
  } else {
    env.emplace_back("TZ=UTC0");
  }
  const int terminal = deadTerminal();
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  launcher::Child child =
      e2e::binaryChild({"tokenstamp", "--clone-url", "https://h/%zz", "--token-env", "T"}, env);
  child.output = launcher::Output::Descriptor;
  child.stdoutFd = terminal;
  child.mergeStreams = true;
  const pid_t pid = launcher::start(child);
  ::close(terminal);
  const Ending ended = waitUpTo(pid, milliseconds(20000));
  ASSERT_FALSE(ended.timedOut) << "still writing the fatal line after 20 s";
  EXPECT_EQ(ended.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeadTerminalOnStderr, testing::ValuesIn(kStderrRows),
                         table::RowName{});

// Writes that report no byte taken and no fault, injected by the tracer: the first write of the
// product alone, so that the fatal line that follows can say so, or every write, the fatal line's
// too, so that nothing can be said and only the status tells.
struct ZeroRow {
  const char* name;
  const char* inject;
  std::string err;  // the fatal line's message; empty: nothing on standard error
};

const ZeroRow kZeroRows[] = {
    {"the product's write", "inject=writev:retval=0:when=1",
     "cannot write the URL to standard output: " + std::string(std::strerror(EIO))},
    {"every write", "inject=writev:retval=0", ""},
};

class WriteTakingNothing : public testing::TestWithParam<ZeroRow> {};

TEST_P(WriteTakingNothing, IsAFailureRatherThanARetry) {
  TOKENSTAMP_NEED_TOOL("strace");
  if (e2e::underEmulation()) {
    GTEST_SKIP() << "the tracer would inject into the emulator's writes, not the program's";
  }
  std::vector<std::string> env = {"T=" + std::string(kToken)};
#ifdef TOKENSTAMP_UNDER_ASAN
  // The leak check cannot run in a traced process, and says so on standard error.
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  const launcher::Child binary = e2e::binaryChild(
      {"tokenstamp", "--clone-url", "https://git.example.com/r", "--token-env", "T"}, env);
  launcher::Child child = binary;
  child.program = needs::findOnPath("strace");
  child.argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", GetParam().inject, binary.program};
  child.argv.insert(child.argv.end(), binary.argv.begin() + 1, binary.argv.end());
  child.timeLimit = milliseconds(20000);
  const launcher::Ran ran = launcher::run(child);
  ASSERT_FALSE(ran.timedOut) << "still writing after 20 s";
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_EQ(ran.out, "");
  if (GetParam().err.empty()) {
    EXPECT_EQ(ran.err, "");
  } else {
    EXPECT_TRUE(e2e::isFatalLine(ran.err, GetParam().err)) << ran.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteTakingNothing, testing::ValuesIn(kZeroRows), table::RowName{});

}  // namespace
