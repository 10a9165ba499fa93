#pragma once

#include "app.hpp"
#include "cmdline/context.hpp"
#include "cmdline/flow.hpp"

namespace fixture {

// The application exactly as the program declares it, with the test's action in place of its own.
inline cmdline::CommandDef declaredApp(cmdline::Action action = nullptr) {
  cmdline::CommandDef app = tokenstamp::appDefinition();
  app.action = action;
  return app;
}

inline cmdline::CommandDef completedApp() {
  cmdline::CommandDef app = declaredApp();
  cmdline::setUpApplication(app);
  return app;
}

}  // namespace fixture
