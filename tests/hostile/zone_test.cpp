// The fatal log line whatever the zone data is: local time when the zone answers at once, UTC after
// a short wait when it does not (a FIFO, a pipe, a file that blocks, a file being swapped), and in
// every case the line on standard error within that wait and a scheduling margin, with status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "e2e/spawn.hpp"
#include "hostile/launch.hpp"
#include "hostile/prepared.hpp"
#include "hostile/stamp.hpp"
#include "hostile/zone_wait.hpp"
#include "needs.hpp"
#include "table.hpp"

namespace {

using std::chrono::milliseconds;

constexpr const char* kMessage = "URL scheme is not http(s)";
using hostile::kHung;
using hostile::kLineDue;
constexpr const char* kSystemZone = "/etc/localtime";
constexpr const char* kSummerTimeRules = "/usr/share/zoneinfo/posixrules";

// What a file in the row's directory is.
enum class Kind {
  Fifo,
  EastNine,     // a zone file of a zone 9 hours east of UTC, without summer time
  EasternBare,  // a zone file whose closing zone string names summer time without its dates
};

struct File {
  std::string name;
  Kind kind;
};

// How the row's process is started, beyond its files and variables.
enum class Start {
  Plain,
  Leased,         // the test holds a write lease on the file "zone": opening it waits 45 s
  TracePipe,      // TZ names the trace file system's pipe, a regular file whose read blocks
  SignalsBarred,  // the alarm and every real-time signal blocked and ignored by the parent
  NoQueue,        // no signal may be queued
};

struct Row {
  const char* name;
  std::vector<File> files;
  std::optional<std::string> tz;       // "DIR" stands for the row's directory
  bool tzdir;                          // TZDIR names the row's directory
  std::vector<hostile::Bind> binds{};  // source "DIR/..." put in place of an absolute target
  Start start = Start::Plain;
  int offsetHours = 0;  // of the time the line must carry, from UTC
};

std::string replaced(std::string text, const std::string& dir) {
  const std::size_t at = text.find("DIR");
  return at == std::string::npos ? text : text.replace(at, 3, dir);
}

void putBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xff));
  }
}

// A zone file of the binary format: one local time type (`offset` seconds east of UTC, named
// `abbreviation`) in force from a transition at 1970, and `footer`, the zone string for every time
// after the last transition. The block of 32-bit times comes first, then the 64-bit one.
std::string zoneFile(std::int32_t offset, const std::string& abbreviation,
                     const std::string& footer) {
  const std::uint64_t characters = abbreviation.size() + 1;
  std::string bytes;
  for (const int timeSize : {4, 8}) {
    bytes += "TZif2";
    bytes.append(15, '\0');
    // UT and standard indicators, leap seconds, transitions, types, characters of abbreviations.
    for (const std::uint64_t count : {std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0},
                                      std::uint64_t{1}, std::uint64_t{1}, characters}) {
      putBigEndian(bytes, count, 4);
    }
    putBigEndian(bytes, 0, timeSize);  // the transition, at 1970
    bytes.push_back('\0');             // to type 0
    putBigEndian(bytes, static_cast<std::uint32_t>(offset), 4);
    bytes.push_back('\0');  // not summer time
    bytes.push_back('\0');  // the abbreviation's index
    bytes += abbreviation;
    bytes.push_back('\0');
  }
  return bytes + "\n" + footer + "\n";
}

void makeFile(const std::string& path, Kind kind) {
  if (kind == Kind::Fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return;
  }
  const std::string bytes = kind == Kind::EastNine ? zoneFile(9 * 3600, "NNN", "NNN-9")
                                                   : zoneFile(-5 * 3600, "EST", "EST5EDT");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

hostile::Prepared preparedFor(const std::string& dir, std::optional<std::string> tz, bool tzdir) {
  hostile::Prepared prepared{.args = {"--clone-url", "ssh://h/r", "--token-env", "T"},
                             .env = {"T=tok"}};
  if (tz) {
    prepared.env.push_back("TZ=" + replaced(*tz, dir));
  }
  if (tzdir) {
    prepared.env.push_back("TZDIR=" + dir);
  }
  return prepared;
}

const std::vector<hostile::Bind> kEasternBareSystemZone = {{"DIR/zone", kSystemZone}};

const Row kRows[] = {
    {"FIFO named after a colon", {{"zone", Kind::Fifo}}, ":DIR/zone", false},
    {"FIFO named by its path", {{"zone", Kind::Fifo}}, "DIR/zone", false},
    {"standard error, a pipe, named by its path", {}, "/proc/self/fd/2", false},
    {"FIFO named relative to the zone directory", {{"zone", Kind::Fifo}}, "zone", true},
    {"FIFO where a zone string is first looked for as a file",
     {{"XYZ-9", Kind::Fifo}},
     "XYZ-9",
     true},
    {"FIFO as the file of summer-time rules", {{"posixrules", Kind::Fifo}}, "AAA5BBB", true},
    {"zone string without a file keeps its offset", {}, "XYZ-9", true, {}, Start::Plain, 9},
    {"zone file named by its path keeps its offset",
     {{"zone", Kind::EastNine}},
     "DIR/zone",
     false,
     {},
     Start::Plain,
     9},
    {"zone file under a write lease",
     {{"zone", Kind::EastNine}},
     "DIR/zone",
     false,
     {},
     Start::Leased},
    {"trace pipe, a regular file that blocks",
     {},
     "/sys/kernel/tracing/trace_pipe",
     false,
     {},
     Start::TracePipe},
    {"watchdog signal blocked and ignored by the parent",
     {{"zone", Kind::Fifo}},
     "DIR/zone",
     false,
     {},
     Start::SignalsBarred},
    {"no signal to be queued, zone string without a file keeps its offset",
     {},
     "XYZ-9",
     false,
     {},
     Start::NoQueue,
     9},
    {"no signal to be queued, FIFO named by its path",
     {{"zone", Kind::Fifo}},
     "DIR/zone",
     false,
     {},
     Start::NoQueue},
    {"TZ unset, system zone without rules, FIFO of rules in place of the system's",
     {{"zone", Kind::EasternBare}, {"posixrules", Kind::Fifo}},
     std::nullopt,
     false,
     {{"DIR/zone", kSystemZone}, {"DIR/posixrules", kSummerTimeRules}}},
    {"TZ unset, system zone without rules, FIFO of rules in TZDIR",
     {{"zone", Kind::EasternBare}, {"posixrules", Kind::Fifo}},
     std::nullopt,
     true,
     kEasternBareSystemZone},
    {"TZ unset, system zone that answers keeps its offset",
     {{"zone", Kind::EastNine}},
     std::nullopt,
     false,
     {{"DIR/zone", kSystemZone}},
     Start::Plain,
     9},
};

// Holds a write lease on `path` while it lives: whoever opens the file then waits until the lease
// is given up or the kernel breaks it (45 s by default).
class Lease {
 public:
  explicit Lease(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGIO, &ignore, &previous_);  // the kernel tells the holder of an opener by SIGIO
    held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
  }
  ~Lease() {
    ::close(fd_);
    ::sigaction(SIGIO, &previous_, nullptr);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  [[nodiscard]] bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
  struct sigaction previous_ {};
};

class ZoneFile : public testing::TestWithParam<Row> {};

TEST_P(ZoneFile, NeverKeepsTheFatalLineWaiting) {
  const Row& row = GetParam();
  if (!row.binds.empty() || row.start == Start::TracePipe) {
    TOKENSTAMP_NEED_MOUNTS();
  }
  for (const hostile::Bind& bind : row.binds) {
    if (::access(bind.target.c_str(), F_OK) != 0) {
      if (needs::underCi()) {
        FAIL() << bind.target << " is missing: tzdata is not installed, and CI runs every test";
      }
      GTEST_SKIP() << bind.target << " is missing: tzdata is not installed";
    }
  }
  const std::string dir = hostile::makeTempDir();
  for (const File& file : row.files) {
    ASSERT_NO_FATAL_FAILURE(makeFile(dir + "/" + file.name, file.kind));
  }
  hostile::Prepared prepared = preparedFor(dir, row.tz, row.tzdir);
  for (const hostile::Bind& bind : row.binds) {
    prepared.binds.push_back({replaced(bind.source, dir), bind.target});
  }
  prepared.traceFs = row.start == Start::TracePipe;
  if (row.start == Start::SignalsBarred) {
    prepared.ignoredSignals = prepared.blockedSignals = {SIGALRM};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
      prepared.ignoredSignals.push_back(signal);
      prepared.blockedSignals.push_back(signal);
    }
  }
  if (row.start == Start::NoQueue) {
    prepared.limits.push_back({RLIMIT_SIGPENDING, 0});
  }
  std::optional<Lease> lease;
  if (row.start == Start::Leased) {
    lease.emplace(dir + "/zone");
    if (!lease->held()) {
      if (needs::underCi()) {
        FAIL() << "no write lease could be taken (fs.leases-enable), and CI runs every test";
      }
      GTEST_SKIP() << "no write lease could be taken: leases are off (fs.leases-enable)";
    }
  }

  // A process that a loaded machine leaves unscheduled for the whole wait writes UTC where local
  // time answers; a row that expects local time gets three tries, a row that expects UTC one.
  for (int attempt = 1;; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const hostile::PreparedEnd ended = hostile::runPrepared(prepared, kHung);
    const std::time_t after = std::time(nullptr);

    ASSERT_EQ(ended.fault, "");
    ASSERT_FALSE(ended.timedOut) << "still running after " << kHung.count() << " ms";
    EXPECT_EQ(ended.status, 1);
    ASSERT_TRUE(e2e::isFatalLine(ended.err, kMessage)) << ended.err;
    EXPECT_LE(ended.took, kLineDue)
        << "the line ended " << ended.took.count() << " ms after the start";
    const bool stamped = hostile::stampedWithin(ended.err, row.offsetHours, before, after);
    if (stamped || row.offsetHours == 0 || attempt == 3) {
      EXPECT_TRUE(stamped) << ended.err << "is not " << row.offsetHours << " h from UTC between "
                           << before << " and " << after;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ZoneFile, testing::ValuesIn(kRows), table::RowName{});

// Swaps a FIFO and a zone file at the path TZ names, as fast as it can, while runs follow each
// other: whichever the C library meets when it opens the path, the line comes within the wait,
// dated in the zone's time when it read the zone file and in UTC otherwise.
TEST(ZoneFileSwapped, NeverKeepsTheFatalLineWaiting) {
  const std::string dir = hostile::makeTempDir();
  const std::string zone = dir + "/zone";
  const std::string other = dir + "/other";
  ASSERT_NO_FATAL_FAILURE(makeFile(zone, Kind::EastNine));
  ASSERT_NO_FATAL_FAILURE(makeFile(other, Kind::Fifo));
  // Stops and joins however the test ends.
  const std::jthread swapper([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      ::renameat2(AT_FDCWD, zone.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
  });
  for (int run = 0; run < 40 && !HasFatalFailure(); ++run) {
    const hostile::Prepared prepared = preparedFor(dir, "DIR/zone", false);
    const std::time_t before = std::time(nullptr);
    const hostile::PreparedEnd ended = hostile::runPrepared(prepared, kHung);
    const std::time_t after = std::time(nullptr);
    ASSERT_FALSE(ended.timedOut) << "run " << run << " still running after " << kHung.count()
                                 << " ms";
    ASSERT_TRUE(e2e::isFatalLine(ended.err, kMessage)) << "run " << run << ": " << ended.err;
    EXPECT_LE(ended.took, kLineDue)
        << "run " << run << ": the line ended " << ended.took.count() << " ms after the start";
    EXPECT_TRUE(hostile::stampedWithin(ended.err, 9, before, after) ||
                hostile::stampedWithin(ended.err, 0, before, after))
        << "run " << run << ": " << ended.err;
  }
}

}  // namespace
