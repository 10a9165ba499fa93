#include "cmdline/context.hpp"

#include <cassert>
#include <optional>

#include "cmdline/parser.hpp"

namespace cmdline {
namespace {

const OptionState* findState(const Context& ctx, std::string_view name) {
  const std::optional<NameRef> ref = findOption(ctx.command->options, name);
  if (!ref) {
    return nullptr;
  }
  // Parsing gives every option of the level a state, so a name it declares has one.
  assert(ref->option < ctx.parsed.states.size());
  return &ctx.parsed.states[ref->option];
}

}  // namespace

std::string_view Context::value(std::string_view name) const {
  const OptionState* state = findState(*this, name);
  return state != nullptr ? state->value : std::string_view{};
}

bool Context::flag(std::string_view name) const {
  const OptionState* state = findState(*this, name);
  return state != nullptr && state->on;
}

std::span<const std::string_view> Context::args() const {
  return parsed.positional;
}

}  // namespace cmdline
