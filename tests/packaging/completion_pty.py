"""Drives an interactive shell on a pseudo-terminal, as a user at a keyboard would.

The shell reads the keys through its own line editor, so completion runs with the words and the
cursor position that the shell itself computes, and prints its list of matches on the terminal.
The set-up binds Ctrl-T to a command that writes the edited line into a file and clears it: that
file marks the end of one completion and says what the completion left on the line.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time

TIMEOUT_SECONDS = 20
DUMP_KEY = "\x14"  # Ctrl-T
PROMPT = "READY> "
# Wide enough that no typed line scrolls sideways and every match gets a line of its own.
COLUMNS = 400

# Terminal control sequences and bare control bytes that the line editor writes around its text.
_CONTROL = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[=>]|[\x00-\x08\x0b-\x1f\x7f]")


class Shell:
    def __init__(self, argv, env, setup, workdir):
        self.workdir = workdir
        self.dump = os.path.join(workdir, "line")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, COLUMNS, 0, 0))
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        ready = os.path.join(workdir, "ready")
        self._send(setup + "\n: > " + _quote(ready) + "\n")
        self._wait_for(ready)

    def complete(self, typed):
        """Types `typed` and a Tab; returns the lines of the list of matches and the edited line."""
        if os.path.exists(self.dump):
            os.remove(self.dump)
        self._drain()
        self._send(typed + "\t" + DUMP_KEY)
        screen = self._wait_for(self.dump)
        with open(self.dump, encoding="utf-8") as f:
            line = f.read()
        return listed(screen), line

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)

    def _send(self, text):
        os.write(self.fd, text.encode())

    def _read(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return b""
        try:
            return os.read(self.fd, 65536)
        except OSError:
            return b""

    def _drain(self):
        while self._read(0.05):
            pass

    def _wait_for(self, path):
        """What the shell wrote to the terminal until `path` appears (and then all it had left)."""
        out = b""
        deadline = time.monotonic() + TIMEOUT_SECONDS
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise TimeoutError(
                    "the shell never wrote %s; the terminal showed:\n%s" % (path, out.decode(errors="replace"))
                )
            out += self._read(0.05)
        while True:
            more = self._read(0.05)
            if not more:
                break
            out += more
        return out.decode(errors="replace")


def listed(screen):
    """The lines of a list of matches: those between the line typed and the prompt drawn again.

    Runs of blanks are folded into one, since the columns depend on the widest match."""
    rows = [_CONTROL.sub("", row.replace("\r", "")) for row in screen.split("\n")]
    matches = []
    for row in rows[1:]:
        if row.startswith(PROMPT):
            break
        if row.strip():
            matches.append(" ".join(row.split()))
    return matches


def help_options(program):
    """The option names on the program's help screen, in the order it lists them."""
    screen = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    return re.findall(r"(?<![\w-])--?[a-z][a-z-]*", screen)


def _quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


class Table:
    """Collects failures of table rows and reports them together."""

    def __init__(self):
        self.failed = 0

    def check(self, name, what, got, expected):
        if got != expected:
            print("FAIL: %s: %s is %r, expected %r" % (name, what, got, expected))
            self.failed = 1

    def exit(self):
        sys.exit(self.failed)
