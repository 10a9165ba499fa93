#!/usr/bin/env bash
# The installer's --uninstall, by the record an install leaves under its prefix, against a signed
# release served over HTTP: each row installs into a prefix as it was made before (and changes it
# between the two, for some), uninstalls with the same --prefix, and finds exactly what was there
# before the install, no more and no less: the prefix itself when it was there, its own folders
# even when empty, and its own files, also in a folder the install made. The line docs/install.md
# prints uninstalls, for a user, what the page's install put under ~/.local. Without a record, or
# with one that names what lies outside the prefix, it removes nothing. The page's lines that remove
# what the tarball's lines put under /usr/local leave no file there.
#
#   uninstall_test.sh DIST_DIR SOURCE_DIR
set -uo pipefail
dist=$(realpath "$1") source=$(realpath "$2")
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool dash gpgv curl python3 setpriv sha256sum
need_root "installing and uninstalling as another user"
scratch_dir
chmod 0755 "$work"
version=$(sed -n 's/^project(tokenstamp VERSION \([^ )]*\).*/\1/p' "$source/CMakeLists.txt")
keyring=$dist/tokenstamp-archive-keyring.gpg
installer=$source/contrib/install.sh
serve "$dist"

# installer ARGUMENT...: the source tree's installer, by dash with a bare environment.
installer() {
  env -i HOME="$work" PATH=/usr/bin:/bin dash "$installer" "$@"
}
# listing DIR: what DIR holds, one path a line, or `absent`.
listing() {
  if [[ -e $1 ]]; then
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort)
  else
    echo absent
  fi
}

# NAME|BEFORE|BETWEEN|INSTALLS: BEFORE (shell code, in $work, where the prefix is ./NAME, named
# $p) makes the prefix as it was; the release is installed INSTALLS times, BETWEEN run after the
# first install; --uninstall must then leave what BEFORE and BETWEEN made, and nothing else.
while IFS='|' read -r name before between installs; do
  p=$work/${name// /-}
  (cd "$work" && p=$p eval "$before") || fail "$name: the prefix could not be made"
  # What must be left: the prefix made as it was, with BETWEEN's changes in a copy of its own.
  mkdir "$work/expected"
  [[ -e $p ]] && cp -a "$p/." "$work/expected/"
  (cd "$work" && p=$work/expected eval "$between") || fail "$name: the expected prefix could not be made"
  expected=$(listing "$work/expected")
  [[ -e $p ]] || expected=absent
  for ((n = 0; n < installs; n++)); do
    installer --version "$version" --keyring "$keyring" --base-url "$served" --prefix "$p" \
      >"$p.install.log" 2>&1 || fail "$name: the install failed:"$'\n'"$(cat "$p.install.log")"
    ((n > 0)) || (cd "$work" && p=$p eval "$between") || fail "$name: the prefix could not be changed"
  done
  if ! installer --uninstall --prefix "$p" >"$p.log" 2>&1; then
    fail "$name: --uninstall failed:"$'\n'"$(cat "$p.log")"
  fi
  got=$(listing "$p")
  [[ $got == "$expected" ]] ||
    fail "$name: after --uninstall the prefix holds"$'\n'"$got"$'\n'"not"$'\n'"$expected"$'\n'"$(cat "$p.log")"
  rm -rf "$work/expected"
done <<'ROWS'
an empty prefix|mkdir "$p"|:|1
a prefix the install makes|:|:|1
a prefix with its own empty share/man/man1 and a file|mkdir -p "$p/share/man/man1" && echo mine >"$p/notes"|:|1
a prefix installed into twice|mkdir "$p"|:|2
a file of its own in a folder the install made|mkdir "$p"|mkdir -p "$p/share/zsh/site-functions" && echo mine >"$p/share/zsh/site-functions/_mine"|1
ROWS

# The page's install and uninstall, by a user: ~/.local goes as it came.
install_block=$(printed_block "$source/docs/install.md" sh 'sh install.sh --base-url')
uninstall_block=$(printed_block "$source/docs/install.md" sh 'sh install.sh --uninstall')
if [[ -z $install_block || -z $uninstall_block ]]; then
  fail "docs/install.md prints no block that installs or none that uninstalls with install.sh"
else
  reader_with "$work/reader" "$keyring"
  if ! as_reader "${install_block//"$(placeholder)/releases/$version"/$served}" >"$reader.log" 2>&1; then
    fail "the install block of docs/install.md failed:"$'\n'"$(cat "$reader.log")"
  elif [[ ! -x $reader/home/.local/bin/tokenstamp ]]; then
    fail "the install block of docs/install.md installed no program under ~/.local"
  elif ! as_reader "$uninstall_block" >"$reader.log" 2>&1; then
    fail "the uninstall block of docs/install.md failed:"$'\n'"$(cat "$reader.log")"
  elif [[ -n $(listing "$reader/home") ]]; then
    fail "after the uninstall block of docs/install.md, the home holds"$'\n'"$(listing "$reader/home")"
  fi
fi

# refused NAME RECORD MESSAGE: with RECORD (or none, for -) as the record under a prefix holding
# a file of its own, --uninstall must fail, say MESSAGE and remove nothing, nor the file outside.
while IFS='|' read -r name record message; do
  p=$work/${name// /-}
  mkdir -p "$p/share/tokenstamp"
  echo mine >"$p/notes"
  echo outside >"$work/outside"
  [[ $record == - ]] || printf '%b' "$record" >"$p/share/tokenstamp/installed"
  before=$(listing "$p")
  if installer --uninstall --prefix "$p" >"$p.log" 2>&1; then
    fail "$name: --uninstall passed:"$'\n'"$(cat "$p.log")"
  elif ! grep -F -- "$message" "$p.log" | grep -q '^install\.sh: '; then
    fail "$name: --uninstall did not say '$message':"$'\n'"$(cat "$p.log")"
  fi
  [[ $(listing "$p") == "$before" && -f $work/outside ]] ||
    fail "$name: --uninstall removed"$'\n'"$(listing "$p")"
done <<'ROWS'
no record|-|no record of an install under
a record naming a file above the prefix|file notes\nfile ../outside\n|names what is not under the prefix
a record naming an absolute path|file notes\nfile /etc/hostname\n|names what is not under the prefix
ROWS

# A prefix whose name holds a line feed is listed escaped, as the install lists it: no line of
# --uninstall's may pass for one of the installer's or the CI's own.
p=$work/$'lf\n::error::forged'
if ! installer --version "$version" --keyring "$keyring" --base-url "$served" --prefix "$p" \
  >"$work/lf.install.log" 2>&1; then
  fail "a prefix with a line feed: the install failed:"$'\n'"$(cat "$work/lf.install.log")"
elif ! installer --uninstall --prefix "$p" >"$work/lf.log" 2>&1; then
  fail "a prefix with a line feed: --uninstall failed:"$'\n'"$(cat "$work/lf.log")"
elif grep -q '^::' "$work/lf.log" ||
  ! grep -qxF "removing tokenstamp from $work/lf\n::error::forged:" "$work/lf.log"; then
  fail "a prefix with a line feed: --uninstall printed"$'\n'"$(cat "$work/lf.log")"
fi

# The tarball's lines and the lines that remove what they put in place, as root over a /usr/local
# of its own that holds bin/ and share/ as Debian's does: no file is left.
tarball=tokenstamp-$version-linux-$(uname -m).tar.gz
install_block=$(printed_block "$source/docs/install.md" sh "tar -xzf $tarball")
remove_block=$(printed_block "$source/docs/install.md" sh 'prefix=/usr/local')
if [[ -z $install_block || -z $remove_block ]]; then
  fail "docs/install.md prints no lines that install the tarball, or none that remove what they put in place"
else
  mkdir "$work/tarball"
  cp "$dist/$tarball" "$work/tarball/"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  left=$(cd "$work/tarball" && unshare --mount --propagation private sh -c '
    mount -t tmpfs tmpfs /usr/local && mkdir /usr/local/bin /usr/local/share || exit 1
    sh -e -c "$1" || { echo "the install lines failed"; exit 1; }
    [ -x /usr/local/bin/tokenstamp ] || echo "no program after the install lines"
    sh -e -c "$2" || { echo "the removal lines failed"; exit 1; }
    find /usr/local -type f' sh "$install_block" "$remove_block" 2>&1)
  [[ -z $left ]] || fail "the tarball's lines and their removal left"$'\n'"$left"
fi

exit "$failed"
