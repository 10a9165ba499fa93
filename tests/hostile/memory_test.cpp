// Address-space limits stepped across the range in which the process starts but its allocations
// fail. Wherever it starts, it must end in its ordinary outcome or in the dated line "out of
// memory" with status 1: never an abort, a crash or the token on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/spawn.hpp"
#include "hostile/launch.hpp"
#include "hostile/sanitized.hpp"
#include "table.hpp"

namespace {

constexpr std::size_t kSize = 130000;
constexpr rlim_t kCoarseStep = rlim_t{64} * 1024;
constexpr rlim_t kFineStep = rlim_t{4} * 1024;
constexpr rlim_t kHighest = rlim_t{1} << 30;

const std::string kToken = "s3cr3t-" + std::string(16, 't');

struct Input {
  const char* name;
  std::string cloneUrl;
  std::string token;
  std::string out;         // standard output of the ordinary outcome
  int status;              // its status
  std::string errPattern;  // its message: the exact text, or "HEAD...TAIL" for a long one
};

const std::string kPath(kSize, 'p');
const std::string kLongToken = kToken + std::string(kSize - kToken.size(), 'k');

const Input kInputs[] = {
    {"long clone URL", "https://h/" + kPath, kToken, "https://" + kToken + "@h/" + kPath + "\n", 0,
     ""},
    {"long token", "https://h/r", kLongToken, "https://" + kLongToken + "@h/r\n", 0, ""},
    {"long clone URL with a parse error", "https://h/" + kPath + "%zz", kToken, "", 1,
     R"(parse "https://h/...": invalid URL escape "%zz")"},
};

enum class Seen { NotStarted, OutOfMemory, Ordinary, Other };

struct Attempt {
  Seen seen = Seen::Other;
  int status = -1;
  std::string err;
};

std::string readFile(int fd) {
  std::string text;
  char buffer[65536];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// A dated line whose message matches `pattern`, in which "..." stands for any text.
bool matchesLine(const std::string& err, const std::string& pattern) {
  if (err.size() < 21 || !e2e::isFatalLine(err, err.substr(20))) {
    return false;
  }
  const std::string message = err.substr(20, err.size() - 21);
  const std::size_t gap = pattern.find("...");
  if (gap == std::string::npos) {
    return message == pattern;
  }
  const std::string head = pattern.substr(0, gap);
  const std::string tail = pattern.substr(gap + 3);
  return message.size() >= head.size() + tail.size() && message.starts_with(head) &&
         message.ends_with(tail);
}

Attempt runUnder(const Input& input, rlim_t limit, const std::string& outPath) {
  const int out = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const hostile::Ended ended =
      hostile::runBinary({.args = {"--clone-url", input.cloneUrl, "--token-env", "T"},
                          .env = {"T=" + input.token},
                          .stdoutFd = out,
                          .addressSpaceLimit = limit});
  const std::string written = readFile(out);
  ::close(out);

  Attempt run{.seen = Seen::Other, .status = ended.status, .err = ended.err};
  const bool silent = written.empty() && ended.err.empty();
  if (ended.timedOut || ended.err.find(kToken) != std::string::npos) {
    run.seen = Seen::Other;
  } else if (ended.execFailed || (ended.status == 127 && written.empty()) ||
             ((ended.status == 128 + SIGSEGV || ended.status == 128 + SIGKILL) && silent)) {
    // The kernel or the dynamic loader gave up before the program's own code ran: the loader
    // reports with status 127, which the program never uses.
    run.seen = Seen::NotStarted;
  } else if (ended.status == 1 && written.empty() && matchesLine(ended.err, "out of memory")) {
    run.seen = Seen::OutOfMemory;
  } else if (ended.status == input.status && written == input.out &&
             (input.errPattern.empty() ? ended.err.empty()
                                       : matchesLine(ended.err, input.errPattern))) {
    run.seen = Seen::Ordinary;
  }
  return run;
}

// Why an address-space limit cannot be judged on this build, or nothing where it can: the limit
// must bind the program alone.
const char* whyNoLimitBindsTheProgramAlone() {
#ifdef TOKENSTAMP_UNDER_ASAN
  return "the address sanitizer reserves more address space than any limit stepped here";
#endif
#ifdef TOKENSTAMP_COVERAGE_BUILD
  return "the coverage runtime needs memory of its own to write the profile at exit";
#endif
  if (e2e::underEmulation()) {
    return "the emulator's own address space is under the limit too";
  }
  return nullptr;
}

class AddressSpace : public testing::TestWithParam<Input> {};

TEST_P(AddressSpace, EndsCleanlyWhereverAllocationFails) {
  if (const char* why = whyNoLimitBindsTheProgramAlone()) {
    GTEST_SKIP() << why;
  }
  const Input& input = GetParam();
  const std::string outPath = hostile::makeTempDir() + "/out";
  std::map<rlim_t, Attempt> runs;

  // Coarse steps up to the first limit with the ordinary outcome, then fine ones across the range
  // between the last limit that could not start the process and that one.
  rlim_t lastNotStarted = 0;
  rlim_t firstOrdinary = 0;
  for (rlim_t limit = kCoarseStep; limit <= kHighest; limit += kCoarseStep) {
    const Attempt& run = runs[limit] = runUnder(input, limit, outPath);
    if (run.seen == Seen::NotStarted) {
      lastNotStarted = limit;
    } else if (run.seen == Seen::Ordinary) {
      firstOrdinary = limit;
      break;
    }
  }
  ASSERT_NE(firstOrdinary, 0U) << "no limit up to " << kHighest
                               << " bytes gave the ordinary outcome";
  for (rlim_t limit = lastNotStarted + kFineStep; limit < firstOrdinary; limit += kFineStep) {
    runs[limit] = runUnder(input, limit, outPath);
  }

  bool started = false;
  std::size_t outOfMemory = 0;
  for (const auto& [limit, run] : runs) {
    started = started || run.seen == Seen::OutOfMemory || run.seen == Seen::Ordinary;
    outOfMemory += run.seen == Seen::OutOfMemory ? 1 : 0;
    EXPECT_NE(run.seen, Seen::Other) << "limit " << limit << ": status " << run.status
                                     << ", standard error: " << run.err.substr(0, 300);
    EXPECT_FALSE(started && run.seen == Seen::NotStarted)
        << "limit " << limit << ": status " << run.status << " after lower limits had started";
  }
  EXPECT_GT(outOfMemory, 0U) << "no limit made an allocation fail";
}

INSTANTIATE_TEST_SUITE_P(Rows, AddressSpace, testing::ValuesIn(kInputs), table::RowName{});

// What the static binary needs before main is the file it maps, its stack with the arguments on
// it, and the C library's own start-up: from this limit up, with the long clone URL, the process
// must reach main, and then end in its own words.
constexpr rlim_t kStartsFrom = rlim_t{1500} * 1024;
constexpr rlim_t kSweepEnd = rlim_t{4} << 20;

TEST(AddressSpaceFromStart, LongCloneUrlNeverEndsBySignal) {
#ifndef TOKENSTAMP_STATIC_BINARY
  GTEST_SKIP() << "how little memory the program starts in is checked on the static release "
                  "binary only: cmake --workflow --preset release-test runs this test";
#endif
  if (const char* why = whyNoLimitBindsTheProgramAlone()) {
    GTEST_SKIP() << why;
  }
  const Input& input = kInputs[0];
  const std::string outPath = hostile::makeTempDir() + "/out";
  // Up to a little past the first limit that gives the URL, in steps of a page or so.
  rlim_t ordinaryFrom = 0;
  for (rlim_t limit = kStartsFrom; limit <= kSweepEnd; limit += kFineStep) {
    const Attempt run = runUnder(input, limit, outPath);
    EXPECT_TRUE(run.seen == Seen::OutOfMemory || run.seen == Seen::Ordinary)
        << "limit " << limit / 1024 << " KiB: status " << run.status
        << ", standard error: " << run.err.substr(0, 300);
    if (run.seen == Seen::Ordinary && ordinaryFrom == 0) {
      ordinaryFrom = limit;
    }
    if (ordinaryFrom != 0 && limit >= ordinaryFrom + kCoarseStep) {
      break;
    }
  }
  EXPECT_NE(ordinaryFrom, 0U) << "no limit up to " << kSweepEnd / 1024 << " KiB gave the URL";
}

}  // namespace
