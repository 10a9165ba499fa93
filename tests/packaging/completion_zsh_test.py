"""The zsh completion as a user meets it: keys typed into an interactive zsh whose completion
system (compinit) finds _tokenstamp on its fpath.

Usage: completion_zsh_test.py COMPLETION_DIR PROGRAM WORKDIR
"""

import os
import sys

from completion_pty import PROMPT, Shell, Table, help_options

completion_dir, program, workdir = sys.argv[1:4]

CLONE_URL = "--clone-url -- URL the repository has been cloned from"
TOKEN_ENV = "--token-env -- Environment variable the secret is in"
HELP_OPTION = "--help -h -- show help"
HELP_COMMAND = "help h -- Shows a list of commands or help for one command"
URL = "https://builder@git.example.com:8443/team/repo.git?ref=main"

# name, what is typed before the Tab, the line after it, the list of matches it shows
ROWS = [
    ("options with their descriptions", "tokenstamp -", "tokenstamp -", [CLONE_URL, HELP_OPTION, TOKEN_ENV]),
    ("option by prefix", "tokenstamp --to", "tokenstamp --token-env=", []),
    ("help command with its description", "tokenstamp ", "tokenstamp h", [HELP_COMMAND]),
    ("help command by prefix", "tokenstamp he", "tokenstamp help ", []),
    ("option after a URL", "tokenstamp --clone-url %s --tok" % URL, "tokenstamp --clone-url %s --token-env=" % URL, []),
    ("option after an attached URL", "tokenstamp --clone-url=%s --tok" % URL, "tokenstamp --clone-url=%s --token-env=" % URL, []),
    ("nothing for the clone URL", "tokenstamp --clone-url ", "tokenstamp --clone-url ", []),
    ("a value that looks like an option", "tokenstamp --clone-url --t", "tokenstamp --clone-url --t", []),
    ("variables after --token-env", "tokenstamp --token-env TS_COMPLETION_", "tokenstamp --token-env TS_COMPLETION_", ["TS_COMPLETION_ALPHA TS_COMPLETION_BETA"]),
    ("variable after --token-env", "tokenstamp --clone-url %s --token-env TS_COMPLETION_B" % URL, "tokenstamp --clone-url %s --token-env TS_COMPLETION_BETA " % URL, []),
    ("variable case matters", "tokenstamp --token-env ts_c", "tokenstamp --token-env ts_completion_lower ", []),
    ("variables after --token-env=", "tokenstamp --token-env=TS_COMPLETION_", "tokenstamp --token-env=TS_COMPLETION_", ["TS_COMPLETION_ALPHA TS_COMPLETION_BETA"]),
    ("variable after --token-env=", "tokenstamp --clone-url=%s --token-env=TS_COMPLETION_A" % URL, "tokenstamp --clone-url=%s --token-env=TS_COMPLETION_ALPHA " % URL, []),
    ("only exported variables", "tokenstamp --token-env TS_UNEXPORTED", "tokenstamp --token-env TS_UNEXPORTED", []),
    ("help command after both options", "tokenstamp --clone-url %s --token-env X " % URL, "tokenstamp --clone-url %s --token-env X h" % URL, [HELP_COMMAND]),
    ("not two forms of the help option", "tokenstamp --help -", "tokenstamp --help --", [CLONE_URL, TOKEN_ENV]),
    ("help option after the help command", "tokenstamp --clone-url u help -", "tokenstamp --clone-url u help -", [HELP_OPTION]),
    ("topics after the help command", "tokenstamp help ", "tokenstamp help h", [HELP_COMMAND]),
    ("topics after an option of the help command", "tokenstamp h --help he", "tokenstamp h --help help ", []),
    ("nothing after a topic", "tokenstamp help h ", "tokenstamp help h ", []),
    ("no options after another word", "tokenstamp run -", "tokenstamp run -", []),
    ("help command after --", "tokenstamp -- ", "tokenstamp -- h", [HELP_COMMAND]),
    ("nothing after -- and a word", "tokenstamp -- x ", "tokenstamp -- x ", []),
]

dump = os.path.join(workdir, "line")
SETUP = """PS1='%(prompt)s'; HISTFILE=/dev/null
fpath=(%(dir)s $fpath); autoload -Uz compinit; compinit -u -D
ts-dump() { print -rn -- $BUFFER > %(dump)s.part && mv %(dump)s.part %(dump)s; BUFFER=; }
zle -N ts-dump; bindkey '^T' ts-dump
unsetopt LIST_AMBIGUOUS
export TS_COMPLETION_ALPHA=1 TS_COMPLETION_BETA=2 ts_completion_lower=3; TS_UNEXPORTED_NAME=4""" % {
    "prompt": PROMPT,
    "dir": completion_dir,
    "dump": dump,
}
env = {
    "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
    "HOME": workdir,
    "ZDOTDIR": workdir,
    "TERM": "dumb",
    "LC_ALL": "C",
}

table = Table()
# The listed options are those of the help screen, whatever the rows say.
listed = sorted(word for row in (CLONE_URL, TOKEN_ENV, HELP_OPTION) for word in row.split(" -- ")[0].split())
table.check("options of the help screen", "the listed names", listed, sorted(help_options(program)))

shell = Shell(["zsh", "-f", "-i"], env, SETUP, workdir)
for name, typed, line, matches in ROWS:
    got_matches, got_line = shell.complete(typed)
    table.check(name, "the line", got_line, line)
    table.check(name, "the list", got_matches, matches)
shell.close()
table.exit()
