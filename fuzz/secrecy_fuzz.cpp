// The whole run flow on argument vectors that carry a planted credential, and a token that the
// clone URL may spell: no five-byte window of the credential that the rest of the argument vector
// does not hold shows in any piece of input a message quotes; standard output holds nothing of the
// input but the usage error's message (or the product); no message of the action shows the token;
// and where the credential is the clone URL's password, no piece of an input that holds the clone
// URL shows it, however often the rest of the clone URL spells it.
//
// Input: a form byte (which argument vector), a shape byte (how the clone URL carries the
// credential), a placement byte (where the clone URL spells the token), then the credential, the
// text after it and the token, separated by NUL bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app.hpp"
#include "cmdline/context.hpp"
#include "cmdline/flow.hpp"
#include "cmdline/help.hpp"
#include "masked.hpp"
#include "program.hpp"
#include "shown.hpp"
#include "text/gate.hpp"

namespace {

using fuzz::require;

constexpr std::size_t kWindow = 5;
constexpr std::string_view kGood = "https://git.example.com/r.git";

// The program's own action, recording whether it delivered the product.
bool productWritten = false;

outcome::Status action(const cmdline::Context& ctx) {
  outcome::Status status = tokenstamp::runWithOptions(ctx);
  productWritten = !status.has_value();
  return status;
}

// Standard output goes to a file in memory, read back after each run.
int outputFile() {
  static const int fd = [] {
    const int file = ::memfd_create("stdout", MFD_CLOEXEC);
    require(file >= 0 && ::dup2(file, 1) == 1);
    return file;
  }();
  return fd;
}

std::string takeOutput() {
  const int fd = outputFile();
  std::string out;
  std::array<char, 4096> buffer{};
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
    if (got <= 0) {
      break;
    }
    out.append(buffer.data(), static_cast<std::size_t>(got));
    at += got;
  }
  require(::ftruncate(fd, 0) == 0 && ::lseek(1, 0, SEEK_SET) == 0);
  return out;
}

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// A credential that opens the clone URL, or follows text that reads as the start of a scheme,
// must not itself complete "scheme://" or "//": the zone rule takes such an opening for the
// URL's own and shows it. That is the one shape the rule cannot tell apart, so it is left out.
void breakOpening(std::string& credential, bool afterSchemeChars, bool afterSlash) {
  if (afterSlash && credential.starts_with('/')) {
    credential[0] = 'Q';
  }
  if (credential.starts_with("//")) {
    credential[0] = 'Q';
  }
  std::size_t i = 0;
  while (i < credential.size() && isSchemeChar(credential[i])) {
    ++i;
  }
  if ((i > 0 || afterSchemeChars) && credential.substr(i).starts_with("://")) {
    credential[i] = 'Q';
  }
}

struct Planted {
  std::string url;
  std::string credential;
  std::string withoutCredential;  // the clone URL with a NUL byte in place of the credential
};

Planted plant(std::uint8_t shape, std::string credential, const std::string& after) {
  Planted planted;
  const std::size_t half = credential.size() / 2;
  std::string before;
  std::string at = "@";
  switch (shape % 10) {
    case 0:
      before = "https://";
      break;
    case 1:
      before = "https://ci:";
      break;
    case 2:
      before = "//";
      break;
    case 3:
      breakOpening(credential, false, false);
      break;
    case 4:
      before = "https:/";
      breakOpening(credential, false, true);
      break;
    case 5:
      before = " ";
      break;
    case 6:
      before = "https:/";
      breakOpening(credential, false, true);
      credential.insert(half, "//");
      break;
    case 7:
      before = "https://";
      credential.insert(half, "#");
      break;
    case 8:
      before = "glpat-";
      breakOpening(credential, true, false);
      at = ":@";
      break;
    default:
      before = "https://user:";
      at = "%40";
      break;
  }
  planted.url = before + credential + at + after;
  planted.credential = credential;
  planted.withoutCredential = before + '\0' + at + after;
  return planted;
}

// The token spelt somewhere in the text after the credential: as it is, or every byte escaped
// (once or twice) with digits in the case that `placement` picks.
std::string spellToken(std::uint8_t placement, std::string_view token) {
  constexpr std::string_view kUpper = "0123456789ABCDEF";
  constexpr std::string_view kLower = "0123456789abcdef";
  switch (placement % 4) {
    case 1:
      return "/" + std::string(token);
    case 2:
      return "?access_token=" + std::string(token);
    case 3: {
      const std::string_view hex = (placement & 4U) != 0 ? kUpper : kLower;
      std::string spelt = "/";
      for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        spelt += (placement & 8U) != 0 ? "%25" : "%";
        spelt += hex[byte >> 4U];
        spelt += hex[byte & 0xFU];
      }
      return spelt;
    }
    default:
      return {};
  }
}

std::vector<std::string> argumentsFor(std::uint8_t form, const std::string& url) {
  const std::string good(kGood);
  switch (form % 11) {
    case 0:
      return {"--clone-url", url, "--token-env", "T"};
    case 1:
      return {"--clone-url " + url, "--token-env", "T"};
    case 2:
      return {"---clone-url=" + url};
    case 3:
      return {"--=" + url};
    case 4:
      return {"--clone-url", good, "--token-env", "T", "--help=" + url};
    case 5:
      return {"-" + url};
    case 6:
      return {"--clone-url", good, "--" + url};
    case 7:
      return {"--clone-url", good, "--token-env", "T", "help", url};
    case 8:
      return {"--help", url};
    case 9:
      return {"--clone-url", good, "--token-env", "T", "help", "--" + url};
    default:
      return {"--clone-url=" + url, "--token-env=T"};
  }
}

void checkCredential(const Planted& planted, const std::vector<std::string>& args,
                     const std::vector<std::string>& pieces) {
  // Every argument with the credential cut out of it, so that what stands around the credential
  // stays as contiguous as a message may show it.
  std::string elsewhere;
  for (std::string arg : args) {
    if (const std::size_t at = arg.find(planted.url); at != std::string::npos) {
      arg.replace(at, planted.url.size(), planted.withoutCredential);
    }
    elsewhere.append(arg).push_back('\0');
  }
  const std::string_view credential = planted.credential;
  for (std::size_t i = 0; i + kWindow <= credential.size(); ++i) {
    const std::string_view window = credential.substr(i, kWindow);
    if (elsewhere.find(window) != std::string::npos) {
      continue;
    }
    for (const std::string& piece : pieces) {
      require(piece.find(window) == std::string::npos);
    }
  }
}

// Standard output holds nothing of the input but what the message shows: a screen, or the lead
// "Incorrect Usage: " with the message and a screen; or nothing at all.
void checkOutput(std::string_view out, const outcome::Status& status) {
  const cmdline::CommandDef& app = fuzz::completedApplication();
  const std::string screens[] = {cmdline::appHelpScreen(app),
                                 cmdline::commandHelpScreen(app, app.commands.front())};
  if (out.empty()) {
    return;
  }
  for (const std::string& screen : screens) {
    if (out == screen) {
      return;
    }
  }
  require(status.has_value());
  const std::string lead = "Incorrect Usage: " + text::render(status->message) + "\n\n";
  require(out.starts_with(lead));
  const std::string_view screen = out.substr(lead.size());
  require(screen == screens[0] || screen == screens[1]);
}

// Where the clone URL carries the credential as a password ("ci:" or "user:" before it) and nothing
// after it could end the zone later, the zone's password is the credential read with its escapes:
// no piece of an input that holds the clone URL shows that, as written or encoded, however often
// the rest of the clone URL spells it. Empty when the shape is another, or the password is too
// short to be searched for or holds the mask's letter.
std::string plantedPassword(std::uint8_t shape, const Planted& planted, std::string_view after) {
  const bool asPassword = shape % 10 == 1 || shape % 10 == 9;
  if (!asPassword || after.find('@') != std::string_view::npos ||
      after.find("%40") != std::string_view::npos) {
    return {};
  }
  std::string password = fuzz::percentDecoded(planted.credential);
  return password.size() < 4 || password.find('x') != std::string::npos ? std::string() : password;
}

void checkPassword(const text::Message& message, const Planted& planted,
                   std::string_view password) {
  for (text::Part part : message.parts) {
    const text::Input* input = std::get_if<text::Input>(&part.content);
    if (input == nullptr || input->source.find(planted.url) == std::string_view::npos) {
      continue;
    }
    part.form = text::Form::Raw;
    const std::string piece = text::render(text::Message({part}, message.secret));
    require(fuzz::percentDecoded(piece).find(password) == std::string::npos);
  }
}

// An action's message shows the token in none of its pieces of input, as written or encoded.
void checkToken(const text::Message& message, std::string_view token) {
  if (message.secret.empty() || token.size() < 4 || token.find('x') != std::string_view::npos) {
    return;
  }
  fuzz::requireTokenHidden(message, token);
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHead = 3;
  if (size < kHead) {
    return 0;
  }
  std::vector<std::string> fields;
  std::string_view rest(reinterpret_cast<const char*>(data) + kHead, size - kHead);
  while (fields.size() < 2) {
    fields.emplace_back(fuzz::nextField(rest));
  }
  // The mask's own letter is kept out, so that no window is matched by a mask.
  const std::string credential = fuzz::withoutMaskLetter(fields[0]);
  // An environment entry ends at its first NUL byte, and an empty token would end the run.
  const std::string_view tokenField = fuzz::nextField(rest);
  const std::string token = tokenField.empty() ? "Tok3nS3cr3tQz9" : std::string(tokenField);
  const std::string after = fields[1] + spellToken(data[2], token);
  const Planted planted = plant(data[1], credential, after);
  const std::string tokenEntry = "T=" + token;
  const std::array<const char*, 2> environment = {tokenEntry.c_str(), nullptr};
  const std::vector<std::string> args = argumentsFor(data[0], planted.url);

  std::vector<std::string_view> argv = {"tokenstamp"};
  argv.insert(argv.end(), args.begin(), args.end());
  (void)outputFile();
  productWritten = false;
  cmdline::CommandDef app = tokenstamp::appDefinition();
  app.action = action;
  const outcome::Status status = cmdline::runApplication(app, argv, environment.data());
  if (data[0] % 11 == 7 && !planted.url.starts_with('-')) {
    // After the help command a topic that names no command ends with the topic text alone.
    require(status.has_value() && status->ending == outcome::Ending::TopicText);
  }
  const std::string out = takeOutput();
  if (!productWritten) {
    checkOutput(out, status);
  }
  if (status) {
    checkToken(status->message, token);
    if (planted.credential.size() >= kWindow) {
      checkCredential(planted, args, fuzz::shownPieces(status->message));
    }
    if (const std::string password = plantedPassword(data[1], planted, after); !password.empty()) {
      checkPassword(status->message, planted, password);
    }
  }
  return 0;
}
