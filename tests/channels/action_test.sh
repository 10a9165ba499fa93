#!/usr/bin/env bash
# The GitHub action: action.yml passes the action schema's validator (and a copy broken in each
# way below does not), no `run:` splices an input into its script, the version it installs by
# default is the project's, the inputs docs/install.md passes are ones it has, and its shell step,
# run as the runner runs it (the inputs as the variables `env:` sets, the runner's files), installs
# a signed release served over HTTP, puts it on the PATH and names the prefix; without a keyring
# it stops and installs nothing, and so it does for a version that would print lines of its own,
# a base URL with a password (which it never prints), a server that never answers (within the
# timeout input), a signed program that does not run as tokenstamp, a release signed by a revoked
# key, and a base URL with a password and a pattern (which curl would print) or a line feed
# (which would start a command of the runner's). Under a uname and a cygpath that play Git Bash
# on a Windows runner, the step installs the release's zip from paths in Windows' form, checks
# and puts on the PATH its bin/tokenstamp.exe, and gives the runner its paths in Windows' form.
# With a runner's tool cache, a first run downloads and stores the release's files with the
# marker, a second installs from them and asks the server for nothing, and an entry without its
# marker is downloaded again; a cached entry with a changed byte is warned of, removed and made
# anew from a download; a cache that cannot be written is a warning; `cache: false` downloads and leaves the cache as it was; on Windows the cache is
# given in Windows' form and keeps the zip. The block of docs/install.md that fills a tool cache
# ahead of time makes entries the step installs from with no request to the server, and the
# cache step it shows for hosted runners keeps the folder the action writes.
#
#   action_test.sh DIST_DIR SOURCE_DIR NODE_MODULES
set -uo pipefail
dist=$(realpath "$1") source=$(realpath "$2") modules=$(realpath "$3")
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool node python3 dash shellcheck curl gpg gpgv timeout zip unzip
need_file /usr/lib/python3/dist-packages/yaml/__init__.py "Debian's python3-yaml"
need_file "$modules/.bin/action-validator" "the npm test tools (npm ci)"
scratch_dir
stop_also="gpgconf --kill all >/dev/null 2>&1; rm -rf '$work'"
yaml=/usr/bin/python3
action=$source/action.yml

validator() {
  PATH=$modules/.bin:$PATH action-validator "$@"
}
out=$(validator "$action" 2>&1) || fail "action.yml does not validate:"$'\n'"$out"

# broken NAME PYTHON: a copy of action.yml changed by PYTHON (on `action`, the parsed file) must
# not validate.
broken() {
  "$yaml" - "$action" "$work/broken.yml" "$2" <<'EOF'
import sys, yaml
action = yaml.safe_load(open(sys.argv[1]))
exec(sys.argv[3])
yaml.safe_dump(action, open(sys.argv[2], "w"))
EOF
  validator "$work/broken.yml" >/dev/null 2>&1 && fail "$1: the broken copy validates"
}
broken "a step without its shell" 'del action["runs"]["steps"][0]["shell"]'
broken "no way to run" 'del action["runs"]["using"]'
broken "an input with an unknown key" 'action["inputs"]["version"]["type"] = "string"'

# What the tests below read of the action: the step's script, the inputs' defaults, and every
# `run:` that names an input expression.
"$yaml" - "$action" "$work" <<'EOF' || fail "action.yml cannot be read"
import pathlib, sys, yaml
action = yaml.safe_load(open(sys.argv[1]))
work = pathlib.Path(sys.argv[2])
steps = action["runs"]["steps"]
(work / "step.sh").write_text(steps[0]["run"])
(work / "step.shell").write_text(steps[0].get("shell", ""))
(work / "step.env").write_text("".join(f"{k}={v}\n" for k, v in steps[0].get("env", {}).items()))
(work / "inputs").write_text("".join(f"{k}={v.get('default', '')}\n" for k, v in action["inputs"].items()))
(work / "spliced").write_text("".join(s["run"] for s in steps if "${{" in s.get("run", "")))
EOF
[[ ! -s $work/spliced ]] || fail "a run: splices an expression into its script:"$'\n'"$(cat "$work/spliced")"
# Each input reaches the step as a variable.
while IFS='=' read -r input _; do
  grep -qF "\${{ inputs.$input }}" "$work/step.env" || fail "the input $input does not reach the step's env"
done <"$work/inputs"
# A Windows runner has no sh to run a step by, but both kinds of runner have bash.
[[ $(cat "$work/step.shell") == bash ]] || fail "the step runs by '$(cat "$work/step.shell")', not bash"
shellcheck --shell=bash "$work/step.sh" || fail "the step's script has shellcheck findings"

version=$(sed -n 's/^project(tokenstamp VERSION \([^ )]*\).*/\1/p' "$source/CMakeLists.txt")
grep -qx "version=$version" "$work/inputs" ||
  fail "the version input's default is not the project's $version: $(grep '^version=' "$work/inputs")"
documented=$(printed_block "$source/docs/install.md" yaml 'uses: ' |
  awk '/^  with:/ { on = 1; next } on && /^    [a-z-]+:/ { sub(/:.*/, ""); print $1; next } { on = 0 }')
[[ -n $documented ]] || fail "docs/install.md shows the action with no inputs"
for input in $documented; do
  grep -q "^$input=" "$work/inputs" || fail "docs/install.md passes '$input', which the action does not take"
done

# The release, and a copy whose program is not tokenstamp, signed by the other key; beside
# them a server that never answers.
export GNUPGHOME=$work/gnupg
mkdir -m 0700 "$GNUPGHOME"
other_key "$work/other.gpg"
mkdir "$work/www"
cp -a "$dist" "$work/www/genuine"
cp -a "$dist" "$work/www/impostor"
tarball=tokenstamp-$version-linux-$(uname -m).tar.gz
(cd "$work/www/impostor" && repack "$tarball" 'printf "#!/bin/sh\necho ok\n" >bin/tokenstamp') ||
  fail "the release could not be signed again"
# The same two with a Windows zip. Its tokenstamp.exe is this machine's program renamed: the rows
# show that the step takes the zip and checks and runs bin/tokenstamp.exe, not that a Windows
# program runs.
cp -a "$dist" "$work/www/windows"
cp -a "$dist" "$work/www/windows-impostor"
(cd "$work/www/windows" && zipped "$tarball" &&
  cd ../windows-impostor && zipped "$tarball" 'printf "#!/bin/sh\necho ok\n" >bin/tokenstamp.exe') ||
  fail "the release could not be given a zip"
# The release signed by a key that the keyring given to the step revokes.
if ! { revoked_key revoked "$work/revoked.gpg" && cp -a "$dist" "$work/www/revoked" &&
  (cd "$work/www/revoked" && signed_by revoked@tokenstamp.invalid "$tarball" install.sh); }; then
  fail "the release could not be signed by the revoked key"
fi
mingw=$work/mingw
mkdir "$mingw"
fake_windows "$mingw"
unanswering
stop_also+="; kill $silent_pid"
serve "$work/www"
# step NAME KEYRING [VARIABLE=VALUE...]: the step's script run as the runner runs it: by bash, in the
# workspace (where the release's keyring is committed, as .github/tokenstamp-archive-keyring.gpg),
# with the variables the step's env: sets (the inputs, as VARIABLE=VALUE... change them) and the
# runner's own; it is stopped after a minute.
step() {
  local runner=$work/$1
  mkdir -p "$runner/temp" "$runner/workspace/.github"
  cp "$dist/tokenstamp-archive-keyring.gpg" "$runner/workspace/.github/"
  : >"$runner/path" && : >"$runner/output" && : >"$runner/env"
  (cd "$runner/workspace" && timeout 60 env -i PATH=/usr/bin:/bin HOME="$runner" \
    TOKENSTAMP_VERSION="$version" TOKENSTAMP_BASE_URL="$served/genuine" TOKENSTAMP_KEYRING="$2" \
    TOKENSTAMP_TIMEOUT=120 GITHUB_ACTION_PATH="$source" RUNNER_TEMP="$runner/temp" \
    GITHUB_PATH="$runner/path" GITHUB_OUTPUT="$runner/output" GITHUB_ENV="$runner/env" "${@:3}" \
    bash --noprofile --norc -eo pipefail "$work/step.sh" >"$runner/log" 2>&1)
}
# on_windows NAME KEYRING [VARIABLE=VALUE...]: the step as on a Windows runner, with the release
# that has a zip: Git Bash's uname and cygpath first on the PATH, and the runner's folders named
# in Windows' form. The runner's files (GITHUB_PATH...) keep this machine's names, which Git Bash
# writes to in either form.
on_windows() {
  step "$1" "$2" PATH="$mingw:/usr/bin:/bin" TOKENSTAMP_BASE_URL="$served/windows" \
    RUNNER_TEMP="$("$mingw/cygpath" -w "$work/$1/temp")" \
    GITHUB_ACTION_PATH="$("$mingw/cygpath" -w "$source")" "${@:3}"
}

if ! step good .github/tokenstamp-archive-keyring.gpg; then
  fail "the action's step failed:"$'\n'"$(cat "$work/good/log")"
else
  bin=$(cat "$work/good/path")
  got=$(env -i PATH="$bin" T=s3cr3t/t0ken tokenstamp --clone-url https://git.example.com/r.git \
    --token-env T 2>&1)
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/r.git ]] ||
    fail "the program the step put on the PATH ($bin) printed '$got'"
  prefix=$(sed -n 's/^TOKENSTAMP_PREFIX=//p' "$work/good/env")
  [[ -f $prefix/share/tokenstamp/git-with-token.sh && $bin == "$prefix/bin" ]] ||
    fail "the step set TOKENSTAMP_PREFIX to '$prefix', where the recipe is not, or not by $bin"
  grep -qx "prefix=$prefix" "$work/good/output" || fail "the step's output names no prefix"
fi

# On Windows, the keyring input given in Windows' form.
if ! on_windows windows "$("$mingw/cygpath" -w "$work/other.gpg")"; then
  fail "on Windows, the action's step failed:"$'\n'"$(cat "$work/windows/log")"
else
  prefix=$work/windows/temp/tokenstamp
  native=$("$mingw/cygpath" -w "$prefix")
  [[ $(cat "$work/windows/path") == "$native\bin" ]] ||
    fail "on Windows, the step put '$(cat "$work/windows/path")' on the PATH, not $native\bin"
  got=$(env -i T=s3cr3t/t0ken "$prefix/bin/tokenstamp.exe" --clone-url https://git.example.com/r.git \
    --token-env T 2>&1)
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/r.git ]] ||
    fail "on Windows, the installed tokenstamp.exe printed '$got'"
  { grep -qxF "TOKENSTAMP_PREFIX=$native" "$work/windows/env" && grep -qxF "prefix=$native" "$work/windows/output"; } ||
    fail "on Windows, the step named the prefix"$'\n'"$(cat "$work/windows/env" "$work/windows/output")"
fi

# No keyring input, and none committed with the action yet: it stops before installing.
if step none ""; then
  fail "the step installed without a keyring"
elif ! grep -q '^::error::no keyring' "$work/none/log"; then
  fail "without a keyring, the step said:"$'\n'"$(cat "$work/none/log")"
fi
[[ ! -e $work/none/temp/tokenstamp && ! -s $work/none/path ]] ||
  fail "without a keyring, the step left an installation"

# refused NAME MESSAGE KEYRING [VARIABLE=VALUE...]: the step, its inputs changed so, must fail,
# say MESSAGE, put nothing on the PATH, and print no line the runner would read as a command but
# its own error; with `within` set, it must end within that many seconds; with `runner` set, it
# is run by that function in place of step.
refused() {
  local name=$1 message=$2 begun=$SECONDS
  shift 2
  if "${runner:-step}" "$name" "$@"; then
    fail "$name: the step passed:"$'\n'"$(cat "$work/$name/log")"
  elif ! grep -qF -- "$message" "$work/$name/log"; then
    fail "$name: the step did not say '$message':"$'\n'"$(cat "$work/$name/log")"
  fi
  if grep -v '^::error::' "$work/$name/log" | grep -q '^::'; then
    fail "$name: the step printed a command of the runner's:"$'\n'"$(cat "$work/$name/log")"
  fi
  if [[ -n ${within:-} ]] && ((SECONDS - begun > within)); then
    fail "$name: the step took $((SECONDS - begun)) s, more than $within"
  fi
  [[ ! -s $work/$name/path ]] || fail "$name: the step put $(cat "$work/$name/path") on the PATH"
}
keyring=.github/tokenstamp-archive-keyring.gpg
refused "a version with a line feed" 'install.sh: not a version: '"$version"'\n::add-mask::x\n' "$keyring" \
  TOKENSTAMP_VERSION="$version"$'\n::add-mask::x\n::set-output name=prefix::/tmp'
# The step hands its timeout to the installer, which judges it.
refused "a timeout with a line feed" 'install.sh: not a number of seconds from 1 to 999999: 5\n::add-mask::x' \
  "$keyring" TOKENSTAMP_TIMEOUT=$'5\n::add-mask::x'
refused "a password in the base URL" "could not download http://***@127.0.0.1" "$keyring" \
  TOKENSTAMP_BASE_URL="${served/#http:\/\//http://tokenstamp:s3cr3t@}/none"
grep -q s3cr3t "$work/a password in the base URL/log" &&
  fail "a password in the base URL: the step printed it:"$'\n'"$(cat "$work/a password in the base URL/log")"
within=15 refused "a server that never answers" "could not download $silent/$tarball within 5 s" \
  "$keyring" TOKENSTAMP_BASE_URL="$silent" TOKENSTAMP_TIMEOUT=5
# The installer judges the signature and the base URL for the step.
refused "a revoked key" "does not hold for the keyring $work/revoked.gpg: signed by a revoked key: nothing installed" \
  "$work/revoked.gpg" TOKENSTAMP_BASE_URL="$served/revoked"
for bracket in '[' '{'; do
  refused "a password and $bracket in the base URL" "could not download http://***@127.0.0.1" "$keyring" \
    TOKENSTAMP_BASE_URL="${served/#http:\/\//http://tokenstamp:s3cr3t@}/x$bracket"
  grep -q s3cr3t "$work/a password and $bracket in the base URL/log" &&
    fail "a password and $bracket in the base URL: the step printed it:"$'\n'"$(cat "$work/a password and $bracket in the base URL/log")"
done
refused "a line feed in the base URL" "the base URL holds a control character: ${served/#http:\/\//http://***@}/x\n::set-output" \
  "$keyring" TOKENSTAMP_BASE_URL="${served/#http:\/\//http://tokenstamp:s3cr3t@}/x"$'\n::set-output name=prefix::/tmp'
# The installer runs the program it put in place, and takes it away again, for the step too.
refused "a signed program that is not tokenstamp" \
  "the tarball's bin/tokenstamp does not run as tokenstamp on this machine: nothing installed" \
  "$work/other.gpg" TOKENSTAMP_BASE_URL="$served/impostor"
runner=on_windows refused "on Windows, a signed program that is not tokenstamp" \
  "the zip's bin/tokenstamp.exe does not run as tokenstamp on this machine: nothing installed" \
  "$work/other.gpg" TOKENSTAMP_BASE_URL="$served/windows-impostor"

shown_cache=$(printed_block "$source/docs/install.md" yaml 'actions/cache@' | sed -n 's/^    path: //p')
# shellcheck disable=SC2016 # the runner's expression, as the page prints it
[[ $shown_cache == '${{ runner.tool_cache }}/tokenstamp' ]] ||
  fail "docs/install.md caches '$shown_cache' for hosted runners, not the action's folder of the tool cache"

# The runner's tool cache. requests: how many files of the served release the server has been
# asked for so far, by its log.
requests() {
  grep -c '"GET /genuine/' "$served_log"
}
# cached NAME SAID FETCHES [VARIABLE=VALUE...]: the step, with the committed keyring and the
# variables changed so, must pass, say that it installed SAID, put bin/ on the PATH, and have asked
# the server for files (FETCHES some) or for none (FETCHES none).
cached() {
  local name=$1 said=$2 fetches=$3 asked
  shift 3
  asked=$(requests)
  if ! step "$name" "$keyring" "$@"; then
    fail "$name: the step failed:"$'\n'"$(cat "$work/$name/log")"
    return 1
  fi
  grep -q "installed $said" "$work/$name/log" ||
    fail "$name: the step did not say it installed $said:"$'\n'"$(cat "$work/$name/log")"
  [[ -s $work/$name/path ]] || fail "$name: the step put nothing on the PATH"
  if [[ $fetches == none ]]; then
    ((asked == $(requests))) || fail "$name: the server was asked for $(($(requests) - asked)) files"
  else
    ((asked < $(requests))) || fail "$name: the server was asked for nothing"
  fi
}
machine=$(runner_machine)
[[ -n $machine ]] || fail "no runner's name for this machine, $(uname -m): the cache rows need one"
cache=$work/tool-cache
entry=$cache/tokenstamp/$version/$machine
if cached "a cache miss" downloaded some RUNNER_TOOL_CACHE="$cache"; then
  [[ -f $entry.complete ]] || fail "a cache miss: no $entry.complete"
  for file in "$tarball" SHA256SUMS SHA256SUMS.asc; do
    cmp -s "$entry/$file" "$dist/$file" || fail "a cache miss: the cache does not hold the release's $file"
  done
fi
cp -a "$cache" "$work/tampered-cache"
if cached "a cache hit" "from the runner's tool cache" none RUNNER_TOOL_CACHE="$cache"; then
  got=$(env -i PATH="$(cat "$work/a cache hit/path")" T=s3cr3t/t0ken tokenstamp \
    --clone-url https://git.example.com/r.git --token-env T 2>&1)
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/r.git ]] ||
    fail "a cache hit: the program the step put on the PATH printed '$got'"
fi
# An entry whose marker is missing, as one a job ended while it wrote, is no entry: the step
# downloads and writes the marker once the files are whole.
cp -a "$cache" "$work/unmarked-cache"
rm "$work/unmarked-cache/tokenstamp/$version/$machine.complete"
if cached "an entry without its marker" downloaded some RUNNER_TOOL_CACHE="$work/unmarked-cache"; then
  [[ -f $work/unmarked-cache/tokenstamp/$version/$machine.complete ]] ||
    fail "an entry without its marker: the step wrote no marker"
fi
# A byte of the cached tarball changed: the entry is dropped with a warning, the release
# downloaded again and the entry made anew from it.
tampered=$work/tampered-cache/tokenstamp/$version/$machine
printf 'X' | dd of="$tampered/$tarball" bs=1 seek=100 conv=notrunc status=none
if cached "a tampered cache" downloaded some RUNNER_TOOL_CACHE="$work/tampered-cache"; then
  grep -q "^::warning::the release in the runner's tool cache, $tampered, failed its checks.*: install.sh: $tarball does not match its checksum" \
    "$work/a tampered cache/log" ||
    fail "a tampered cache: the step gave no warning:"$'\n'"$(cat "$work/a tampered cache/log")"
  { cmp -s "$tampered/$tarball" "$dist/$tarball" && [[ -f $tampered.complete ]]; } ||
    fail "a tampered cache: the entry was not made anew from the download"
fi
# A tool cache that is a file, not a folder, which even root cannot write into.
: >"$work/cache-file"
if cached "a cache that cannot be written" downloaded some RUNNER_TOOL_CACHE="$work/cache-file"; then
  grep -q "^::warning::the runner's tool cache could not be written" "$work/a cache that cannot be written/log" ||
    fail "a cache that cannot be written: no warning:"$'\n'"$(cat "$work/a cache that cannot be written/log")"
fi
# cache: false downloads though the cache holds the release, and writes nothing to it.
before=$(find "$cache" -printf '%p %s %T@\n' | sort)
if cached "cache input false" downloaded some RUNNER_TOOL_CACHE="$cache" TOKENSTAMP_CACHE=false; then
  [[ $before == "$(find "$cache" -printf '%p %s %T@\n' | sort)" ]] || fail "cache input false: the cache was written"
fi
# A cache filled ahead of time by the block docs/install.md prints, with the published installer:
# the step installs from it and asks the server for nothing.
fill=$(printed_block "$source/docs/install.md" sh 'RUNNER_TOOL_CACHE/tokenstamp')
if [[ -z $fill ]]; then
  fail "docs/install.md prints no block that fills the runner's tool cache"
elif ! (mkdir "$work/filling" && cd "$work/filling" && cp "$dist/install.sh" . &&
  env -i PATH=/usr/bin:/bin HOME="$work/filling" RUNNER_TOOL_CACHE="$work/filled" \
    sh -e -c "${fill//"$(placeholder)/releases/$version"/$served/genuine}") >"$work/fill.log" 2>&1; then
  fail "the block of docs/install.md that fills the tool cache failed:"$'\n'"$(cat "$work/fill.log")"
else
  [[ -f $work/filled/tokenstamp/$version/arm64/tokenstamp-$version-linux-aarch64.tar.gz ]] ||
    fail "the block of docs/install.md that fills the tool cache made no arm64 entry"
  cached "a cache filled ahead of time" "from the runner's tool cache" none RUNNER_TOOL_CACHE="$work/filled"
fi
refused "a cache input that is not a boolean" "::error::the cache input is neither true nor false" \
  "$keyring" TOKENSTAMP_CACHE=yes
# On Windows the tool cache is given in Windows' form, and the zip is what it keeps.
windows_cache=$work/windows-cache
for run in miss hit; do
  name="on Windows, a cache $run"
  if ! on_windows "$name" "$("$mingw/cygpath" -w "$work/other.gpg")" \
    RUNNER_TOOL_CACHE="$("$mingw/cygpath" -w "$windows_cache")"; then
    fail "$name: the step failed:"$'\n'"$(cat "$work/$name/log")"
    continue
  fi
  said=downloaded
  [[ $run == miss ]] || said="from the runner's tool cache"
  grep -q "installed $said" "$work/$name/log" || fail "$name: the step did not say '$said':"$'\n'"$(cat "$work/$name/log")"
  zip=tokenstamp-$version-windows-x86_64.zip
  cmp -s "$windows_cache/tokenstamp/$version/x64/$zip" "$work/www/windows/$zip" ||
    fail "$name: the cache does not hold the release's zip"
done

exit "$failed"
