#!/usr/bin/env bash
# The installer against a signed release served over HTTP, run by dash with a bare environment.
# The published copy (keyring and version written in) installs as root under /usr/local, and the
# source tree's copy, given --version and --keyring, installs for an unprivileged user under
# ~/.local, and so does the block docs/install.md prints; each installed program runs. Every forgery and every missing piece stops it with a
# message saying what, and nothing installed: each row below.
#
#   installer_test.sh DIST_DIR SOURCE_DIR
set -uo pipefail
dist=$1 source=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool dash gpg gpgv curl python3 unshare setpriv sha256sum
dash=$(command -v dash)
need_root "installing under /usr/local in a mount namespace of its own, and as another user"
scratch_dir
stop_also="gpgconf --kill all >/dev/null 2>&1; rm -rf '$work'"
chmod 0755 "$work"

[[ -f $dist/SHA256SUMS.asc && -f $dist/install.sh ]] || {
  echo "FAIL: $dist has no SHA256SUMS.asc or install.sh: the test needs tools/dist --sign"
  exit 1
}
version=$(sed -n 's/^published_version=//p' "$dist/install.sh")
[[ -n $version ]] || fail "the published install.sh names no version"
machine=$(uname -m)
tarball=tokenstamp-$version-linux-$machine.tar.gz

export GNUPGHOME=$work/gnupg
mkdir -m 0700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key 'other <other@tokenstamp.invalid>' \
  ed25519 sign never 2>/dev/null
gpg --batch --export other@tokenstamp.invalid >"$work/other.gpg"
keyring=$dist/tokenstamp-archive-keyring.gpg

# The served release; each row makes its own copy of it.
mkdir "$work/www"
serve "$work/www"
fresh_release() {
  rm -rf "$work/www/release"
  cp -a "$dist" "$work/www/release"
}

# A PATH of only the tools the installer uses, for the rows that take one away or fake one.
bare=$work/bare
mkdir "$bare"
for tool in sh uname id mktemp rm gpgv sha256sum cut awk tar gzip mkdir find sort cp chmod mv \
  base64 cat; do
  ln -s "$(command -v "$tool")" "$bare/$tool"
done

url=https://git.example.com/team/repo.git
want=https://s3cr3t%2Ft0ken@git.example.com/team/repo.git

# As root, with the published copy and no --keyring: the default prefix is /usr/local, here a
# fresh one in a mount namespace of its own, where the installed program also runs.
fresh_release
# shellcheck disable=SC2016 # the inner shell expands its own arguments
got=$(unshare --mount --propagation private sh -c '
  mount -t tmpfs tmpfs /usr/local || exit 1
  env -i PATH=/usr/local/bin:/usr/bin:/bin dash "$1" --base-url "$2" >"$3" 2>&1 || {
    echo "install.sh failed"; exit 1; }
  env -i T=s3cr3t/t0ken /usr/local/bin/tokenstamp --clone-url "$4" --token-env T
  find /usr/local -type f | sort >"$5"' sh "$work/www/release/install.sh" \
  "$served/release" "$work/root.log" "$url" "$work/root.files" 2>&1)
if [[ $got != "$want" ]]; then
  fail "as root, the installed program printed '$got':"$'\n'"$(cat "$work/root.log")"
else
  listed=$(tar -tzf "$dist/$tarball" | sed -n "s|^${tarball%.tar.gz}/\(bin/.*[^/]\)\$|/usr/local/\1|p;s|^${tarball%.tar.gz}/\(share/.*[^/]\)\$|/usr/local/\1|p" | sort)
  [[ $(cat "$work/root.files") == "$listed" ]] ||
    fail "as root, /usr/local holds"$'\n'"$(cat "$work/root.files")"$'\n'"not the tarball's"$'\n'"$listed"
  for file in $listed; do
    grep -qxF "  $file" "$work/root.log" || fail "as root, install.sh did not say it installed $file"
  done
fi

# As a user, with the source tree's copy: under ~/.local.
home=$work/home
mkdir "$home"
chown nobody "$home"
cp "$source/contrib/install.sh" "$work/install.sh"
if ! setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin \
  dash "$work/install.sh" --version "$version" --base-url "$served/release" --keyring "$keyring" \
  >"$work/user.log" 2>&1; then
  fail "as a user, install.sh failed:"$'\n'"$(cat "$work/user.log")"
else
  got=$(env -i T=s3cr3t/t0ken "$home/.local/bin/tokenstamp" --clone-url "$url" --token-env T 2>&1)
  [[ $got == "$want" ]] || fail "as a user, the installed program printed '$got'"
  owner=$(stat -c %U "$home/.local/bin/tokenstamp")
  [[ $owner == nobody ]] || fail "as a user, the program is owned by $owner"
  grep -qF "under $home/.local" "$work/user.log" || fail "as a user, install.sh did not say where"
fi

# The download-verify-run block of docs/install.md as printed, its release folder ours, run by a
# user in a folder holding the keyring.
block=$(printed_block "$source/docs/install.md" sh 'sh install.sh')
if [[ -z $block ]]; then
  fail "docs/install.md prints no block that runs install.sh"
else
  fresh_release
  reader=$work/reader
  mkdir -p "$reader/home" "$reader/folder"
  cp "$keyring" "$reader/folder/"
  chown -R nobody "$reader"
  if ! (cd "$reader/folder" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i HOME="$reader/home" PATH=/usr/bin:/bin \
    sh -e -c "${block//"$(placeholder)/releases/$version"/$served/release}") \
    >"$work/reader.log" 2>&1; then
    fail "the block of docs/install.md failed:"$'\n'"$(cat "$work/reader.log")"
  else
    got=$(env -i T=s3cr3t/t0ken "$reader/home/.local/bin/tokenstamp" --clone-url "$url" \
      --token-env T 2>&1)
    [[ $got == "$want" ]] || fail "after the block of docs/install.md, the program printed '$got'"
  fi
fi

# row NAME CHANGE MESSAGE [ARGUMENT...]: CHANGE (shell code run in a fresh copy of the release)
# is made, then the source tree's copy runs with ARGUMENT... (by default the right version and
# key, with the prefix $work/NAME); it must fail, say MESSAGE and leave the prefix absent.
row() {
  local name=$1 change=$2 message=$3 prefix=$work/$1
  shift 3
  fresh_release
  (cd "$work/www/release" && eval "$change")
  (($#)) || set -- --version "$version" --keyring "$keyring"
  local path=/usr/bin:/bin
  [[ -d $work/path-$name ]] && path=$work/path-$name
  if env -i HOME="$work" PATH="$path" "$dash" "$work/install.sh" --base-url "$served/release" \
    --prefix "$prefix" "$@" >"$work/$name.log" 2>&1; then
    fail "$name: install.sh succeeded:"$'\n'"$(cat "$work/$name.log")"
  elif ! grep -qF -- "$message" "$work/$name.log"; then
    fail "$name: install.sh did not say '$message':"$'\n'"$(cat "$work/$name.log")"
  fi
  [[ ! -e $prefix ]] || fail "$name: install.sh left $prefix"
}

row "changed tarball" "printf x >>$tarball" "does not match its checksum"
row "tarball and checksums forged together" \
  "printf x >>$tarball; sha256sum -- *.tar.gz >SHA256SUMS" "signature of SHA256SUMS does not hold"
row "missing signature" "rm SHA256SUMS.asc" "could not download"
row "another key" ":" "signature of SHA256SUMS does not hold" \
  --version "$version" --keyring "$work/other.gpg"
row "no keyring given to the unpublished copy" ":" "carries no keyring" --version "$version"
row "no version given to the unpublished copy" ":" "give --version" --keyring "$keyring"
row "a version that was not released" ":" "could not download" \
  --version 0.0.1 --keyring "$keyring"
mkdir "$work/path-no downloader"
cp -a "$bare"/. "$work/path-no downloader"
row "no downloader" ":" "neither curl nor wget"
mkdir "$work/path-an unknown machine"
cp -a "$bare"/. "$work/path-an unknown machine"
ln -sf "$(command -v curl)" "$work/path-an unknown machine/curl"
printf '#!/bin/sh\necho sparc64\n' >"$work/uname"
chmod +x "$work/uname"
ln -sf "$work/uname" "$work/path-an unknown machine/uname"
row "an unknown machine" ":" "no build for this machine (sparc64"

exit "$failed"
