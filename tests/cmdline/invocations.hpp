#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/screens.hpp"

// The argument lists of the run flow with what each gives, as one list that feeds two harnesses:
// the run flow called in-process with the program's own action (its outcome), and the built binary
// (its streams and status).
namespace invocations {

// How a run ends. The in-process harness compares the outcome the run flow returns, the end-to-end
// harness what main makes of it.
enum class Ends {
  Success,    // nothing on standard error, status 0
  FatalLine,  // the dated fatal line with the message, status 1
  TopicText,  // the message and a line feed alone, status 3
  Silent,     // nothing on standard error, status 1
};

struct Row {
  const char* name;
  std::vector<std::string> args;  // after the program name
  std::string out;
  Ends ends = Ends::Success;
  std::string message{};
  std::vector<std::string> env = {"GIT_TOKEN=abc"};
};

// The rows live outside a file's unnamed namespace, so the printer of tests/table.hpp does not
// reach them: each case is logged by its row's name here too.
inline void PrintTo(const Row& row, std::ostream* os) {  // NOLINT(readability-identifier-naming)
  *os << row.name;
}

inline const std::string kApp(screens::kApp);
inline const std::string kHelpCommand(screens::kHelpCommand);
inline const std::string kBothMissing = R"(Required flags "clone-url, token-env" not set)";
inline const std::string kCloneUrlMissing = R"(Required flag "clone-url" not set)";
inline const std::string kTokenEnvMissing = R"(Required flag "token-env" not set)";

inline constexpr const char* kUrl = "https://example.com/r.git";
inline const std::string kStamped = "https://abc@example.com/r.git\n";

// The two required options, each with a value, in front of `rest`.
inline std::vector<std::string> both(std::vector<std::string> rest = {}) {
  std::vector<std::string> args = {"--clone-url", kUrl, "--token-env", "GIT_TOKEN"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

inline std::string usageReport(const std::string& message, const std::string& screen) {
  return "Incorrect Usage: " + message + "\n\n" + screen;
}

// A usage error at the application level: report and application screen, then the fatal line.
inline Row usage(const char* name, std::vector<std::string> args, const std::string& message) {
  return {name, std::move(args), usageReport(message, kApp), Ends::FatalLine, message};
}

inline const Row kRows[] = {
    {"nothing", {}, kApp, Ends::FatalLine, kBothMissing},
    {"clone url only", {"--clone-url", kUrl}, kApp, Ends::FatalLine, kTokenEnvMissing},
    {"token env only", {"--token-env", "GIT_TOKEN"}, kApp, Ends::FatalLine, kCloneUrlMissing},
    {"both options", both(), kStamped, Ends::Success},
    {"long help option", {"--help"}, kApp, Ends::Success},
    {"short help option", {"-h"}, kApp, Ends::Success},
    {"help option with the options", both({"-h"}), kApp, Ends::Success},
    {"help option before the options", {"--help", "--clone-url", kUrl}, kApp, Ends::Success},
    {"help option then help", {"--help", "help"}, kHelpCommand, Ends::Success},
    {"help option then h", {"-h", "h"}, kHelpCommand, Ends::Success},
    {"help option then other word", {"-h", "x"}, "", Ends::FatalLine, "No help topic for 'x'"},
    {"help alone", {"help"}, kHelpCommand, Ends::FatalLine, kBothMissing},
    {"h with one option",
     {"--token-env", "GIT_TOKEN", "h"},
     kHelpCommand,
     Ends::FatalLine,
     kCloneUrlMissing},
    {"both then help", both({"help"}), kApp, Ends::Success},
    {"both then h", both({"h"}), kApp, Ends::Success},
    {"both then help help", both({"help", "help"}), kHelpCommand, Ends::Success},
    {"both then h h", both({"h", "h"}), kHelpCommand, Ends::Success},
    {"both then help other word", both({"help", "x"}), "", Ends::TopicText,
     "No help topic for 'x'"},
    {"both then other word", both({"word", "--nope"}), kStamped, Ends::Success},
    {"word before the options",
     {"word", "--clone-url", kUrl, "--token-env", "GIT_TOKEN"},
     "",
     Ends::FatalLine,
     kBothMissing},
    {"action error",
     {"--clone-url", "ftp://example.com/r.git", "--token-env", "GIT_TOKEN"},
     "",
     Ends::FatalLine,
     "URL scheme is not http(s)"},
    {"token not found", both(), "", Ends::Silent, "", {"OTHER=abc"}},

    // Further rules of the run flow.
    {"empty first positional with an option missing",
     {"--clone-url", kUrl, ""},
     kApp,
     Ends::FatalLine,
     kTokenEnvMissing},
    {"empty value satisfies the check",
     {"--clone-url", kUrl, "--token-env="},
     "",
     Ends::Silent,
     ""},
    {"options after help are not seen by the application",
     {"--clone-url", kUrl, "help", "--token-env", "GIT_TOKEN"},
     kHelpCommand,
     Ends::FatalLine,
     kTokenEnvMissing},
    {"help command rejects the application's options", both({"help", "--clone-url", kUrl}),
     usageReport("flag provided but not defined: -clone-url", kHelpCommand), Ends::FatalLine,
     "flag provided but not defined: -clone-url"},
    {"help command with help option", both({"help", "-h"}), kApp, Ends::Success},
    {"help command with help option and topic", both({"h", "--help", "h"}), kHelpCommand,
     Ends::Success},
    {"help command two forms", both({"help", "-h", "--help"}),
     usageReport("Cannot use two forms of the same flag: h help", kHelpCommand), Ends::FatalLine,
     "Cannot use two forms of the same flag: h help"},
    {"help command alias two forms", both({"h", "-h", "--help"}),
     usageReport("Cannot use two forms of the same flag: h help", kHelpCommand), Ends::FatalLine,
     "Cannot use two forms of the same flag: h help"},

    // A topic is matched and echoed byte for byte and an empty one asks for the application's
    // screen; a word that names no command shows none; the terminal's size changes nothing.
    {"topic differing in case", both({"help", "HELP"}), "", Ends::TopicText,
     "No help topic for 'HELP'"},
    {"topic shown unchanged", both({"help", "a b'c"}), "", Ends::TopicText,
     "No help topic for 'a b'c'"},
    {"empty topic after help option", {"-h", ""}, kApp, Ends::Success},
    {"empty topic after help command", both({"help", ""}), kApp, Ends::Success},
    {"missing options with other word give no screen", {"word"}, "", Ends::FatalLine, kBothMissing},
    {"terminal width is not consulted", {"-h"}, kApp, Ends::Success, {}, {"COLUMNS=5", "LINES=2"}},

    // Usage errors.
    usage("text option last", {"--clone-url"}, "flag needs an argument: -clone-url"),
    usage("token env last", {"--clone-url", kUrl, "--token-env"},
          "flag needs an argument: -token-env"),
    usage("three hyphens", {"---help"}, "bad flag syntax: ---help"),
    usage("equals after hyphen", {"-=x"}, "bad flag syntax: -=x"),
    usage("undefined name", {"--nope"}, "flag provided but not defined: -nope"),
    usage("undefined name one hyphen with value", {"-nope=a=b"},
          "flag provided but not defined: -nope"),
    usage("letters are not combined", {"-hx"}, "flag provided but not defined: -hx"),
    usage("letter case of a name", {"--Clone-url", kUrl},
          "flag provided but not defined: -Clone-url"),
    usage("switch with empty value", {"--help="},
          R"(invalid boolean value "" for -help: parse error)"),
    usage("switch with other word", {"-h=yes"},
          R"(invalid boolean value "yes" for -h: parse error)"),
    usage("two forms", {"-h", "--help"}, "Cannot use two forms of the same flag: h help"),
    usage("usage error wins over help option", {"--help", "--nope"},
          "flag provided but not defined: -nope"),
    usage("usage error wins over missing options", {"--token-env"},
          "flag needs an argument: -token-env"),

    // What is not a usage error.
    {"double hyphen then undefined name", {"--", "--nope"}, "", Ends::FatalLine, kBothMissing},
    {"help then word then undefined name",
     {"-h", "word", "--nope"},
     "",
     Ends::FatalLine,
     "No help topic for 'word'"},
    {"help switched off", {"--help=false"}, kApp, Ends::FatalLine, kBothMissing},
    {"last help occurrence switches off",
     {"--help", "--help=false"},
     kApp,
     Ends::FatalLine,
     kBothMissing},
    {"same help name twice", {"-h", "-h"}, kApp, Ends::Success},
    {"value that looks like an option",
     {"--clone-url", "--token-env", "word"},
     "",
     Ends::FatalLine,
     kTokenEnvMissing},
    {"last occurrence wins",
     {"--clone-url", "https://other.example/x.git", "--clone-url", kUrl, "--token-env",
      "GIT_TOKEN"},
     kStamped,
     Ends::Success},
    {"one hyphen names the same options",
     {"-clone-url", kUrl, "-token-env=GIT_TOKEN"},
     kStamped,
     Ends::Success},
    {"attached value keeps its equals signs",
     {"--clone-url=https://example.com/r.git?a=b=c", "--token-env", "GIT_TOKEN"},
     "https://abc@example.com/r.git?a=b=c\n",
     Ends::Success},
    {"lone hyphen is positional", {"-", "--clone-url", kUrl}, "", Ends::FatalLine, kBothMissing},
};

}  // namespace invocations
