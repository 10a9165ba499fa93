#pragma once

#include "cmdline/app.hpp"
#include "cmdline/flow.hpp"
#include "tokenstamp.hpp"

namespace fixture {

// The application exactly as the program declares it, with the action left to the test.
inline cmdline::AppDef declaredApp(cmdline::Action action = nullptr) {
  cmdline::AppDef app = tokenstamp::appDefinition();
  app.action = action;
  return app;
}

inline cmdline::AppDef completedApp() {
  cmdline::AppDef app = declaredApp();
  cmdline::setUpApplication(app);
  return app;
}

}  // namespace fixture
