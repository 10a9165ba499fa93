#!/usr/bin/env bash
# The Windows build with mingw-w64 (static, hardened), its tables and end-to-end rows run under
# wine, and the Windows binary side by side with the Linux one.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need g++-mingw-w64-x86-64-posix wine wine64 libgtest-dev python3

# A prefix of this run's own, so that nothing an earlier run left in one changes this one. The
# server is kept running from the start (without it each test waits seconds for wine's helpers to
# start again), and the prefix's first start, which sets it up and leaves those helpers running
# with the descriptors they were started with, happens here, away from ctest's pipes, which would
# otherwise stay open until the helpers end.
prefix=$(mktemp -d)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap stop_wine EXIT
# The prefix is set up while the build runs: it mostly waits on wine's own processes.
(wineserver -p && wineboot --init) </dev/null >/dev/null 2>&1 &
wine_ready=$!

cmake --preset windows
cmake --build --preset windows
wait "$wine_ready"
ctest --preset windows

# Side by side with the Linux binary on the same cases: the same bytes out, the same status.
cmake --preset default >/dev/null
cmake --build build/default --target tokenstamp
bash tests/windows/side_by_side.sh build/default/tokenstamp build/windows/tokenstamp.exe
