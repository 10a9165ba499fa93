#!/usr/bin/env bash
# The built program under valgrind over a representative set of command lines: success, every
# kind of failure, the help screens. Each run must end with its own status and no memory error or
# leak. The program's status 1 is also valgrind's error status, so the log's summary decides.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

# shellcheck source=tests/needs.sh
source tests/needs.sh
# shellcheck source=tests/env_run.sh
source tests/env_run.sh
need valgrind
need_tool valgrind
build="${TOKENSTAMP_BUILD_DIR:-build/default}"  # what the default workflow has just built
cmake --build "$build" --target tokenstamp
bin="$PWD/$build/tokenstamp"
valgrind=$(command -v valgrind)
logs="$build/valgrind"
rm -rf "$logs" && mkdir -p "$logs"

count=0
# valgrind runs the program on one processor: the runs go side by side, one a processor.
slots=$(nproc)
# check STATUS [NAME=value...] -- ARG...   runs with exactly that environment
# A STATUS of the form N/full runs with standard output on /dev/full. (Closing it instead would not
# do: valgrind's own log would take descriptor 1.) Each run leaves a file that says how it went.
check() {
  local expected=$1 sink=/dev/null
  shift
  if [[ $expected == */full ]]; then
    expected=${expected%/full}
    sink=/dev/full
  fi
  count=$((count + 1))
  while (($(jobs -rp | wc -l) >= slots)); do
    wait -n || true
  done
  local log="$logs/run-$count.log" verdict="$logs/run-$count.failed" number=$count
  (
    status=0
    # shellcheck disable=SC2034  # env_run reads it by its name
    wrapper=("$valgrind" --error-exitcode=1 --leak-check=full
      '--errors-for-leak-kinds=definite,indirect' --log-file="$log" "$bin")
    env_run wrapper "$@" >"$sink" 2>/dev/null || status=$?
    if [[ $status == "$expected" ]] && grep -q 'ERROR SUMMARY: 0 errors from 0 contexts' "$log"; then
      : >"$logs/run-$number.passed"
    else
      echo "valgrind run $number (status $status, expected $expected): $*" >"$verdict"
    fi
  ) &
}

url=https://git.example.com/team/repo.git
long_path=$(head -c 100000 /dev/zero | tr '\0' 'p')

# Success, with and without escapes to write.
check 0 T=tok -- --clone-url "$url" --token-env T
check 0 'T=a:b@c/d e%' -- --clone-url 'HTTPS://u:pw@[fe80::1%25en0]:8443/p%20q?x y#f g' --token-env T
check 0 T=tok -- --clone-url "https://h/$long_path" --token-env T ignored positional
check 0 T=tok -- --clone-url=https://h --token-env=T

# Help screens.
check 0 -- -h
check 0 -- --help
check 0 -- -h help
check 0 T=tok -- --clone-url "$url" --token-env T help
check 0 T=tok -- --clone-url "$url" --token-env T h help
check 0/full CLI_TEMPLATE_ERROR_DEBUG=1 -- --help

# Missing options, with the screen the help action picks.
check 1 --
check 1 -- --clone-url "$url"
check 1 -- --token-env T
check 1 -- help
check 1 -- word --clone-url "$url" --token-env T

# Usage errors at both levels.
check 1 -- ---clone-url
check 1 -- --clone-url "$url" --nope
check 1 -- --token-env T --clone-url
check 1 -- --help=maybe
check 1 -- -h --help
check 1 T=tok -- --clone-url "$url" --token-env T help --clone-url x
check 1 T=tok -- --clone-url "$url" --token-env T help -h --help

# Unmatched topics.
check 1 -- -h nope
check 3 T=tok -- --clone-url "$url" --token-env T help nope

# A URL that cannot be written is a failure.
check 1/full T=tok -- --clone-url "$url" --token-env T

# No token.
check 1 -- --clone-url "$url" --token-env T
check 1 T= -- --clone-url "$url" --token-env T
check 1 -- --clone-url 'not a URL' --token-env T

# Every family of parse error, a masked credential, the scheme error, URLs without a host.
check 1 T=tok -- --clone-url "$url"$'\n' --token-env T
check 1 T=tok -- --clone-url :h/r --token-env T
check 1 T=tok -- --clone-url git@h:r.git --token-env T
check 1 T=tok -- --clone-url 'https://[::1/r' --token-env T
check 1 T=tok -- --clone-url https://ci:pw@h:8x/r --token-env T
check 1 T=tok -- --clone-url 'https://h h/r' --token-env T
check 1 T=tok -- --clone-url https://h%41/r --token-env T
check 1 T=tok -- --clone-url 'https://[::1%25%C3]/' --token-env T
check 1 T=tok -- --clone-url https://h/%zz --token-env T
check 1 T=tok -- --clone-url 'https://h/r#%z' --token-env T
check 1 T=tok -- --clone-url 'https://c i@h/r' --token-env T
check 1 T=tok -- --clone-url 'https://ci:pw%zz@h/r' --token-env T
check 1 T=tok -- --clone-url ssh://git@h/r --token-env T
check 1 T=tok -- --clone-url https:///r --token-env T
check 1 T=tok -- --clone-url https:h/r --token-env T

# Zone data that never answers: the watchdog's timer ends the process with the line in UTC.
zone_dir=$(mktemp -d)
trap 'rm -rf "$zone_dir"' EXIT
mkfifo "$zone_dir/zone"
check 1 T=tok "TZ=$zone_dir/zone" -- --clone-url ssh://h/r --token-env T

wait
failures=0
for ((number = 1; number <= count; number++)); do
  [[ -e $logs/run-$number.passed ]] && continue
  # A run whose shell ended before its verdict counts as failed too.
  cat "$logs/run-$number.failed" "$logs/run-$number.log" >&2 ||
    echo "valgrind run $number left no verdict" >&2
  failures=$((failures + 1))
done
echo "valgrind: $count runs, $failures failed"
((failures == 0))
