/* The floor a one-shot program can reach: start, write one line, exit. The bench preset compiles
   and links it exactly as the release binary, and the process benchmark times it beside
   tokenstamp. */
#include <unistd.h>

int main(void) {
  static const char line[] =
      "https://ghs_16C7e42F292c6912E7710c838347Ae178B4a@git.example.com/team/repo.git\n";
  return write(1, line, sizeof line - 1) == (ssize_t)(sizeof line - 1) ? 0 : 1;
}
