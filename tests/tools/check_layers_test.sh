#!/usr/bin/env bash
# tools/check-layers over a small tree of two layers: the tree as written passes, and each planted
# fault fails the check with a finding that names it.
#
#   check_layers_test.sh SOURCE_DIR
set -uo pipefail
checker=$1/tools/check-layers
# shellcheck source=tests/needs.sh
source "$1/tests/needs.sh"
# shellcheck source=tests/faults.sh
source "$1/tests/faults.sh"
need_tool git python3
scratch_dir

# The fixture: "top" (a file at the root) may include "low" (a folder), whose module a includes b.
fixture() {
  local tree=$1
  mkdir -p "$tree/tools" "$tree/low" "$tree/tests"
  cat >"$tree/tools/layers" <<'LIST'
# The fixture's list.
top  top  : low
low  low/ :
outside  tests/
systems  linux windows
LIST
  printf '#include "low/a.hpp"\n' >"$tree/top.cpp"
  printf '#pragma once\n' >"$tree/low/a.hpp"
  printf '#include "low/a.hpp"\n#include "low/b.hpp"\n#include <string>\n' >"$tree/low/a.cpp"
  printf '#pragma once\n' >"$tree/low/b.hpp"
  printf '#include "low/b.hpp"\n#include "tests/t.hpp"\n' >"$tree/tests/t.cpp"
  printf '#pragma once\n#include "top.cpp"\n' >"$tree/tests/t.hpp"
  cat >"$tree/doc.md" <<'DOC'
# Layers
<!-- layers:begin -->
| Layer | Holds | May include |
|---|---|---|
| top | `top.cpp` | low |
| low | `low/` | nothing of the program's |

| Header of module `m` | Included by | Today |
|---|---|---|
| `m.hpp` | the files of every layer that may include m's | each module's own |
| `m_internal.hpp` | the files of m alone: what its systems' files provide to its shared file | none |
| `m_linux.hpp` | the files of linux alone, in the layers that may include m's | none |
| `m_windows.hpp` | the files of windows alone, in the layers that may include m's | none |
<!-- layers:end -->
DOC
}

# The fixture's table made again from its list, for a row that adds a header the table names
# (the check reads the files git tracks).
# shellcheck disable=SC2317 # called by the rows' changes, through eval
retable() {
  git init -q && git add -A || return
  { sed '/<!-- layers:begin -->/q' doc.md && "$checker" --table . && echo '<!-- layers:end -->'; } \
    >doc.new && mv doc.new doc.md
}

# row NAME EXPECTED CHANGE...: the fixture after the shell commands CHANGE, run in its directory,
# checks with status 0 when EXPECTED is empty, and otherwise fails with a finding holding EXPECTED.
row() {
  local name=$1 expected=$2 tree
  shift 2
  tree=$(mktemp -d "$work/tree.XXXXXX")
  fixture "$tree"
  (cd "$tree" && eval "$*") || {
    fail "$name: the change did not apply"
    return
  }
  git -C "$tree" init -q && git -C "$tree" add -A
  local out status
  out=$("$checker" "$tree" 2>&1)
  status=$?
  if [[ -z $expected ]]; then
    [[ $status -eq 0 && -z $out ]] || fail "$name: status $status, printed: $out"
  elif [[ $status -eq 0 ]]; then
    fail "$name: passed, but should find \"$expected\""
  elif [[ $out != *"$expected"* ]]; then
    fail "$name: printed \"$out\", not \"$expected\""
  fi
}

row "the tree as written" ""
row "an include into a higher layer" "low/b.hpp: includes top.cpp: low may not include top" \
  "printf '#include \"top.cpp\"\n' >>low/b.hpp"
row "modules of one folder in a circle" \
  "modules that include each other in a circle: low/a, low/b" \
  "printf '#include \"low/a.hpp\"\n' >>low/b.hpp"
row "a file of no layer" "side/c.cpp: belongs to no layer" \
  "mkdir side && : >side/c.cpp"
row "a header of the tests" "low/a.cpp: includes tests/t.hpp, which is outside the program" \
  "printf '#include \"tests/t.hpp\"\n' >>low/a.cpp"
row "a layer that may include one above it" "low may include top, which is not below it" \
  "sed -i 's/^low  low\\/ :/low  low\\/ : top/' tools/layers"
row "an allowed circle that no longer occurs" "circle low/a low/b no longer occurs" \
  "echo 'circle low/a low/b' >>tools/layers"
row "an allowed circle that occurs" "" \
  "echo 'circle low/a low/b' >>tools/layers && printf '#include \"low/a.hpp\"\n' >>low/b.hpp"
row "a table that differs from the list" "doc.md: the layer table differs from tools/layers" \
  "sed -i 's/| top | \`top.cpp\` | low |/| top | \`top.cpp\` | low, more |/' doc.md"
row "no table" "the layer table is in 0 documents" "rm doc.md"
row "a system's file that includes its own system's" "" \
  "printf '#pragma once\n' >low/c_linux.hpp && printf '#include \"low/c_linux.hpp\"\n' >low/d_linux.cpp && retable"
row "a shared file that includes a system's file" \
  "low/a.cpp: includes low/c_linux.hpp, a file of linux, from a shared file" \
  "printf '#pragma once\n' >low/c_linux.hpp && printf '#include \"low/c_linux.hpp\"\n' >>low/a.cpp"
row "one system's file that includes another's" \
  "low/d_windows.cpp: includes low/c_linux.hpp, a file of linux, from a file of windows" \
  "printf '#pragma once\n' >low/c_linux.hpp && printf '#include \"low/c_linux.hpp\"\n' >low/d_windows.cpp"
# A system's files belong to their module: its header for that system declaring what another
# module's file of that system calls, while that module's shared header is included back, is a
# circle.
row "a system's files in a circle with another module" \
  "modules that include each other in a circle: low/a, low/b" \
  "printf '#pragma once\n' >low/a_windows.hpp && printf '#include \"low/b.hpp\"\n' >low/a_windows.cpp && printf '#include \"low/a_windows.hpp\"\n' >low/b_windows.cpp"
row "a module's internal header included by its own files" "" \
  "printf '#pragma once\n' >low/b_internal.hpp && printf '#include \"low/b_internal.hpp\"\n' >low/b.cpp && printf '#include \"low/b_internal.hpp\"\n' >low/b_linux.cpp && retable"
row "an internal header that the table does not name" \
  "doc.md: the layer table differs from tools/layers" \
  "printf '#pragma once\n' >low/b_internal.hpp"
row "a module's internal header included by another module" \
  "low/a.cpp: includes low/b_internal.hpp, which is internal to low/b" \
  "printf '#pragma once\n' >low/b_internal.hpp && printf '#include \"low/b_internal.hpp\"\n' >>low/a.cpp"
row "a module's internal header included from another layer" \
  "top.cpp: includes low/b_internal.hpp, which is internal to low/b" \
  "printf '#pragma once\n' >low/b_internal.hpp && printf '#include \"low/b_internal.hpp\"\n' >>top.cpp"
row "a file that asks which system it is built for" \
  "low/a.cpp: asks which system it is built for" \
  "printf '#if defined(_WIN32)\n#endif\n' >>low/a.cpp"

exit "$failed"
