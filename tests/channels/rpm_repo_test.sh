#!/usr/bin/env bash
# The RPM repository of a signed release, as dnf uses it: served over HTTP, the .repo block exactly
# as docs/install.md prints it (gpgcheck=1, repo_gpgcheck=1; the address put in place of the
# placeholder and the key where gpgkey= names it), `dnf install tokenstamp` into an empty root
# installs the program and it runs there; a repomd.xml changed after signing is refused, and so is
# one signed by a key that the key file holds revoked.
#
#   rpm_repo_test.sh DIST_DIR SOURCE_DIR
set -uo pipefail
dist=$1 source=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool dnf createrepo_c python3 chroot
need_root "installing packages into a root of its own"
chroot=$(command -v chroot)
scratch_dir
stop_also="rm -rf '$work'"

[[ -f $dist/rpm/repodata/repomd.xml.asc ]] || {
  echo "FAIL: $dist/rpm has no repomd.xml.asc: the test needs a release made with tools/dist --sign"
  exit 1
}
block=$(printed_block "$source/docs/install.md" ini repo_gpgcheck)
[[ -n $block ]] || {
  echo "FAIL: docs/install.md prints no .repo block"
  exit 1
}
for setting in gpgcheck=1 repo_gpgcheck=1; do
  grep -qx -- "$setting" <<<"$block" || fail "the .repo block does not say $setting"
done
key=$(sed -n 's|^gpgkey=file://||p' <<<"$block")
[[ $key == /* ]] || fail "the .repo block names no local gpgkey file"

# The served copy of the release: each case changes its own.
cp -a "$dist" "$work/served"
serve "$work/served"

# install NAME: dnf installs tokenstamp into a new empty root, with only the printed repository
# (and its key, or with `keys` set that file of keys, where the block names it); dnf's output goes
# to $work/NAME.log.
install() {
  local root=$work/$1 repos=$work/$1.repos
  mkdir -p "$root$(dirname "$key")" "$repos"
  cp "${keys:-$dist/tokenstamp-archive-keyring.asc}" "$root$key"
  # The root's key path is also the machine's, as dnf reads gpgkey= outside the root.
  printf '%s\n' "${block//"$(placeholder)"/$served}" |
    sed "s|^gpgkey=file://.*|gpgkey=file://$root$key|" >"$repos/tokenstamp.repo"
  dnf --installroot "$root" --setopt=reposdir="$repos" --setopt=cachedir="$work/$1.cache" \
    --setopt=install_weak_deps=False --releasever=/ --forcearch=x86_64 --assumeyes \
    --nodocs install tokenstamp >"$work/$1.log" 2>&1
}

url=https://git.example.com/team/repo.git
if ! install good; then
  fail "dnf install tokenstamp failed:"$'\n'"$(cat "$work/good.log")"
else
  got=$(env -i T='s3cr3t/t0ken' "$chroot" "$work/good" /usr/bin/tokenstamp --clone-url "$url" \
    --token-env T 2>&1)
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/team/repo.git ]] ||
    fail "the program dnf installed printed '$got'"
fi

# The metadata changed after signing: dnf must refuse it and install nothing.
rm -rf "$work/served"
cp -a "$dist" "$work/served"
sed -i 's|<revision>|<revision>1|' "$work/served/rpm/repodata/repomd.xml"
if install changed; then
  fail "dnf installed from a repository whose repomd.xml changed after signing"
elif [[ -e $work/changed/usr/bin/tokenstamp ]]; then
  fail "dnf refused the changed repomd.xml but left /usr/bin/tokenstamp"
elif ! grep -qi -e signature -e gpg "$work/changed.log"; then
  fail "dnf refused the changed repomd.xml, but not for its signature:"$'\n'"$(cat "$work/changed.log")"
fi

# The metadata signed by a key that the key file holds revoked, beside the release's key, which
# signed the packages: dnf must refuse the metadata for that and install nothing.
export GNUPGHOME=$work/gnupg
mkdir -m 0700 "$GNUPGHOME"
revoked_key revoked "$work/revoked.gpg" || fail "the revoked key could not be made"
rm -rf "$work/served"
cp -a "$dist" "$work/served"
rm -f "$work/served/rpm/repodata/repomd.xml.asc"
gpg --batch --quiet --local-user revoked@tokenstamp.invalid --armor --detach-sign \
  -o "$work/served/rpm/repodata/repomd.xml.asc" "$work/served/rpm/repodata/repomd.xml" ||
  fail "the revoked key could not sign repomd.xml"
gpgconf --kill all >/dev/null 2>&1
cat "$dist/tokenstamp-archive-keyring.asc" "$work/revoked.gpg.asc" >"$work/keys.asc"
if keys=$work/keys.asc install revoked; then
  fail "dnf installed from a repository whose repomd.xml a revoked key signed"
elif [[ -e $work/revoked/usr/bin/tokenstamp ]]; then
  fail "dnf refused the repository signed by a revoked key but left /usr/bin/tokenstamp"
elif ! grep -qi -e revoked -e signature -e gpg "$work/revoked.log"; then
  fail "dnf refused the repository signed by a revoked key, but not for its signature:"$'\n'"$(cat "$work/revoked.log")"
fi

exit "$failed"
