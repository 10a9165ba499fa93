/*
 * Builds the shorthand invocation and matches fatal lines by shape, so that callers need not know
 * the time of the run.
 */
#include "e2e/run.hpp"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

Outcome runTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Invocation invocation{.argv = {"tokenstamp"}, .env = env};
  invocation.argv.insert(invocation.argv.end(), args.begin(), args.end());
  return runTool(invocation);
}

bool isFatalLine(const std::string& line, const std::string& message) {
  // Each 'd' stands for any digit; other characters must match exactly.
  static constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd ";
  const std::string body = message.ends_with('\n') ? message : message + '\n';
  // Equal lengths keep the indexing below in range and rule out trailing text.
  if (line.size() != kShape.size() + body.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) {
      return false;
    }
  }
  return line.compare(kShape.size(), body.size(), body) == 0;
}

}  // namespace e2e
