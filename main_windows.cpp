#include "main.hpp"
#include "process/start_windows.hpp"

// The entry that hands over the arguments as the system keeps them, UTF-16 (built with -municode):
// the narrow ones would come through the console's code page, which cannot hold every character.
int wmain(int argc, wchar_t** argv) {
  return tokenstamp::enter([&] { return process::readStart(argc, argv); });
}
