#!/usr/bin/env bash
# The Windows binary under wine and the Linux binary, side by side on the same cases (usage
# errors, parse errors, the help screens, the silent status 1, success): the same bytes on
# standard output, the same standard error after the fatal line's date, the same status.
#
#   side_by_side.sh LINUX_BINARY WINDOWS_BINARY
set -uo pipefail
linux=$1 windows=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
wine=$(command -v wine || command -v wine-stable) || need_tool wine
# Without randomised addresses, as the build's tests run it (the Windows toolchain file says why):
# otherwise wine fails to start now and then.
setarch=$(command -v setarch) || need_tool setarch
scratch_dir

url=https://example.com/r.git
cases=(
  ""
  "--clone-url $url"
  "--token-env GIT_TOKEN"
  "--clone-url $url --token-env GIT_TOKEN"
  "--clone-url $url --token-env GIT_TOKEN extra"
  "--clone-url $url --token-env NO_SUCH_VARIABLE"
  "--clone-url $url --token-env EMPTY"
  "--clone-url not-a-url --token-env NO_SUCH_VARIABLE"
  "--help"
  "-h"
  "-h help"
  "-h x"
  "help"
  "h --clone-url $url"
  "--clone-url $url --token-env GIT_TOKEN help"
  "--clone-url $url --token-env GIT_TOKEN help h"
  "--clone-url $url --token-env GIT_TOKEN help nope"
  "--clone-url $url --token-env GIT_TOKEN help --clone-url x"
  "--nope"
  "-x --help"
  "--clone-url"
  "--clone-url= --token-env GIT_TOKEN"
  "--clone-url ssh://h/r --token-env GIT_TOKEN"
  "--clone-url https://h:x/r --token-env GIT_TOKEN"
  "--clone-url https://[x/r --token-env GIT_TOKEN"
  "--clone-url https:///r --token-env GIT_TOKEN"
  "--clone-url http://u:p@h/%zz --token-env GIT_TOKEN"
  "--clone-url HTTPS://User@Example.com:8443/p?q#f --token-env WITH_EQUALS"
)
environment=(GIT_TOKEN=s3cr3t/t0k+n EMPTY= WITH_EQUALS=a=b==)
# What wine itself needs: its prefix and home, and a UTF-8 locale.
wine_environment=(LC_ALL=C.UTF-8 WINEDEBUG=-all "HOME=$HOME")
[[ -n ${WINEPREFIX:-} ]] && wine_environment+=("WINEPREFIX=$WINEPREFIX")

# run BINARY ARGS...: "STATUS", then standard output, then standard error with its date cut off,
# each as bytes in hexadecimal so that nothing in them is lost or changed on the way.
run() {
  local binary=$1 status
  shift
  if [[ $binary == *.exe ]]; then
    # Without a UTF-8 locale wine would mangle non-ASCII arguments and values on the way in.
    env -i "${environment[@]}" "${wine_environment[@]}" "$setarch" -R "$wine" "$binary" "$@" \
      >"$work/out" 2>"$work/err"
  else
    env -i "${environment[@]}" "$binary" "$@" >"$work/out" 2>"$work/err"
  fi
  status=$?
  # wine's own word about its 32-bit half is no output of the program's.
  sed -i '/wine32 is missing/,/apt-get install wine32/d' "$work/err"
  echo "status $status"
  od -An -tx1 "$work/out"
  sed -E 's|^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} |DATE |' "$work/err" | od -An -tx1
}

compared=0
for line in "${cases[@]}"; do
  read -r -a args <<<"$line"
  expected=$(run "$linux" "${args[@]}")
  got=$(run "$windows" "${args[@]}")
  compared=$((compared + 1))
  [[ $expected == "$got" ]] || fail "tokenstamp $line: Linux and Windows differ"$'\n'"$expected"$'\n'"--"$'\n'"$got"
done
echo "$compared cases compared"
exit "$failed"
