#pragma once

#include "cmdline/app.hpp"
#include "cmdline/flow.hpp"

namespace fixture {

// The application exactly as the program declares it, with the action left to the test.
inline cmdline::AppDef declaredApp(cmdline::Action action = nullptr) {
  cmdline::AppDef app;
  app.name = "tokenstamp";
  app.options = {
      {.names = {"clone-url"},
       .kind = cmdline::OptionKind::Text,
       .usage = "URL the repository has been cloned from",
       .required = true},
      {.names = {"token-env"},
       .kind = cmdline::OptionKind::Text,
       .usage = "Environment variable the secret is in",
       .required = true},
  };
  app.action = action;
  return app;
}

inline cmdline::AppDef completedApp() {
  cmdline::AppDef app = declaredApp();
  cmdline::setUpApplication(app);
  return app;
}

}  // namespace fixture
