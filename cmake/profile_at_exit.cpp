// Linked into every program of the coverage build, which wraps _Exit with this. The out-of-memory
// handler and the fatal line's watchdog end the process through _Exit, since there is no way back
// to main from either; that also skips the exit handler that writes the coverage profile, so the
// profile is written here first.
extern "C" {

int __llvm_profile_write_file(void);
[[noreturn]] void __real__Exit(int status);

[[noreturn]] void __wrap__Exit(int status) {
  __llvm_profile_write_file();
  __real__Exit(status);
}
}
