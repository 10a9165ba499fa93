#!/usr/bin/env bash
# The static binary alone in an empty directory used as the root (what a scratch image is) prints
# the URL, and its fatal log line, with no /etc/localtime and no zone database, shows UTC.
#
#   empty_root_test.sh BINARY [EMULATOR]
#
# A binary of another architecture runs through EMULATOR, a static user-mode emulator
# (qemu-ARCH-static), which goes into the root beside it.
set -uo pipefail
binary=$1 emulator=${2:-}
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/env_run.sh
source "${BASH_SOURCE[0]%/*}/../env_run.sh"
need_root "changing the root directory"
need_tool chroot ${emulator:+"$emulator"}
chroot=$(command -v chroot)
scratch_dir
root=$work/root
mkdir "$root"

cp "$binary" "$root/tokenstamp"
# shellcheck disable=SC2034  # env_run reads it by its name
in_root=("$chroot" "$root" /tokenstamp)
if [[ -n $emulator ]]; then
  cp "$(command -v "$emulator")" "$root/emulator"
  # shellcheck disable=SC2034  # env_run reads it by its name
  in_root=("$chroot" "$root" /emulator /tokenstamp)
fi
# Only the binary (and its emulator): no /etc, /usr, /dev or /proc.
[[ $(find "$root" -mindepth 1 | wc -l) == $((${emulator:+1} + 1)) ]] ||
  fail "the root holds more than the binary"

# run NAME=value... -- ARG...: the binary in the empty root with exactly that environment.
run() {
  env_run in_root "$@" >"$work/out" 2>"$work/err"
}

run 'T=s3cr3t/t0ken' -- --clone-url https://git.example.com/team/repo.git --token-env T
status=$?
[[ $status == 0 ]] || fail "the URL run ended with status $status: $(cat "$work/err")"
[[ $(cat "$work/out") == https://s3cr3t%2Ft0ken@git.example.com/team/repo.git ]] ||
  fail "the URL run printed '$(cat "$work/out")'"

# The zone: none named, and one named that the root has no file for; both mean UTC.
for zone in "" "TZ=Europe/Paris" "TZ=:Asia/Tokyo"; do
  before=$(date -u +%s)
  run T=tok ${zone:+"$zone"} -- --clone-url ftp://git.example.com/r --token-env T
  status=$?
  after=$(date -u +%s)
  line=$(cat "$work/err")
  what=${zone:-no TZ}
  [[ $status == 1 ]] || fail "$what: status $status, not 1"
  [[ -z $(cat "$work/out") ]] || fail "$what: wrote '$(cat "$work/out")' on standard output"
  if [[ $line =~ ^([0-9]{4})/([0-9]{2})/([0-9]{2})\ ([0-9]{2}:[0-9]{2}:[0-9]{2})\ URL\ scheme\ is\ not\ http\(s\)$ ]]; then
    stamp=$(date -u -d "${BASH_REMATCH[1]}-${BASH_REMATCH[2]}-${BASH_REMATCH[3]} ${BASH_REMATCH[4]}" +%s)
    ((before <= stamp && stamp <= after)) ||
      fail "$what: the line says $stamp, not UTC between $before and $after: '$line'"
  else
    fail "$what: not the fatal log line: '$line'"
  fi
done

exit "$failed"
