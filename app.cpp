#include "app.hpp"

#include "tokenstamp.hpp"

namespace tokenstamp {

cmdline::CommandDef appDefinition() {
  cmdline::CommandDef app;
  app.name = "tokenstamp";
  app.options = {
      {.names = {kCloneUrlOption},
       .kind = cmdline::OptionKind::Text,
       .usage = "URL the repository has been cloned from",
       .required = true},
      {.names = {kTokenEnvOption},
       .kind = cmdline::OptionKind::Text,
       .usage = "Environment variable the secret is in",
       .required = true},
  };
  app.action = runWithOptions;
  return app;
}

outcome::Status runWithOptions(const cmdline::Context& ctx) {
  return run(ctx.value(kCloneUrlOption), ctx.value(kTokenEnvOption), ctx.environment);
}

}  // namespace tokenstamp
