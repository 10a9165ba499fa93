"""The bash completion as a user meets it: keys typed into an interactive bash with the
bash-completion package loaded, so that bash splits the line at its own COMP_WORDBREAKS.

Usage: completion_bash_test.py BASH_COMPLETION_SCRIPT COMPLETION_SCRIPT PROGRAM WORKDIR
"""

import os
import sys

from completion_pty import PROMPT, Shell, Table, help_options

bash_completion, script, program, workdir = sys.argv[1:5]

# What bash lists is sorted byte by byte, "--" before "-h".
OPTIONS = sorted(help_options(program))
HELP = ["h", "help"]
URL = "https://builder@git.example.com:8443/team/repo.git?ref=main"

# name, what is typed before the Tab, the line after it, the list of matches it shows
ROWS = [
    ("option names at the start", "tokenstamp -", "tokenstamp -", OPTIONS),
    ("option names by prefix", "tokenstamp --cl", "tokenstamp --clone-url ", []),
    ("one-hyphen prefix", "tokenstamp -h", "tokenstamp -h ", []),
    ("help command at the start", "tokenstamp ", "tokenstamp h", HELP),
    ("help command by prefix", "tokenstamp he", "tokenstamp help ", []),
    ("option names after a plain value", "tokenstamp --clone-url x -", "tokenstamp --clone-url x -", OPTIONS),
    ("option after a URL", "tokenstamp --clone-url %s --tok" % URL, "tokenstamp --clone-url %s --token-env " % URL, []),
    ("option after an attached URL", "tokenstamp --clone-url=%s --tok" % URL, "tokenstamp --clone-url=%s --token-env " % URL, []),
    ("option after a one-hyphen URL", "tokenstamp -clone-url %s --tok" % URL, "tokenstamp -clone-url %s --token-env " % URL, []),
    ("help command after a URL", "tokenstamp --clone-url %s he" % URL, "tokenstamp --clone-url %s help " % URL, []),
    ("nothing for the clone URL", "tokenstamp --clone-url ", "tokenstamp --clone-url ", []),
    ("nothing inside the clone URL", "tokenstamp --clone-url https://h:84", "tokenstamp --clone-url https://h:84", []),
    ("nothing for an attached clone URL", "tokenstamp --clone-url=https://u@h", "tokenstamp --clone-url=https://u@h", []),
    ("a value that looks like an option", "tokenstamp --clone-url --t", "tokenstamp --clone-url --t", []),
    ("variables after --token-env", "tokenstamp --token-env TS_COMPLETION_", "tokenstamp --token-env TS_COMPLETION_", ["TS_COMPLETION_ALPHA", "TS_COMPLETION_BETA"]),
    ("variable case matters", "tokenstamp --token-env ts_completion", "tokenstamp --token-env ts_completion_lower ", []),
    ("one-hyphen -token-env", "tokenstamp -token-env TS_COMPLETION_A", "tokenstamp -token-env TS_COMPLETION_ALPHA ", []),
    ("variable after a URL", "tokenstamp --clone-url %s --token-env TS_COMPLETION_B" % URL, "tokenstamp --clone-url %s --token-env TS_COMPLETION_BETA " % URL, []),
    ("variable after --token-env=", "tokenstamp --token-env=TS_COMPLETION_A", "tokenstamp --token-env=TS_COMPLETION_ALPHA ", []),
    ("variables after --token-env=", "tokenstamp --token-env=TS_COMPLETION_", "tokenstamp --token-env=TS_COMPLETION_", ["TS_COMPLETION_ALPHA", "TS_COMPLETION_BETA"]),
    ("variable after -token-env= and a URL", "tokenstamp --clone-url=%s -token-env=TS_COMPLETION_B" % URL, "tokenstamp --clone-url=%s -token-env=TS_COMPLETION_BETA " % URL, []),
    ("nothing for an attached help value", "tokenstamp --help=t", "tokenstamp --help=t", []),
    ("options after an attached value", "tokenstamp --token-env=X --c", "tokenstamp --token-env=X --clone-url ", []),
    ("help after both options", "tokenstamp --clone-url %s --token-env X " % URL, "tokenstamp --clone-url %s --token-env X h" % URL, HELP),
    ("help option after the help command", "tokenstamp --clone-url u help -", "tokenstamp --clone-url u help -", ["--help", "-h"]),
    ("topics after the help command", "tokenstamp help ", "tokenstamp help h", HELP),
    ("topics after an option of the help command", "tokenstamp h --help he", "tokenstamp h --help help ", []),
    ("nothing after a topic", "tokenstamp help h ", "tokenstamp help h ", []),
    ("nothing after another word", "tokenstamp run ", "tokenstamp run ", []),
    ("no options after another word", "tokenstamp run -", "tokenstamp run -", []),
    ("no options after the lone hyphen", "tokenstamp - -", "tokenstamp - -", []),
    ("help command after --", "tokenstamp -- ", "tokenstamp -- h", HELP),
    ("nothing after -- and a word", "tokenstamp -- x ", "tokenstamp -- x ", []),
    ("a switch takes no value", "tokenstamp --help ", "tokenstamp --help h", HELP),
    ("an attached switch value", "tokenstamp --help=true ", "tokenstamp --help=true h", HELP),
]

# With "=" taken out of the word breaks, bash replaces the whole word, option included.
UNSPLIT_ROWS = [
    ("unsplit --token-env=", "tokenstamp --token-env=TS_COMPLETION_A", "tokenstamp --token-env=TS_COMPLETION_ALPHA ", []),
    ("unsplit variables after --token-env=", "tokenstamp --clone-url=%s --token-env=TS_COMPLETION_" % URL, "tokenstamp --clone-url=%s --token-env=TS_COMPLETION_" % URL, ["--token-env=TS_COMPLETION_ALPHA", "--token-env=TS_COMPLETION_BETA"]),
]

SETUP = r"""
PS1='%(prompt)s'; HISTFILE=/dev/null
bind 'set show-all-if-ambiguous on'; bind 'set completion-display-width 0'
bind 'set completion-query-items 0'; bind 'set page-completions off'; bind 'set bell-style none'
bind 'set enable-bracketed-paste off'
source %(bash_completion)s; source %(script)s
export TS_COMPLETION_ALPHA=1 TS_COMPLETION_BETA=2 ts_completion_lower=3
__dump_line() { printf %%s "$READLINE_LINE" > %(dump)s.part && mv %(dump)s.part %(dump)s; READLINE_LINE=; READLINE_POINT=0; }
bind -x '"\C-t": __dump_line'
__count_words() { COMPREPLY=("words$COMP_CWORD"); }
complete -F __count_words count-words
"""


def session(extra=""):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": workdir,
        "TERM": "dumb",
        "LC_ALL": "C",
        "INPUTRC": "/dev/null",
    }
    setup = SETUP % {"bash_completion": bash_completion, "script": script, "dump": os.path.join(workdir, "line"), "prompt": PROMPT}
    return Shell(["bash", "--norc", "--noprofile", "-i"], env, setup + extra, workdir)


def run(shell, rows, table):
    for name, typed, line, matches in rows:
        got_matches, got_line = shell.complete(typed)
        table.check(name, "the line", got_line, line)
        table.check(name, "the list", got_matches, matches)


table = Table()
shell = session()

# The harness is only worth something if bash cuts the URL as it does for a user: the word count
# that bash itself hands a completion function must exceed the blank-separated words.
_, counted = shell.complete("count-words --clone-url %s " % URL)
table.check("bash splits the URL at its word breaks", "the word count", counted != "count-words --clone-url %s words3 " % URL, True)

run(shell, ROWS, table)
shell.close()

shell = session("COMP_WORDBREAKS=${COMP_WORDBREAKS//=}\n")
run(shell, UNSPLIT_ROWS, table)
shell.close()
table.exit()
