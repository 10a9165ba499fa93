/*
 * Holds the expected help texts as compile-time constants for tests to compare with; blanks count
 * too, such as the one that ends the USAGE line of kApp.
 */
#pragma once

#include <string_view>

namespace screens {

// The two screens of the program, byte for byte.
inline constexpr std::string_view kApp =
    "NAME:\n"
    "   tokenstamp - A new cli application\n"
    "\n"
    "USAGE:\n"
    "   tokenstamp [global options] command [command options] \n"
    "\n"
    "COMMANDS:\n"
    "   help, h  Shows a list of commands or help for one command\n"
    "\n"
    "GLOBAL OPTIONS:\n"
    "   --clone-url value  URL the repository has been cloned from\n"
    "   --token-env value  Environment variable the secret is in\n"
    "   --help, -h         show help\n";

// The description column follows this screen's own longest entry, so "--help, -h" has fewer blanks
// after it than in kApp.
inline constexpr std::string_view kHelpCommand =
    "NAME:\n"
    "   tokenstamp help - Shows a list of commands or help for one command\n"
    "\n"
    "USAGE:\n"
    "   tokenstamp help [command options] [command]\n"
    "\n"
    "OPTIONS:\n"
    "   --help, -h  show help\n";

}  // namespace screens
