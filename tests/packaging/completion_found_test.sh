#!/usr/bin/env bash
# After `cmake --install`, each shell started with its default configuration in a clean
# environment finds the completion by itself: zsh after an install to /usr/local (made in a private
# mount namespace over an empty /usr/local, so the machine's own stays untouched), fish after an
# install to $HOME/.local.
#
#   completion_found_test.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1 build=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool zsh fish unshare
scratch_dir

# zsh: the completion system, set up as a user's .zshrc does (compinit), binds tokenstamp to
# _tokenstamp only when the file is on zsh's built-in function path.
# shellcheck disable=SC2016 # zsh expands these
zsh_script='autoload -Uz compinit && compinit -u -d "$HOME/.zcompdump" && print -r -- "${_comps[tokenstamp]:-none}"'
private=$work/usr-local
mkdir -p "$private"
if ! unshare --mount --propagation private true 2>/dev/null; then
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: no private mount namespace here (unshare), and CI runs every test"
    exit 1
  fi
  echo "SKIP: unshare cannot make a private mount namespace here (it needs root)"
  exit 77
fi
mkdir -p "$work/zsh-home"
# shellcheck disable=SC2016 # expanded by the inner bash
got=$(unshare --mount --propagation private bash -c '
  mount --bind "$1" /usr/local || exit 1
  "$2" --install "$3" --prefix /usr/local >/dev/null || exit 1
  env -i HOME="$4" PATH=/usr/bin:/bin LC_ALL=C zsh -c "$5"
' bash "$private" "$cmake" "$build" "$work/zsh-home" "$zsh_script" 2>&1)
[[ $got == _tokenstamp ]] || fail "zsh after an install to /usr/local: the completion is '$got'"
[[ -f $private/share/zsh/site-functions/_tokenstamp ]] ||
  fail "the install to /usr/local did not go to the private directory"

# fish: asked what it completes for an option prefix of a command on the PATH, it loads the
# completion file by the command's name from its own search path.
home=$work/fish-home
"$cmake" --install "$build" --prefix "$home/.local" >/dev/null ||
  fail "cmake --install to \$HOME/.local exited with status $?"
got=$(env -i HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" LC_ALL=C \
  fish -c 'complete -C "tokenstamp --tok"' 2>&1)
[[ $got == $'--token-env\tEnvironment variable the secret is in' ]] ||
  fail "fish after an install to \$HOME/.local offers '$got'"

exit "$failed"
