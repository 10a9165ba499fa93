#pragma once

#include "process/start.hpp"

namespace process {

// The arguments (`argc` of them at `argv`, as wmain receives them) and the environment of this
// process, converted from UTF-16. The texts live as long as the process, and a later call leaves
// an earlier one's as they were. An argument that is not valid UTF-16 makes the start's fault,
// naming the first such argument by its place (from 1 after the program name); a program name
// that is not, or none at all, is read as an empty one.
Start readStart(int argc, const wchar_t* const* argv);

}  // namespace process
