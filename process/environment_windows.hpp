#pragma once

#include <string>
#include <vector>

namespace process {

// The entries of a Windows environment block (NAME=value strings, each ended by a null, the block
// by an empty one) as UTF-8, in the block's order, empty ones left out. An entry whose value is not
// valid UTF-16 is kept under its name with a value that findVariable reports as unreadable; an
// entry whose name is not valid UTF-16 can match no name given as text, and is left out.
std::vector<std::string> readEnvironmentBlock(const wchar_t* block);

}  // namespace process
