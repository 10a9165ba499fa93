#!/usr/bin/env bash
# The installer's two modes for runners without a network. --download-only leaves a release's
# archive, SHA256SUMS and SHA256SUMS.asc, checked, in a folder it makes, for this machine or for a
# platform it is told, and leaves nothing else there, nor anything at all when the download fails
# its checks or is ended; --from then installs from that folder in a network namespace with no
# interface, as a user who cannot write to the folder, and the folder is left as it was. A folder
# whose archive, checksums or signature are not the release's, or that lacks one of them, installs
# nothing, each refusal saying what; so does an archive of the wrong shape that is genuinely
# signed. Options that mean nothing to a mode are usage errors.
#
#   from_test.sh DIST_DIR SOURCE_DIR
set -uo pipefail
dist=$(realpath "$1") source=$(realpath "$2")
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool dash gpg gpgv curl python3 unshare setpriv sha256sum
need_root "installing as another user in a network namespace of its own"
scratch_dir
stop_also="gpgconf --kill all >/dev/null 2>&1; rm -rf '$work'"
chmod 0755 "$work"

version=$(sed -n 's/^published_version=//p' "$dist/install.sh")
[[ -n $version ]] || fail "the published install.sh names no version"
tarball=tokenstamp-$version-linux-$(uname -m).tar.gz
keyring=$dist/tokenstamp-archive-keyring.gpg
export GNUPGHOME=$work/gnupg
mkdir -m 0700 "$GNUPGHOME"
other_key "$work/other.gpg"
cp "$source/contrib/install.sh" "$work/install.sh"
url=https://git.example.com/team/repo.git
want=https://s3cr3t%2Ft0ken@git.example.com/team/repo.git

# The served releases: the genuine one, and one whose tarball has a byte changed.
# flip FILE: FILE with one byte in its middle changed.
flip() {
  python3 -c 'import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(len(f.read()) // 2); at = f.tell(); f.seek(at); b = f.read(1); f.seek(at); f.write(bytes([b[0] ^ 1]))' "$1"
}
mkdir "$work/www"
cp -a "$dist" "$work/www/release"
cp -a "$dist" "$work/www/changed"
flip "$work/www/changed/$tarball"
serve "$work/www"
misbehaving "$dist"
stop_also+="; kill $misbehaving_pid"

# installer ARGUMENT...: the source tree's installer, by dash with a bare environment, as root.
installer() {
  env -i HOME="$work" PATH=/usr/bin:/bin dash "$work/install.sh" "$@"
}
# offline ARGUMENT...: the same as the user nobody, in a network namespace that has no interface
# up, where nothing can be reached.
offline() {
  unshare --net setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i HOME="$work/home" PATH=/usr/bin:/bin dash "$work/install.sh" "$@"
}
mkdir "$work/home" "$work/prefixes"
chown nobody "$work/home" "$work/prefixes"
# The namespace is what the rows say it is: not even the loopback server answers in it.
if unshare --net curl -s -o /dev/null --max-time 5 "$served/release/SHA256SUMS"; then
  fail "the server answers in a network namespace of its own: the rows prove nothing"
fi
# fingerprint DIR: every name under DIR with its mode and owner, and every file's checksum.
fingerprint() {
  (cd "$1" && find . -printf '%p %m %u\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
# runs PREFIX: what the program installed under PREFIX prints for a token.
runs() {
  env -i T=s3cr3t/t0ken "$1/bin/tokenstamp" --clone-url "$url" --token-env T 2>&1
}

# --download-only into a folder that is not there yet, two levels down, then --from it offline.
mirror=$work/mirrors/$version/x86
if ! installer --download-only "$mirror" --version "$version" --keyring "$keyring" \
  --base-url "$served/release" >"$work/download.log" 2>&1; then
  fail "--download-only failed:"$'\n'"$(cat "$work/download.log")"
else
  for name in "$tarball" SHA256SUMS SHA256SUMS.asc; do
    cmp -s "$dist/$name" "$mirror/$name" || fail "--download-only left no copy of the release's $name"
    grep -qxF "  $mirror/$name" "$work/download.log" || fail "--download-only did not say it left $mirror/$name"
  done
  left=$(cd "$mirror" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
  [[ $left == "$(printf '%s\n' "$tarball" SHA256SUMS SHA256SUMS.asc | LC_ALL=C sort)" ]] ||
    fail "--download-only left in $mirror:"$'\n'"$left"
  before=$(fingerprint "$mirror")
  if ! offline --from "$mirror" --version "$version" --keyring "$keyring" \
    --prefix "$work/prefixes/second" >"$work/from.log" 2>&1; then
    fail "--from the folder --download-only filled failed:"$'\n'"$(cat "$work/from.log")"
  else
    got=$(runs "$work/prefixes/second")
    [[ $got == "$want" ]] || fail "--from: the installed program printed '$got'"
  fi
  [[ $(fingerprint "$mirror") == "$before" ]] || fail "--from changed the folder it installed from"
fi

# PLATFORM|ARCHIVE: --download-only --arch PLATFORM leaves the release's ARCHIVE, whatever this
# machine is.
while IFS='|' read -r platform archive; do
  folder=$work/platform-$platform
  if ! installer --download-only "$folder" --arch "$platform" --version "$version" \
    --keyring "$keyring" --base-url "$served/release" >"$folder.log" 2>&1; then
    fail "--arch $platform: --download-only failed:"$'\n'"$(cat "$folder.log")"
  elif ! cmp -s "$dist/$archive" "$folder/$archive"; then
    fail "--arch $platform: no copy of $archive in $folder:"$'\n'"$(ls -A "$folder")"
  fi
done <<EOF
linux-aarch64|tokenstamp-$version-linux-aarch64.tar.gz
linux-riscv64|tokenstamp-$version-linux-riscv64.tar.gz
windows-x86_64|tokenstamp-$version-windows-x86_64.zip
EOF

# NAME|CHANGE|TRUSTED|MESSAGE: CHANGE (shell code) is run in a folder holding the release's
# three files for this machine (and install.sh, for the rows that sign anew); --from that folder,
# offline, trusting the release's keyring or the other key's, must fail, say MESSAGE and leave
# the folder as it was and the prefix absent.
while IFS='|' read -r name change trusted message; do
  folder=$work/folder-${name// /-} prefix=$work/prefixes/${name// /-}
  mkdir "$folder"
  cp "$dist/$tarball" "$dist/SHA256SUMS" "$dist/SHA256SUMS.asc" "$dist/install.sh" "$folder/"
  (cd "$folder" && eval "$change") || fail "$name: the folder could not be made"
  before=$(fingerprint "$folder")
  trust=$keyring
  [[ $trusted == other ]] && trust=$work/other.gpg
  if offline --from "$folder" --version "$version" --keyring "$trust" --prefix "$prefix" \
    >"$folder.log" 2>&1; then
    fail "$name: install.sh succeeded:"$'\n'"$(cat "$folder.log")"
  elif ! grep -qxF "install.sh: ${message//FOLDER/$folder}" "$folder.log"; then
    fail "$name: install.sh did not say '${message//FOLDER/$folder}':"$'\n'"$(cat "$folder.log")"
  fi
  [[ ! -e $prefix ]] || fail "$name: install.sh left $prefix"
  [[ $(fingerprint "$folder") == "$before" ]] || fail "$name: install.sh changed $folder"
done <<EOF
a changed byte in the tarball|flip $tarball|release|$tarball does not match its checksum in the signed SHA256SUMS: nothing installed
another build's SHA256SUMS|mkdir o && cp $tarball install.sh o/ && (cd o && repack $tarball 'echo >>bin/tokenstamp') && mv o/SHA256SUMS o/SHA256SUMS.asc . && rm -r o|other|$tarball does not match its checksum in the signed SHA256SUMS: nothing installed
another version's SHA256SUMS|mkdir o && cp $tarball o/${tarball/$version/9.9.9} && (cd o && signed_again *.tar.gz) && mv o/SHA256SUMS o/SHA256SUMS.asc . && rm -r o|other|the signed SHA256SUMS lists no $tarball: nothing installed
another release's signature|mkdir o && cp $tarball o/ && (cd o && signed_again $tarball) && mv o/SHA256SUMS.asc . && rm -r o|other|the signature of SHA256SUMS does not hold for the keyring $work/other.gpg: the signature does not match: nothing installed
a signature by a key not trusted|:|other|the signature of SHA256SUMS does not hold for the keyring $work/other.gpg: signed by a key that is not in the keyring: nothing installed
a genuinely signed tarball without bin|repack $tarball 'mv bin libexec'|other|$tarball holds no folder ${tarball%.tar.gz}/bin: nothing installed
no tarball|rm $tarball|release|FOLDER holds no $tarball: nothing installed
no SHA256SUMS|rm SHA256SUMS|release|FOLDER holds no SHA256SUMS: nothing installed
no SHA256SUMS.asc|rm SHA256SUMS.asc|release|FOLDER holds no SHA256SUMS.asc: nothing installed
a folder in the tarball's place|rm $tarball && mkdir $tarball|release|FOLDER holds no $tarball: nothing installed
EOF

# A folder whose name holds a line feed is named escaped, on one line.
folder=$work/$'line\nfeed'
mkdir "$folder"
if offline --from "$folder" --version "$version" --keyring "$keyring" --prefix "$work/prefixes/lf" \
  >"$work/lf.log" 2>&1; then
  fail "a folder with a line feed: install.sh succeeded"
elif ! grep -qxF "install.sh: $work/line\\nfeed holds no $tarball: nothing installed" "$work/lf.log"; then
  fail "a folder with a line feed: install.sh did not name it escaped:"$'\n'"$(cat "$work/lf.log")"
fi

# NAME|BASE|TRUSTED|MESSAGE: --download-only from BASE (a folder of the served releases) into a
# folder holding an earlier good download must fail, say MESSAGE and leave that folder as it was.
while IFS='|' read -r name base trusted message; do
  folder=$work/kept-${name// /-}
  mkdir "$folder"
  cp "$dist/$tarball" "$dist/SHA256SUMS" "$dist/SHA256SUMS.asc" "$folder/"
  before=$(fingerprint "$folder")
  trust=$keyring
  [[ $trusted == other ]] && trust=$work/other.gpg
  if installer --download-only "$folder" --version "$version" --keyring "$trust" \
    --base-url "$served/$base" >"$folder.log" 2>&1; then
    fail "--download-only, $name: install.sh succeeded:"$'\n'"$(cat "$folder.log")"
  elif ! grep -F -- "$message" "$folder.log" | grep -q '^install\.sh: '; then
    fail "--download-only, $name: install.sh did not say '$message':"$'\n'"$(cat "$folder.log")"
  fi
  [[ $(fingerprint "$folder") == "$before" ]] || fail "--download-only, $name: install.sh changed $folder"
done <<EOF
a changed tarball|changed|release|$tarball does not match its checksum in the signed SHA256SUMS
a signature by a key not trusted|release|other|signed by a key that is not in the keyring
a version that was not released|none|release|could not download $served/none/$tarball
EOF

# Ended mid-download, --download-only leaves in its folder what was there, and nothing else:
# the tarball trickles in a byte a second.
folder=$work/ended
mkdir "$folder"
env -i HOME="$work" PATH=/usr/bin:/bin dash "$work/install.sh" --download-only "$folder" \
  --version "$version" --keyring "$keyring" --base-url "$misbehaving/trickle" >"$work/ended.log" 2>&1 &
pid=$!
for ((tries = 0; tries < 100; tries++)); do
  [[ -n $(find "$folder" -type f -size +0c) ]] && break
  sleep 0.05
done
[[ -n $(find "$folder" -type f -size +0c) ]] || fail "ended: the download never began:"$'\n'"$(cat "$work/ended.log")"
kill -TERM "$pid"
wait "$pid" && fail "ended: install.sh succeeded"
left=$(find "$folder" -mindepth 1)
[[ -z $left ]] || fail "ended: install.sh left in $folder:"$'\n'"$left"

# The two blocks of docs/install.md as printed, with the published copy, which carries the
# keyring: the first fills a mirror from our server, the second installs from it offline.
fill=$(printed_block "$source/docs/install.md" sh '--download-only')
take=$(printed_block "$source/docs/install.md" sh '--from')
if [[ -z $fill || -z $take ]]; then
  fail "docs/install.md prints no block that runs --download-only, or none that runs --from"
else
  reader_with "$work/reader" "$dist/install.sh"
  if ! as_reader "${fill//"$(placeholder)/releases/$version"/$served/release}" >"$work/fill.log" 2>&1; then
    fail "the --download-only block of docs/install.md failed:"$'\n'"$(cat "$work/fill.log")"
  elif ! as_reader "$take" unshare --net >"$work/take.log" 2>&1; then
    fail "the --from block of docs/install.md failed:"$'\n'"$(cat "$work/take.log")"
  else
    got=$(runs "$reader/home/.local")
    [[ $got == "$want" ]] || fail "after the blocks of docs/install.md, the program printed '$got'"
  fi
fi

# NAME|ARGUMENTS|MESSAGE: usage errors, status 2, and what they say.
while IFS='|' read -r name arguments message; do
  status=0
  # shellcheck disable=SC2086 # the arguments are words of the table
  installer $arguments --version "$version" --keyring "$keyring" >"$work/usage.log" 2>&1 || status=$?
  ((status == 2)) || fail "$name: install.sh ended with $status, not 2:"$'\n'"$(cat "$work/usage.log")"
  grep -qxF "install.sh: $message" "$work/usage.log" ||
    fail "$name: install.sh did not say '$message':"$'\n'"$(cat "$work/usage.log")"
done <<EOF
--from with --base-url|--from $work/folder-no-tarball --base-url $served/release|--from installs from its folder and downloads nothing: --base-url has no place beside it
--from with --download-only|--from $work/a --download-only $work/b|--from and --download-only are two modes: give one
--arch with an install|--arch linux-aarch64 --prefix $work/prefixes/arch|--arch names what --download-only downloads: an install takes this machine's
--download-only with --prefix|--download-only $work/b --prefix $work/prefixes/b|--download-only installs nothing: --prefix has no place beside it
EOF
if installer --download-only "$work/sparc" --arch linux-sparc64 --version "$version" \
  --keyring "$keyring" --base-url "$served/release" >"$work/sparc.log" 2>&1; then
  fail "an unknown platform: install.sh succeeded"
elif ! grep -qF "install.sh: not a platform tokenstamp is built for: linux-sparc64 (" "$work/sparc.log"; then
  fail "an unknown platform: install.sh did not say so:"$'\n'"$(cat "$work/sparc.log")"
fi
[[ ! -e $work/b && ! -e $work/sparc ]] || fail "a refused --download-only made its folder"

exit "$failed"
