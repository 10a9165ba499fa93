#!/usr/bin/env bash
# The APT repository of a signed release, as a Debian machine uses it: served over HTTP, added to a
# clean bookworm root with the .sources block exactly as docs/install.md prints it (the address
# put in place of the placeholder), `apt-get update && apt-get install tokenstamp` installs the
# program and it runs; the arm64 package installs beside a second architecture and runs under the
# user-mode emulator; and with another key in Signed-By, `apt-get update` refuses the repository,
# as it refuses one signed by a key that Signed-By's keyring holds revoked.
#
#   apt_repo_test.sh DIST_DIR SOURCE_DIR CACHE_DIR
#
# The clean root is made once by mmdebstrap from this machine's own package source and kept in
# CACHE_DIR; the tests then need no network beyond 127.0.0.1.
set -uo pipefail
dist=$1 source=$2 cache=$3
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool mmdebstrap python3 chroot gpg qemu-aarch64-static
need_root "installing packages into a root of its own"
chroot=$(command -v chroot)
scratch_dir
stop_also="rm -rf '$work'"

[[ -f $dist/apt/dists/stable/InRelease ]] || {
  echo "FAIL: $dist/apt has no InRelease: the test needs a release made with tools/dist --sign"
  exit 1
}

base=$cache/bookworm-apt.tar
if [[ ! -f $base ]]; then
  mirror=$(debian_mirror)
  [[ -n $mirror ]] || {
    echo "FAIL: /etc/apt names no package source for bookworm to make the clean root from"
    exit 1
  }
  mkdir -p "$cache"
  mmdebstrap --quiet --variant=apt bookworm "${base%.tar}.partial.tar" "$mirror" || {
    echo "FAIL: mmdebstrap could not make the clean root from $mirror"
    exit 1
  }
  mv "${base%.tar}.partial.tar" "$base"
fi

# The release as it is, and beside it a copy whose Release is signed by a key that the keyring
# given to APT holds revoked.
mkdir "$work/www" "$work/www/revoked"
ln -s "$(realpath "$dist")/apt" "$work/www/apt"
cp -a "$dist/apt" "$work/www/revoked/apt"
serve "$work/www"
sources=$(printed_block "$source/docs/install.md" deb822 Signed-By)
[[ -n $sources ]] || {
  echo "FAIL: docs/install.md prints no deb822 block with Signed-By"
  exit 1
}
listed=$(sed -n 's|^# \(/etc/apt/sources.list.d/[^ ]*\)$|\1|p' <<<"$sources")
keyring=$(sed -n 's/^Signed-By: //p' <<<"$sources")
[[ -n $listed && -n $keyring ]] || fail "the .sources block names no file or no keyring"

# root NAME KEYRING: a fresh copy of the clean root with the block in place, its address ours,
# and KEYRING where the block's Signed-By names it; prints the root's path.
root() {
  local dir=$work/$1
  mkdir "$dir"
  tar -xf "$base" -C "$dir"
  # Only the repository under test: the root's own source is not reachable offline.
  rm -f "$dir/etc/apt/sources.list" "$dir"/etc/apt/sources.list.d/*
  mkdir -p "$dir${keyring%/*}"
  cp "$2" "$dir$keyring"
  printf '%s\n' "${sources//"$(placeholder)"/$served}" >"$dir$listed"
  echo "$dir"
}
in_root() {
  local dir=$1
  shift
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$chroot" "$dir" "$@"
}

url=https://git.example.com/team/repo.git
want=https://s3cr3t%2Ft0ken@git.example.com/team/repo.git
good=$(root good "$dist/tokenstamp-archive-keyring.gpg")
if ! in_root "$good" sh -c 'apt-get update -qq && apt-get install -qq -y tokenstamp' >"$work/apt.log" 2>&1; then
  fail "apt-get update && apt-get install tokenstamp failed:"$'\n'"$(cat "$work/apt.log")"
else
  got=$(in_root "$good" env T='s3cr3t/t0ken' tokenstamp --clone-url "$url" --token-env T 2>&1)
  [[ $got == "$want" ]] || fail "the installed program printed '$got'"
  # shellcheck disable=SC2016 # dpkg-query's field, not the shell's
  installed=$(in_root "$good" dpkg-query -W -f='${Version}' tokenstamp)
  [[ $installed == "$(dpkg-deb -f "$dist"/tokenstamp_*_amd64.deb Version)" ]] ||
    fail "APT installed version '$installed', not the release's"

  # The second architecture, from the same repository.
  if ! in_root "$good" sh -c 'dpkg --add-architecture arm64 && apt-get update -qq &&
      apt-get install -qq -y tokenstamp:arm64' >"$work/apt.log" 2>&1; then
    fail "installing tokenstamp:arm64 failed:"$'\n'"$(cat "$work/apt.log")"
  else
    cp "$(command -v qemu-aarch64-static)" "$good/qemu-aarch64-static"
    got=$(in_root "$good" env T='s3cr3t/t0ken' /qemu-aarch64-static /usr/bin/tokenstamp \
      --clone-url "$url" --token-env T 2>&1)
    [[ $got == "$want" ]] || fail "the installed arm64 program printed '$got'"
  fi
fi

# Another key: APT must refuse the repository, and so install nothing from it.
export GNUPGHOME=$work/gnupg
mkdir -m 0700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key 'other <other@tokenstamp.invalid>' \
  ed25519 sign never 2>/dev/null
gpg --batch --export other@tokenstamp.invalid >"$work/other.gpg"
gpgconf --kill all >/dev/null 2>&1
other=$(root other "$work/other.gpg")
if in_root "$other" apt-get update >"$work/apt.log" 2>&1; then
  fail "apt-get update accepted the repository with another key:"$'\n'"$(cat "$work/apt.log")"
elif ! grep -q -e NO_PUBKEY -e 'is not signed' "$work/apt.log"; then
  fail "apt-get update failed, but not on the signature:"$'\n'"$(cat "$work/apt.log")"
fi

# The same signature by a revoked key: gpgv ends well, and APT must refuse it by what gpgv reports.
revoked_key revoked "$work/revoked.gpg" || fail "the revoked key could not be made"
release=$work/www/revoked/apt/dists/stable
rm -f "$release/InRelease" "$release/Release.gpg"
if ! { gpg --batch --quiet --local-user revoked@tokenstamp.invalid --armor --detach-sign \
  -o "$release/Release.gpg" "$release/Release" &&
  gpg --batch --quiet --local-user revoked@tokenstamp.invalid --clearsign \
    -o "$release/InRelease" "$release/Release"; }; then
  fail "the revoked key could not sign Release"
fi
gpgconf --kill all >/dev/null 2>&1
revoked=$(served=$served/revoked root revoked "$work/revoked.gpg")
if in_root "$revoked" sh -c 'apt-get update && apt-get install -y tokenstamp' >"$work/apt.log" 2>&1; then
  fail "APT installed from a repository signed by a revoked key:"$'\n'"$(cat "$work/apt.log")"
elif ! grep -q REVKEYSIG "$work/apt.log"; then
  fail "APT refused the repository signed by a revoked key, but not on the signature:"$'\n'"$(cat "$work/apt.log")"
elif [[ -e $revoked/usr/bin/tokenstamp ]]; then
  fail "APT refused the repository signed by a revoked key, but installed tokenstamp"
fi

exit "$failed"
