#!/usr/bin/env bash
# What the installer costs beyond the steps no install can skip, against a loopback server: a
# cold install (three downloads, then the checks and the install into an empty prefix), an
# install --from a folder, and the bare cost of the irreducible steps as a plain script runs them
# (one curl run for the three files, gpgv, sha256sum, tar, one rename), with and without its curl
# run. Prints median wall times, the ratios the goals are set on, and the processes each install
# starts (as strace counts them).
#
#   bench/install.sh [--quick] [path/to/tokenstamp]     (default: build/bench/tokenstamp)
#
# The release is made here, of the source tree's files and the given program, and signed with a
# throwaway key, so that every check the installer makes is made for real. Wall times come from
# hyperfine, in short rounds whose order of commands rotates, as in bench/process.sh.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

rounds=20
runs=10
if [[ "${1:-}" == "--quick" ]]; then
  rounds=2
  runs=3
  shift
fi
tokenstamp=$(executable "${1:-build/bench/tokenstamp}" "tokenstamp binary")
need_tool hyperfine jq gpg gpgv curl python3 sha256sum strace dash

version=0.0.0
top=tokenstamp-$version-linux-$(uname -m)
archive=$top.tar.gz
release=$work/release
mkdir -p "$release" "$work/tree/$top/bin" "$work/tree/$top/share/man/man1" \
  "$work/tree/$top/share/tokenstamp" "$work/tree/$top/share/bash-completion/completions" \
  "$work/tree/$top/share/zsh/site-functions" "$work/tree/$top/share/fish/vendor_completions.d"
cp "$tokenstamp" "$work/tree/$top/bin/tokenstamp"
cp man/tokenstamp.1 "$work/tree/$top/share/man/man1/"
cp contrib/git-with-token.sh "$work/tree/$top/share/tokenstamp/"
cp completion/tokenstamp.bash "$work/tree/$top/share/bash-completion/completions/tokenstamp"
cp completion/_tokenstamp "$work/tree/$top/share/zsh/site-functions/"
cp completion/tokenstamp.fish "$work/tree/$top/share/fish/vendor_completions.d/"
tar -czf "$release/$archive" -C "$work/tree" "$top"

export GNUPGHOME=$work/gnupg
mkdir -m 0700 "$GNUPGHOME"
trap 'gpgconf --kill all >/dev/null 2>&1; kill "${server:-}" 2>/dev/null; rm -rf "$work"' EXIT
gpg --batch --quiet --passphrase '' --quick-generate-key 'bench <bench@tokenstamp.invalid>' \
  ed25519 sign never 2>/dev/null
gpg --batch --export bench@tokenstamp.invalid >"$work/keyring.gpg"
(cd "$release" && sha256sum "$archive" >SHA256SUMS &&
  gpg --batch --quiet --local-user bench@tokenstamp.invalid --armor --detach-sign SHA256SUMS)
cp -a "$release" "$work/folder"

python3 -m http.server --bind 127.0.0.1 --directory "$release" 0 >"$work/server.log" 2>&1 &
server=$!
port=
for ((tries = 0; tries < 100; tries++)); do
  port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$work/server.log")
  [[ -n $port ]] && break
  sleep 0.05
done
[[ -n $port ]] || { echo "the loopback server did not start: $(cat "$work/server.log")" >&2; exit 1; }
served=http://127.0.0.1:$port

# The irreducible steps, as a script with nothing else to do would run them: download (when the
# source is a URL, not a folder of the three files), check, unpack, one rename.
#   bare.sh RUN SOURCE ARCHIVE KEYRING
bare=$work/bare.sh
cat >"$bare" <<'EOF'
#!/bin/sh
set -e
mkdir "$1"
cd "$1"
from=$2
case $2 in
  http://*)
    curl -q -sSf -o "$3" "$2/$3" -o SHA256SUMS "$2/SHA256SUMS" -o SHA256SUMS.asc "$2/SHA256SUMS.asc"
    from=.
    ;;
esac
gpgv --keyring "$4" "$from/SHA256SUMS.asc" "$from/SHA256SUMS" 2>/dev/null
(cd "$from" && sha256sum --quiet -c SHA256SUMS)
tar -xzf "$from/$3"
mv "${3%.tar.gz}" prefix
EOF

run=$work/run
# Every command starts the same way, from an environment of a PATH alone.
installer=(env -i PATH=/usr/bin:/bin dash contrib/install.sh --version "$version"
  --keyring "$work/keyring.gpg" --prefix "$run/prefix")
names=(cold from bare bare-local)
commands=(
  "${installer[*]} --base-url $served"
  "${installer[*]} --from $work/folder"
  "env -i PATH=/usr/bin:/bin sh $bare $run $served $archive $work/keyring.gpg"
  "env -i PATH=/usr/bin:/bin sh $bare $run $work/folder $archive $work/keyring.gpg"
)
# Each must install the program, or its time means nothing.
for i in "${!commands[@]}"; do
  rm -rf "$run"
  # shellcheck disable=SC2086 # the command lines are split into words on purpose
  ${commands[$i]} >"$work/check.log" 2>&1 || { echo "${names[$i]} failed: $(cat "$work/check.log")" >&2; exit 1; }
  got=$(env -i T=t/k "$run/prefix/bin/tokenstamp" --clone-url https://git.example.com/r.git --token-env T)
  [[ $got == https://t%2Fk@git.example.com/r.git ]] || { echo "${names[$i]} installed no working program" >&2; exit 1; }
done

rotated_rounds "$rounds" --warmup 1 --runs "$runs" --prepare "rm -rf $run" -- "${commands[@]}"
# started COMMAND...: the processes COMMAND starts, itself included, and the programs it runs.
started() {
  rm -rf "$run"
  strace -f -qq -e trace=execve,fork,vfork,clone,clone3 -o "$work/strace.log" "$@" >/dev/null 2>&1
  # Each process's lines start with its id; a call another process interrupts ends on a line
  # of its own, "<... execve resumed>) = 0".
  printf '%s %s\n' "$(cut -d' ' -f1 "$work/strace.log" | sort -u | wc -l)" \
    "$(grep 'execve' "$work/strace.log" | grep -c ' = 0$')"
}

declare -A med
for i in "${!names[@]}"; do
  med[${names[$i]}]=$(median "${commands[$i]}" 1e3)
done
echo "runs per command: $((rounds * runs)) in $rounds rotating rounds"
printf '%-11s %12s\n' command "median (ms)"
for name in "${names[@]}"; do
  printf '%-11s %12.1f\n' "$name" "${med[$name]}"
done
echo
printf 'cold install / bare steps:                     %.2f (goal <= 2)\n' \
  "$(jq -n "${med[cold]} / ${med[bare]}")"
printf 'install --from / bare steps without curl:      %.2f (goal <= 1.5)\n' \
  "$(jq -n "${med[from]} / ${med[bare-local]}")"
# shellcheck disable=SC2086
read -r cold_processes cold_programs < <(started ${commands[0]})
# shellcheck disable=SC2086
read -r from_processes from_programs < <(started ${commands[1]})
echo "processes started (programs run): cold install $cold_processes ($cold_programs), --from $from_processes ($from_programs)"
