// Runs a program, standard output on /dev/null, and prints the peak resident memory of the program
// itself in KiB: the high-water mark of its own address space (VmHWM), read as it stops on its way
// out, under ptrace. What a parent learns from wait4 or getrusage would not do: a child's maximum
// counts the copy of the parent it ran as between fork and exec, so a program that touches a few
// pages shows the size of whoever started it.
//
//   tokenstamp_peak_rss PROGRAM [ARG...]
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// VmHWM of `pid` in KiB, or -1 when /proc does not say.
static long highWaterKiB(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "re");
  if (status == NULL) {
    return -1;
  }
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, status) != NULL) {
    if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
      break;
    }
  }
  fclose(status);
  return kib;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tokenstamp_peak_rss PROGRAM [ARG...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 1;
  }
  if (pid == 0) {
    const int sink = open("/dev/null", O_WRONLY);
    if (sink < 0 || dup2(sink, 1) < 0 || ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) {
      _exit(126);
    }
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  // The first stop is the one after exec, in the program's own address space.
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
      ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)) != 0 ||
      ptrace(PTRACE_CONT, pid, NULL, NULL) != 0) {
    fprintf(stderr, "tokenstamp_peak_rss: %s did not start under the tracer\n", argv[1]);
    return 1;
  }
  long peak = -1;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int pass = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = highWaterKiB(pid);
      pass = 0;
    }
    ptrace(PTRACE_CONT, pid, NULL, (void*)(long)pass);
  }
  if (peak < 0) {
    fprintf(stderr, "tokenstamp_peak_rss: no peak read for %s\n", argv[1]);
    return 1;
  }
  printf("%ld\n", peak);
  return 0;
}
