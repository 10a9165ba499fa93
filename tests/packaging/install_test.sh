#!/usr/bin/env bash
# `cmake --install` lays out the program, its man page and its completion under a prefix.
set -uo pipefail
cmake=$1 build=$2 source=$3
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
scratch_dir
root=$work

"$cmake" --install "$build" --prefix "$root" >/dev/null || {
  echo "FAIL: cmake --install exited with status $?"
  exit 1
}

[[ -x $root/bin/tokenstamp ]] || fail "bin/tokenstamp is missing or not executable"
cmp -s "$source/man/tokenstamp.1" "$root/share/man/man1/tokenstamp.1" ||
  fail "share/man/man1/tokenstamp.1 is missing or differs from the source"
cmp -s "$source/completion/tokenstamp.bash" "$root/share/bash-completion/completions/tokenstamp" ||
  fail "share/bash-completion/completions/tokenstamp is missing or differs from the source"

for shell in zsh/site-functions/_tokenstamp fish/vendor_completions.d/tokenstamp.fish; do
  cmp -s "$source/completion/${shell##*/}" "$root/share/$shell" ||
    fail "share/$shell is missing or differs from the source"
done
cmp -s "$source/contrib/git-with-token.sh" "$root/share/tokenstamp/git-with-token.sh" ||
  fail "share/tokenstamp/git-with-token.sh is missing or differs from the source"

unexpected=$(cd "$root" && find . -type f ! -path ./bin/tokenstamp \
  ! -path ./share/man/man1/tokenstamp.1 ! -path ./share/bash-completion/completions/tokenstamp \
  ! -path ./share/zsh/site-functions/_tokenstamp \
  ! -path ./share/fish/vendor_completions.d/tokenstamp.fish \
  ! -path ./share/tokenstamp/git-with-token.sh)
[[ -z $unexpected ]] || fail "unexpected files installed:"$'\n'"$unexpected"

out=$(TS_INSTALL_TOKEN=abc "$root/bin/tokenstamp" --clone-url https://git.example.com/r.git \
  --token-env TS_INSTALL_TOKEN)
[[ $out == https://abc@git.example.com/r.git ]] || fail "installed program printed '$out'"

exit "$failed"
