#pragma once

#include "app.hpp"
#include "cmdline/definition.hpp"
#include "cmdline/flow.hpp"

namespace fuzz {

// The program's definition as the run flow completes it before parsing, made once.
inline const cmdline::CommandDef& completedApplication() {
  static const cmdline::CommandDef app = [] {
    cmdline::CommandDef definition = tokenstamp::appDefinition();
    cmdline::setUpApplication(definition);
    return definition;
  }();
  return app;
}

}  // namespace fuzz
