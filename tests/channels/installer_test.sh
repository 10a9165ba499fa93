#!/usr/bin/env bash
# The installer against a signed release served over HTTP, run by dash with a bare environment.
# The published copy (keyring and version written in) installs as root under /usr/local, and the
# source tree's copy, given --version and --keyring, installs for an unprivileged user under
# ~/.local, and so does the block docs/install.md prints; each installed program runs. Every
# forgery and every missing piece stops it with a message saying what, and nothing installed: each
# row below; so do the arguments that would steer it elsewhere, a server that never answers, and a
# signed tarball that holds links or names it cannot copy. A signed name with a blank installs,
# and a prefix that cannot take the whole install is left as it was. Under a uname that names
# Windows as Git Bash does, it installs the release's zip, checked and refused as the tarball is,
# and replaces a tokenstamp.exe that runs as Windows allows, by renaming it away first.
# A signature is judged by gpgv's status lines: a revoked key's, one made after its key or subkey
# expired, and every other kind gpgv refuses, each by name, while one made before the key expired
# holds. Each download is bounded in size as in time, with curl and with GNU wget, whose redirects
# the installer follows itself; neither reads a configuration file, and busybox's wget is refused
# by name. Faked mv and cp end the installer at each rename and copy, with a signal or a full
# disk, and the prefix must be left as it was found; after SIGKILL a second run mends it.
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
need_tool dash gpg gpgv curl wget busybox python3 unshare setpriv sha256sum timeout pgrep zip unzip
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
other_key "$work/other.gpg"
keyring=$dist/tokenstamp-archive-keyring.gpg

# The served release; each row makes its own copy of it. Beside it, a server that never answers.
unanswering
stop_also+="; kill $silent_pid"
# Beside them, a server of redirects and of an endless signature, for the copy of the release.
tricks "$work/www/release"
stop_also+="; kill $tricks_pid; rm -f '$tricks_log'"
mkdir "$work/www"
serve "$work/www"
# fresh_release [FROM]: the served release becomes a copy of FROM (by default the one tested).
fresh_release() {
  rm -rf "$work/www/release"
  cp -a "${1:-$dist}" "$work/www/release"
}

# A PATH of only the tools the installer uses, for the rows that take one away or fake one.
bare=$work/bare
mkdir "$bare"
for tool in sh uname id mktemp rm gpgv sha256sum cut awk tar gzip mkdir sort cp chmod mv \
  base64 cat sleep wc rmdir; do
  ln -s "$(command -v "$tool")" "$bare/$tool"
done

url=https://git.example.com/team/repo.git
want=https://s3cr3t%2Ft0ken@git.example.com/team/repo.git

# Windows under Git Bash, as far as this machine can play it: a uname that names it, an unzip
# that makes each symbolic link it unpacks a copy of what the link names, as MSYS2's runtime does
# by default, and the release with a zip made of the tarball's files, signed by the other key.
# The zip's tokenstamp.exe is this machine's program renamed: the rows show what the installer
# does with a zip, not that a Windows program runs.
mingw=$work/mingw
mkdir "$mingw" "$work/msys"
fake_windows "$mingw"
cat >"$work/msys/unzip" <<'EOF'
#!/bin/sh
/usr/bin/unzip "$@" || exit
dir='' next=''
for arg; do
  [ -z "$next" ] || dir=$arg
  next=''
  [ "$arg" != -d ] || next=d
done
[ -n "$dir" ] || exit 0
find "$dir" -type l | while IFS= read -r link; do
  [ -e "$link" ] || continue
  named=$(readlink -f "$link") && rm "$link" && cp -R "$named" "$link"
done
EOF
chmod +x "$work/msys/unzip"
zip=tokenstamp-$version-windows-x86_64.zip
cp -a "$dist" "$work/windows"
(cd "$work/windows" && zipped "$tarball") || fail "the release could not be given a zip"
other=(--version "$version" --keyring "$work/other.gpg")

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
  # The tarball's files, and the record of the install that --uninstall reads.
  [[ $(cat "$work/root.files") == "$(sort <<<"$listed"$'\n'/usr/local/share/tokenstamp/installed)" ]] ||
    fail "as root, /usr/local holds"$'\n'"$(cat "$work/root.files")"$'\n'"not the tarball's and the record"$'\n'"$listed"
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

# The zip, as a user would under Git Bash: bin/tokenstamp.exe and every file under share/.
fresh_release "$work/windows"
if ! env -i HOME="$work" PATH="$mingw:$work/msys:/usr/bin:/bin" "$dash" "$work/install.sh" \
  --base-url "$served/release" --prefix "$work/zip" "${other[@]}" >"$work/zip.log" 2>&1; then
  fail "the zip: install.sh failed:"$'\n'"$(cat "$work/zip.log")"
else
  got=$(env -i T=s3cr3t/t0ken "$work/zip/bin/tokenstamp.exe" --clone-url "$url" --token-env T 2>&1)
  [[ $got == "$want" ]] || fail "the zip: the installed tokenstamp.exe printed '$got'"
  listed=$(unzip -Z1 "$work/windows/$zip" | sed -n -E "s#^${zip%.zip}/((bin|share)/.*[^/])\$#\1#p" | sort)
  [[ $(cd "$work/zip" && find . -type f | sed 's|^\./||' | sort) == "$(sort <<<"$listed"$'\n'share/tokenstamp/installed)" ]] ||
    fail "the zip: the prefix holds"$'\n'"$(cd "$work/zip" && find . | sort)"$'\n'"not the zip's and the record"$'\n'"$listed"
  grep -qxF "installed tokenstamp $version (Windows, x86_64) under $work/zip:" "$work/zip.log" ||
    fail "the zip: install.sh did not say what it installed:"$'\n'"$(cat "$work/zip.log")"
fi

# The download-verify-run block of docs/install.md as printed, its release folder ours, run by a
# user in a folder holding the keyring.
block=$(printed_block "$source/docs/install.md" sh 'sh install.sh')
if [[ -z $block ]]; then
  fail "docs/install.md prints no block that runs install.sh"
else
  fresh_release
  reader_with "$work/reader" "$keyring"
  if ! as_reader "${block//"$(placeholder)/releases/$version"/$served/release}" >"$work/reader.log" 2>&1; then
    fail "the block of docs/install.md failed:"$'\n'"$(cat "$work/reader.log")"
  else
    got=$(env -i T=s3cr3t/t0ken "$reader/home/.local/bin/tokenstamp" --clone-url "$url" \
      --token-env T 2>&1)
    [[ $got == "$want" ]] || fail "after the block of docs/install.md, the program printed '$got'"
  fi
fi

# row NAME CHANGE MESSAGE [ARGUMENT...]: CHANGE (shell code run in a fresh copy of the release)
# is made, then the source tree's copy runs with ARGUMENT... (by default the right version and
# key, with the prefix $work/NAME); it must fail, say MESSAGE on a line of its own and leave the
# prefix absent. With `unsaid` set, no line of what it printed may match that extended regular
# expression; with `within` set, it must end within that many seconds; `tmpdir` is its TMPDIR;
# `shell` runs it in place of dash.
# With `system=windows`, it runs as under Git Bash, on the release with a zip (by default trusting
# the other key), its PATH led by the fake uname; `also` (an array) adds VARIABLE=VALUE words to
# its environment.
also=()
row() {
  local name=$1 change=$2 message=$3 prefix=$work/$1 begun=$SECONDS from=$dist path=/usr/bin:/bin
  shift 3
  [[ ${system:-} == windows ]] && from=$work/windows path=$work/msys:$path
  fresh_release "$from"
  (cd "$work/www/release" && eval "$change")
  if ((!$#)); then
    set -- --version "$version" --keyring "$keyring"
    [[ ${system:-} == windows ]] && set -- "${other[@]}"
  fi
  [[ -d $work/path-$name ]] && path=$work/path-$name
  [[ ${system:-} == windows ]] && path=$mingw:$path
  if timeout 60 env -i HOME="$work" PATH="$path" ${tmpdir:+TMPDIR="$tmpdir"} "${also[@]}" "${shell:-$dash}" \
    "$work/install.sh" --base-url "$served/release" --prefix "$prefix" "$@" \
    >"$work/$name.log" 2>&1; then
    fail "$name: install.sh succeeded:"$'\n'"$(cat "$work/$name.log")"
  elif ! grep -F -- "$message" "$work/$name.log" | grep -q '^install\.sh: '; then
    fail "$name: install.sh did not say 'install.sh: ... $message':"$'\n'"$(cat "$work/$name.log")"
  fi
  if [[ -n ${unsaid:-} ]] && grep -qE -- "$unsaid" "$work/$name.log"; then
    fail "$name: install.sh printed what matches '$unsaid':"$'\n'"$(cat "$work/$name.log")"
  fi
  if [[ -n ${within:-} ]] && ((SECONDS - begun > within)); then
    fail "$name: install.sh took $((SECONDS - begun)) s, more than $within"
  fi
  [[ ! -e $prefix ]] || fail "$name: install.sh left $prefix"
}

# The checks of the download, of the tarball and of the Windows zip alike.
for on in linux windows; do
  archive=$tarball
  [[ $on == windows ]] && archive=$zip
  system=$on row "$on: changed archive" "printf x >>$archive" "$archive does not match its checksum"
  system=$on row "$on: archive and checksums forged together" \
    "printf x >>$archive; sha256sum -- $archive >SHA256SUMS" "signature of SHA256SUMS does not hold"
  system=$on row "$on: missing signature" "rm SHA256SUMS.asc" "could not download"
done
row "another key" ":" "signature of SHA256SUMS does not hold" \
  --version "$version" --keyring "$work/other.gpg"
# What gpgv's status lines say decides, whatever its exit status: each refusal names its reason.
revoked_key revoked "$work/revoked.gpg" || fail "the revoked key could not be made"
expired_key "$work/expired.gpg" || fail "the expired key could not be made"
expired_subkey "$work/subkey.gpg" || fail "the key with an expired subkey could not be made"
signature_rows() {
  row "a revoked key" "signed_by revoked@tokenstamp.invalid $tarball install.sh" \
    "does not hold for the keyring $work/revoked.gpg: signed by a revoked key: nothing installed" \
    --version "$version" --keyring "$work/revoked.gpg"
  row "a signature made after the key expired" \
    "signed_by expired@tokenstamp.invalid $tarball install.sh" \
    "does not hold for the keyring $work/expired.gpg: made after the key expired: nothing installed" \
    --version "$version" --keyring "$work/expired.gpg"
  # The subkey that signs has an expiry of its own, earlier than its primary key's (none).
  row "a signature made after the subkey expired" \
    "signed_by subkey@tokenstamp.invalid $tarball install.sh" \
    "does not hold for the keyring $work/subkey.gpg: made after the key expired: nothing installed" \
    --version "$version" --keyring "$work/subkey.gpg"
  row "a key not in the keyring" ":" "signed by a key that is not in the keyring: nothing installed" \
    --version "$version" --keyring "$work/other.gpg"
  row "checksums changed after signing" "printf x >>$tarball; sha256sum -- $tarball >SHA256SUMS" \
    "the signature does not match: nothing installed"
  row "a signature that has expired" \
    "at=$((key_made + 3600)) lasting=1d signed_by expired@tokenstamp.invalid $tarball install.sh" \
    "the signature has expired: nothing installed" --version "$version" --keyring "$work/expired.gpg"
  row "a signature that is not one" "echo no signature >SHA256SUMS.asc" \
    "no good signature: nothing installed"
}
signature_rows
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
mkdir "$work/path-no unzip"
cp -a "$bare"/. "$work/path-no unzip"
ln -sf "$(command -v curl)" "$work/path-no unzip/curl"
system=windows row "no unzip" ":" "unzip unpacks the Windows zip and is not installed"

# What the command line can steer: a base URL that is no URL, or not one of the web's, must stop
# the installer before it downloads anything; a refused value comes back on one line, and a
# password in a URL never comes back at all.
# The curl configuration such a base URL names: its first URL takes the installer's -o, its
# second the attacker's output.
mkdir "$work/curl-config"
printf 'url = "%s"\noutput = "%s"\nurl = "%s"\n' "$served/release/SHA256SUMS" "$work/planted" \
  "$served/release/SHA256SUMS" >"$work/curl-config/$tarball"
row "a base URL that is an option of curl's" ":" "must start with https:// or http://" \
  --version "$version" --keyring "$keyring" --base-url "-K$work/curl-config"
[[ ! -e $work/planted ]] || fail "a base URL that is an option of curl's: curl wrote $work/planted"
row "a base URL of files" ":" "must start with https:// or http://" \
  --version "$version" --keyring "$keyring" --base-url "file://$work/www/release"
unsaid=s3cr3t row "a password in the base URL" ":" "could not download http://***@127.0.0.1" \
  --version "$version" --keyring "$keyring" --base-url "${served/#http:\/\//http://tokenstamp:s3cr3t@}/none"
unsaid='^::' row "a version with a line feed" ":" "not a version: $version\\n::add-mask::" \
  --version "$version"$'\n::add-mask::x\n::set-output name=prefix::/tmp' --keyring "$keyring"
unsaid='^::' row "an argument with a line feed" ":" 'unknown argument: --x\n::error::' \
  --version "$version" --keyring "$keyring" $'--x\n::error::forged'
within=15 row "a server that never answers" ":" "could not download $silent/$tarball within 5 s" \
  --version "$version" --keyring "$keyring" --base-url "$silent" --timeout 5
# SIGTERM mid-download ends the installer at once, and its download with it (timeout passes the
# signal on to the installer alone, and ends one that outlasts it after 10 s).
timeout --foreground --signal=KILL 10 env -i HOME="$work" PATH=/usr/bin:/bin "$dash" "$work/install.sh" \
  --version "$version" --keyring "$keyring" --base-url "$silent/signalled" \
  --prefix "$work/signalled" >"$work/signalled.log" 2>&1 &
installer=$!
for ((tries = 0; tries < 100; tries++)); do
  pgrep -f -- "$silent/signalled/$tarball" >/dev/null && break
  sleep 0.05
done
signalled=$EPOCHREALTIME
kill -TERM "$installer"
wait "$installer"
took=$(awk -v from="$signalled" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }')
awk -v took="$took" 'BEGIN { exit !(took < 2) }' ||
  fail "SIGTERM mid-download: install.sh ended $took s after it:"$'\n'"$(cat "$work/signalled.log")"
downloads=$(pgrep -f -- "$silent/signalled/$tarball")
if [[ -n $downloads ]]; then
  fail "SIGTERM mid-download: the download goes on (process ${downloads//$'\n'/ })"
  # shellcheck disable=SC2086 # one id a word
  kill $downloads
fi
[[ ! -e $work/signalled ]] || fail "SIGTERM mid-download: install.sh left $work/signalled"
tmpdir=$work/none row "no scratch folder" ":" "cannot make a scratch folder in $work/none" \
  --version "$version" --keyring "$keyring"

# What the signed tarball can steer: it is taken apart, changed and packed again, then signed
# with the checksums by the other key, which each row trusts.
row "bin a symbolic link" "repack $tarball 'mv bin libexec && ln -s libexec bin'" \
  "holds no folder ${tarball%.tar.gz}/bin" "${other[@]}"
row "the program a symbolic link" "repack $tarball 'ln -sf /bin/true bin/tokenstamp'" \
  "holds what is not a regular file: bin/tokenstamp" "${other[@]}"
# shellcheck disable=SC2034 # read by the row's change
lf=$'a\nb'
row "a name with a line feed" "repack $tarball 'touch \"share/tokenstamp/\$lf\"'" \
  "holds a name with a line feed" "${other[@]}"
row "a tarball tar refuses" "printf 'no tarball' >$tarball && signed_again $tarball install.sh" \
  "cannot unpack $tarball" "${other[@]}"
# The zip's rows: unzip would make its links copies of what they name, so its listing is what
# shows them.
echo private >"$work/private"
system=windows row "a symbolic link in the zip" \
  "zipped $tarball 'ln -s $work/private share/tokenstamp/notes'" \
  "$zip holds what is not a regular file: share/tokenstamp/notes"
system=windows row "the zip's program a folder" \
  "zipped $tarball 'rm bin/tokenstamp.exe && mkdir bin/tokenstamp.exe && touch bin/tokenstamp.exe/x'" \
  "$zip holds no executable bin/tokenstamp.exe"
system=windows row "a zip unzip refuses" "printf 'no zip' >$zip && signed_again $zip install.sh" \
  "unzip cannot read $zip"

# A name with a blank is one file like any other.
fresh_release
(cd "$work/www/release" && repack "$tarball" 'printf "notes\n" >"share/tokenstamp/read me"')
if ! env -i HOME="$work" PATH=/usr/bin:/bin "$dash" "$work/install.sh" --base-url "$served/release" \
  --prefix "$work/blank" "${other[@]}" >"$work/blank.log" 2>&1; then
  fail "a name with a blank: install.sh failed:"$'\n'"$(cat "$work/blank.log")"
elif [[ $(cat "$work/blank/share/tokenstamp/read me" 2>&1) != notes || ! -x $work/blank/bin/tokenstamp ]]; then
  fail "a name with a blank: the prefix holds"$'\n'"$(cd "$work/blank" && find . | sort)"
fi

# What an install leaves is the installing user's (here root's), each file of the mode it is to
# have and each folder it makes of the mode mkdir gives under the umask, whatever the archive's
# modes and owners say. NAME|UMASK|CHANGE
# shown_modes PREFIX: each name under PREFIX with its mode and owner.
shown_modes() {
  (cd "$1" && find . -mindepth 1 -printf '%P %m %u\n' | LC_ALL=C sort)
}
# wanted_modes PREFIX UMASK: the same as it should be: a folder 0777 and the record 0666, less the
# umask; a file in bin/ 755, any other 644.
wanted_modes() {
  (cd "$1" && find . -mindepth 1 -printf '%y %P\n') | while read -r type name; do
    case $type:$name in
      d:*) printf '%s %o root\n' "$name" $((0777 & ~0$2)) ;;
      f:share/tokenstamp/installed) printf '%s %o root\n' "$name" $((0666 & ~0$2)) ;;
      f:bin/*) printf '%s 755 root\n' "$name" ;;
      *) printf '%s 644 root\n' "$name" ;;
    esac
  done | LC_ALL=C sort
}
while IFS='|' read -r name mask change; do
  prefix=$work/$name
  fresh_release
  trust=(--version "$version" --keyring "$keyring")
  if [[ $change != : ]]; then
    (cd "$work/www/release" && eval "$change") || fail "$name: the release could not be changed"
    trust=("${other[@]}")
  fi
  umask "$mask"
  status=0
  env -i HOME="$work" PATH=/usr/bin:/bin "$dash" "$work/install.sh" --base-url "$served/release" \
    --prefix "$prefix" "${trust[@]}" >"$work/$name.log" 2>&1 || status=$?
  umask 022
  if ((status)); then
    fail "$name: install.sh failed:"$'\n'"$(cat "$work/$name.log")"
  elif [[ $(shown_modes "$prefix") != "$(wanted_modes "$prefix" "$mask")" ]]; then
    fail "$name: the modes and owners under the prefix are not as they should be:"$'\n'"$(diff <(wanted_modes "$prefix" "$mask") <(shown_modes "$prefix"))"
  fi
done <<EOF
umask 022, the release as it is|022|:
umask 077|077|:
umask 002|002|:
a program of 0700 and a page of 0600|022|repack $tarball 'chmod 0700 bin/tokenstamp && chmod 0600 share/man/man1/tokenstamp.1'
a script of 0755 outside bin|022|repack $tarball 'chmod 0755 share/tokenstamp/git-with-token.sh'
a folder of 0777 and files of another user's|022|repack $tarball 'chmod 0777 share/zsh && chown -R 1234:1234 .'
EOF

# An install that cannot finish changes nothing: a user's prefix, holding an earlier program,
# whose share/ the user cannot write.
fresh_release
held=$work/held
mkdir -p "$held/bin" "$held/share"
echo earlier >"$held/bin/tokenstamp"
chown -R nobody "$held"
chmod 0555 "$held/share"
if setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$work" PATH=/usr/bin:/bin \
  "$dash" "$work/install.sh" --base-url "$served/release" --prefix "$held" \
  --version "$version" --keyring "$keyring" >"$work/held.log" 2>&1; then
  fail "a share/ that cannot be written: install.sh succeeded:"$'\n'"$(cat "$work/held.log")"
elif [[ $(tail -n 1 "$work/held.log") != "install.sh: cannot write in $held/share: nothing installed" ]]; then
  fail "a share/ that cannot be written: install.sh said"$'\n'"$(cat "$work/held.log")"
fi
[[ $(cat "$held/bin/tokenstamp") == earlier && -z $(find "$held" -name '*.new.*') ]] ||
  fail "a share/ that cannot be written: the prefix was changed:"$'\n'"$(find "$held" -type f | sort)"

# Windows renames the file of a program that runs, but neither replaces nor removes it: this mv
# and rm keep a file holding the line "# running" so. Both log what they do to the program's
# files, with whether bin/tokenstamp.exe is there at that moment, and name the one unpacked in
# the prefix's .tokenstamp.new.PID tokenstamp.exe.new; with REFUSE_NEW set, mv takes no
# tokenstamp.exe.new, and with REFUSE_NEW=term it also sends SIGTERM to the installer.
in_use=$work/in-use
mkdir "$in_use"
cat >"$in_use/mv" <<'EOF'
#!/bin/sh
[ $# -eq 3 ] && [ "$1" = -f ] || { echo "mv: this test's mv takes -f FROM TO only" >&2; exit 2; }
from=$2 to=$3
there=missing
[ ! -e "$PROGRAM" ] || there=there
name=${from##*/}
case $from in
  */.tokenstamp.new.*/*) name=$name.new ;;
esac
case $name in
  tokenstamp.exe*) printf 'mv %s %s, %s\n' "$name" "${to##*/}" "$there" >>"$LOG" ;;
esac
if [ -f "$to" ] && grep -qx '# running' "$to"; then
  echo "mv: cannot move '$from' to '$to': Permission denied" >&2
  exit 1
fi
case $name in
  tokenstamp.exe.new)
    [ "${REFUSE_NEW:-}" != term ] || kill -TERM "$PPID"
    [ -z "${REFUSE_NEW:-}" ] || { echo "mv: cannot move '$from'" >&2; exit 1; }
    ;;
esac
exec /bin/mv -f "$from" "$to"
EOF
cat >"$in_use/rm" <<'EOF'
#!/bin/sh
there=missing
[ ! -e "$PROGRAM" ] || there=there
for arg; do
  case ${arg##*/} in
    -*) continue ;;
    tokenstamp.exe*) printf 'rm %s, %s\n' "${arg##*/}" "$there" >>"$LOG" ;;
  esac
  if [ -f "$arg" ] && grep -qx '# running' "$arg"; then
    echo "rm: cannot remove '$arg': Permission denied" >&2
    exit 1
  fi
done
exec /bin/rm "$@"
EOF
chmod +x "$in_use/mv" "$in_use/rm"

# replaced NAME EARLIER [VARIABLE=VALUE...]: under Git Bash, with that mv and rm, the source
# tree's copy installs the zip where bin/tokenstamp.exe is a program whose text is EARLIER; sets
# `status`, and `renames` to the log with the process ids taken out.
replaced() {
  local prefix=$work/$1
  mkdir -p "$prefix/bin"
  printf '%s' "$2" >"$prefix/bin/tokenstamp.exe"
  chmod 0755 "$prefix/bin/tokenstamp.exe"
  fresh_release "$work/windows"
  status=0
  env -i HOME="$work" PATH="$mingw:$in_use:$work/msys:/usr/bin:/bin" \
    PROGRAM="$prefix/bin/tokenstamp.exe" LOG="$work/$1.renames" "${@:3}" "$dash" \
    "$work/install.sh" --base-url "$served/release" --prefix "$prefix" "${other[@]}" \
    >"$work/$1.log" 2>&1 || status=$?
  renames=$(sed -E 's/\.(new|old)\.[0-9]+/.\1/g' "$work/$1.renames" 2>/dev/null)
}
# The name is missing only while the new program takes it, right after the earlier one left it.
handover='mv tokenstamp.exe tokenstamp.exe.old, there
mv tokenstamp.exe.new tokenstamp.exe, missing'
earlier=$'#!/bin/sh\necho earlier\n'
running=$'#!/bin/sh\n# running\necho earlier\n'

replaced "replacing a program" "$earlier"
if ((status)); then
  fail "replacing a program: install.sh failed:"$'\n'"$(cat "$work/replacing a program.log")"
else
  got=$(env -i T=s3cr3t/t0ken "$work/replacing a program/bin/tokenstamp.exe" --clone-url "$url" \
    --token-env T 2>&1)
  [[ $got == "$want" ]] || fail "replacing a program: the new tokenstamp.exe printed '$got'"
  [[ $renames == "$handover"$'\nrm tokenstamp.exe.old, there' ]] ||
    fail "replacing a program: the program's files went"$'\n'"$renames"
  left=$(find "$work/replacing a program/bin" -name 'tokenstamp.exe.*')
  [[ -z $left ]] || fail "replacing a program: install.sh left $left"
fi

replaced "replacing a program that runs" "$running"
if ((status)); then
  fail "replacing a program that runs: install.sh failed:"$'\n'"$(cat "$work/replacing a program that runs.log")"
else
  bin="$work/replacing a program that runs/bin"
  got=$(env -i T=s3cr3t/t0ken "$bin/tokenstamp.exe" --clone-url "$url" --token-env T 2>&1)
  [[ $got == "$want" ]] || fail "replacing a program that runs: the new tokenstamp.exe printed '$got'"
  [[ $renames == "$handover"$'\nrm tokenstamp.exe.old, there' ]] ||
    fail "replacing a program that runs: the program's files went"$'\n'"$renames"
  left=("$bin"/tokenstamp.exe.old.*)
  [[ ${#left[@]} == 1 && $(cat "${left[0]}" 2>&1)$'\n' == "$running" ]] ||
    fail "replacing a program that runs: the earlier program is not left beside it:"$'\n'"$(ls "$bin")"
  grep -qxF "install.sh: the earlier program still runs and is left as ${left[0]}: remove it once it ends" \
    "$work/replacing a program that runs.log" ||
    fail "replacing a program that runs: install.sh did not say so:"$'\n'"$(cat "$work/replacing a program that runs.log")"
fi

replaced "a new program that does not take the name" "$running" REFUSE_NEW=1
bin="$work/a new program that does not take the name/bin"
if ((!status)); then
  fail "a new program that does not take the name: install.sh succeeded"
elif [[ $(tail -n 1 "$work/a new program that does not take the name.log") != "install.sh: cannot put $bin/tokenstamp.exe in place: the earlier program is back in its place" ]]; then
  fail "a new program that does not take the name: install.sh said"$'\n'"$(cat "$work/a new program that does not take the name.log")"
fi
[[ $(cat "$bin/tokenstamp.exe" 2>&1)$'\n' == "$running" && -z $(find "$bin" -name 'tokenstamp.exe.*') ]] ||
  fail "a new program that does not take the name: bin/ holds"$'\n'"$(ls "$bin")"

# Ended by a signal between the two renames, the installer gives the earlier program its name back
# as it exits.
replaced "ended while the new program takes the name" "$running" REFUSE_NEW=term
bin="$work/ended while the new program takes the name/bin"
((status)) || fail "ended while the new program takes the name: install.sh succeeded"
[[ $(cat "$bin/tokenstamp.exe" 2>&1)$'\n' == "$running" && -z $(find "$bin" -name 'tokenstamp.exe.*') ]] ||
  fail "ended while the new program takes the name: bin/ holds"$'\n'"$(ls "$bin")"

# A signature made while its key was valid still holds once the key has expired.
# installs NAME CHANGE [ARGUMENT...]: as row, but the install must end well and its program stamp
# the URL; its prefix, $work/NAME unless `into` is set, is left for the caller to look at.
installs() {
  local name=$1 change=$2 prefix=${into:-$work/$1} path=/usr/bin:/bin
  shift 2
  fresh_release
  (cd "$work/www/release" && eval "$change")
  (($#)) || set -- --version "$version" --keyring "$keyring"
  [[ -d $work/path-$name ]] && path=$work/path-$name
  if ! timeout 60 env -i HOME="$work" PATH="$path" "${also[@]}" "$dash" "$work/install.sh" \
    --base-url "$served/release" --prefix "$prefix" "$@" >"$work/$name.log" 2>&1; then
    fail "$name: install.sh failed:"$'\n'"$(cat "$work/$name.log")"
    return 1
  fi
  local got
  got=$(env -i T=s3cr3t/t0ken "$prefix/bin/tokenstamp" --clone-url "$url" --token-env T 2>&1)
  [[ $got == "$want" ]] || fail "$name: the installed program printed '$got'"
}
installs "a signature made before the key expired" \
  "at=$((key_made + 3600)) signed_by expired@tokenstamp.invalid $tarball install.sh" \
  --version "$version" --keyring "$work/expired.gpg"
installs "a signature made before the subkey expired" \
  "at=$((key_made + 3600)) signed_by subkey@tokenstamp.invalid $tarball install.sh" \
  --version "$version" --keyring "$work/subkey.gpg"
installs "a checksum in binary form" \
  "signed_again $tarball install.sh && sha256sum --binary -- $tarball install.sh >SHA256SUMS &&
    rm SHA256SUMS.asc && gpg --batch --quiet --local-user other@tokenstamp.invalid --armor --detach-sign -o SHA256SUMS.asc SHA256SUMS" \
  "${other[@]}"
# The report lists the files in the order of their names' bytes, whatever order the archive and
# the folder it is unpacked in give them.
installs "files out of order" \
  "repack $tarball 'touch share/tokenstamp/z share/tokenstamp/B share/tokenstamp/a share/tokenstamp/_'" \
  "${other[@]}"
listed=$(sed -n 's/^  //p' "$work/files out of order.log")
[[ $listed == *"/share/tokenstamp/_"* && $listed == "$(LC_ALL=C sort <<<"$listed")" ]] ||
  fail "files out of order: the report does not list the files by the bytes of their names:"$'\n'"$listed"

# The downloads: what the base URL may hold, the downloaders' configuration files, and the bounds
# of each file's size and redirects, with either downloader.
port=${served##*:}
for bracket in '[' '{'; do
  unsaid=s3cr3t row "a password and $bracket in the base URL" ":" \
    "could not download http://***@127.0.0.1:$port/x$bracket/$tarball" \
    --version "$version" --keyring "$keyring" --base-url "http://tokenstamp:s3cr3t@127.0.0.1:$port/x$bracket"
done
for control in "line feed:"$'\n'"::error::forged:\\n::error::forged" $'tab:\t:\\011' $'escape:\e[2K:\\033[2K' \
  $'delete:\177:\\177'; do
  IFS=: read -r what byte shown <<<"$control"
  [[ $what == "line feed" ]] && byte=$'\n::error::forged' shown='\n::error::forged'
  unsaid='s3cr3t|^::' within=10 row "a $what in the base URL" ":" \
    "the base URL holds a control character: ${silent/#http:\/\//http://***@}/x$shown" \
    --version "$version" --keyring "$keyring" --base-url "${silent/#http:\/\//http://tokenstamp:s3cr3t@}/x$byte" \
    --timeout 5
done
row "a base URL with no host" ":" "the base URL names no host: http:///release" \
  --version "$version" --keyring "$keyring" --base-url "http:///release"
unsaid=s3cr3t row "a base URL with only a password for its host" ":" \
  "the base URL names no host: https://***@/release" \
  --version "$version" --keyring "$keyring" --base-url "https://tokenstamp:s3cr3t@/release"
row "a timeout of 0" ":" "not a number of seconds from 1 to 999999: 0" \
  --version "$version" --keyring "$keyring" --timeout 0
row "a timeout of seven digits" ":" "not a number of seconds from 1 to 999999: 1000000" \
  --version "$version" --keyring "$keyring" --timeout 1000000

# with_tools NAME [TOOL=FILE...]: the PATH of the rows named NAME is the bare one with each TOOL
# the FILE given.
with_tools() {
  mkdir -p "$work/path-$1"
  cp -a "$bare"/. "$work/path-$1"
  local tool
  for tool in "${@:2}"; do
    ln -sf "${tool#*=}" "$work/path-$1/${tool%%=*}"
  done
}

# What a committed configuration file would make the downloader do: write a trace, or a log, of
# the download where the file says.
mkdir -p "$work/config/home" "$work/config/curl" "$work/config/xdg"
for folder in home curl xdg; do
  printf 'trace-ascii = "%s"\n' "$work/planted-curlrc-$folder" >"$work/config/$folder/.curlrc"
done
printf 'logfile = %s\n' "$work/planted-wgetrc-home" >"$work/config/home/.wgetrc"
printf 'logfile = %s\n' "$work/planted-wgetrc-variable" >"$work/config/wgetrc"
configured() {
  local name=$1 planted=$2
  shift 2
  also=("$@")
  installs "$name" ":"
  also=()
  [[ ! -e $planted ]] || fail "$name: the downloader read its configuration file"
}
configured "a .curlrc in HOME" "$work/planted-curlrc-home" HOME="$work/config/home"
configured "a .curlrc in CURL_HOME" "$work/planted-curlrc-curl" CURL_HOME="$work/config/curl"
configured "a .curlrc in XDG_CONFIG_HOME" "$work/planted-curlrc-xdg" XDG_CONFIG_HOME="$work/config/xdg"
with_tools "wget, a .wgetrc in HOME" wget="$(command -v wget)"
configured "wget, a .wgetrc in HOME" "$work/planted-wgetrc-home" HOME="$work/config/home"
with_tools "wget, a file named by WGETRC" wget="$(command -v wget)"
configured "wget, a file named by WGETRC" "$work/planted-wgetrc-variable" WGETRC="$work/config/wgetrc"

for downloader in curl wget; do
  with_tools "$downloader, an endless signature" "$downloader=$(command -v "$downloader")"
  answers=$(wc -l <"$tricks_log")
  within=20 row "$downloader, an endless signature" ":" \
    "could not download $tricked/endless/SHA256SUMS.asc: it is larger than 65536 bytes: nothing installed" \
    --version "$version" --keyring "$keyring" --base-url "$tricked/endless"
  # The file stops at its bound at once, where the kernel bounds it: what the server could send by
  # then is what the sockets between them hold, a few MB, where a look at the file's size five
  # times a second lets hundreds of MB through.
  for ((tries = 0; tries < 40; tries++)); do
    (($(wc -l <"$tricks_log") > answers)) && break
    sleep 0.05
  done
  sent=$(tail -n 1 "$tricks_log")
  sent=${sent#endless }
  ((sent < 32 << 20)) || fail "$downloader, an endless signature: the server sent $sent bytes before the download ended"
  # Where the shell cannot bound the size of a file (Git Bash may not), the watchdog does, long
  # before the timeout (bash runs the installer there, with a ulimit that does nothing). The
  # signature comes slowly, so that nothing else would end its download first.
  printf 'ulimit() { return 1; }\n' >"$work/no-ulimit"
  with_tools "$downloader, an endless signature, no ulimit" "$downloader=$(command -v "$downloader")"
  also=(BASH_ENV="$work/no-ulimit")
  shell=$(command -v bash) within=5 row "$downloader, an endless signature, no ulimit" ":" \
    "could not download $tricked/trickle/SHA256SUMS.asc: it is larger than 65536 bytes: nothing installed" \
    --version "$version" --keyring "$keyring" --base-url "$tricked/trickle" --timeout 10
  also=()
  for redirect in moved relative twice; do
    with_tools "$downloader, a release behind a redirect ($redirect)" "$downloader=$(command -v "$downloader")"
    installs "$downloader, a release behind a redirect ($redirect)" ":" \
      --version "$version" --keyring "$keyring" --base-url "$tricked/$redirect"
  done
done
with_tools "wget, a redirect to ftp" wget="$(command -v wget)"
row "wget, a redirect to ftp" ":" \
  "$tricked/ftp/$tarball is redirected to ftp://127.0.0.1:9/$tarball, which is not https:// or http://: nothing installed" \
  --version "$version" --keyring "$keyring" --base-url "$tricked/ftp"
with_tools "wget, endless redirects" wget="$(command -v wget)"
row "wget, endless redirects" ":" "$tricked/loop/$tarball is redirected more than 5 times: nothing installed" \
  --version "$version" --keyring "$keyring" --base-url "$tricked/loop"
# Only the watchdog ends a download that wget retries for longer than the timeout.
with_tools "wget, a server that never answers" wget="$(command -v wget)"
within=15 row "wget, a server that never answers" ":" "could not download $silent/$tarball within 5 s" \
  --version "$version" --keyring "$keyring" --base-url "$silent" --timeout 5

# busybox's wget follows a redirect to any scheme, whatever it is given: it is refused by name,
# before it downloads anything, whether or not it takes -T (Debian's does not, and crashes on it).
cat >"$work/busybox-wget" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/busybox-wget.calls"
case \$1 in
  --help) printf 'BusyBox v1.36.1 (2024-06-10 07:11:47 UTC) multi-call binary.\n\nUsage: wget [-cqS] [--spider] [-O FILE] [-o LOGFILE] [--header STR]\n\t[--post-data STR | --post-file FILE] [-Y on/off]\n\t[--no-check-certificate] [-P DIR] [-U AGENT] [-T SEC] URL...\n' >&2; exit 1 ;;
esac
exec busybox wget "\$@"
EOF
chmod +x "$work/busybox-wget"
with_tools "busybox wget" wget="$(command -v busybox)"
row "busybox wget" ":" "the wget here is busybox's, which follows every redirect" \
  --version "$version" --keyring "$keyring" --base-url "$tricked/ftp"
with_tools "busybox wget that takes -T" wget="$work/busybox-wget"
row "busybox wget that takes -T" ":" "the wget here is busybox's, which follows every redirect" \
  --version "$version" --keyring "$keyring" --base-url "$tricked/ftp"
[[ $(cat "$work/busybox-wget.calls" 2>&1) == --help ]] ||
  fail "busybox wget that takes -T: install.sh ran it as"$'\n'"$(cat "$work/busybox-wget.calls" 2>&1)"

# What the tarball holds that busybox tar would unpack as something else: a hard link, to a file
# outside the tree or beside it, is refused from the listing whichever tar there is.
with_tools "busybox tar" curl="$(command -v curl)" tar="$(command -v busybox)"
installs "busybox tar" ":"
# Without gzip, busybox tar decompresses the tarball itself, once to list it and once to unpack it.
with_tools "busybox tar without gzip" curl="$(command -v curl)" tar="$(command -v busybox)"
rm "$work/path-busybox tar without gzip/gzip"
installs "busybox tar without gzip" ":"
for tar in "GNU tar" "busybox tar"; do
  for target in /etc/hostname ../../private; do
    name="$tar, a hard link to a name outside the tree"
    [[ $target == /* ]] && name="$tar, a hard link to an absolute name"
    [[ $tar == "busybox tar" ]] && with_tools "$name" curl="$(command -v curl)" tar="$(command -v busybox)"
    row "$name" "hard_linked $tarball bin/tokenstamp $target" \
      "$tarball holds a hard link: bin/tokenstamp: nothing installed" "${other[@]}"
  done
done
# The checks of the tree that only a signed archive reaches.
row "a program that is not executable" "repack $tarball 'chmod 0644 bin/tokenstamp'" \
  "holds no executable bin/tokenstamp" "${other[@]}"
# Genuinely signed, and executable, but not tokenstamp: a program of another machine, or another
# program altogether.
row "a program that is not tokenstamp" \
  "repack $tarball 'printf \"#!/bin/sh\\necho https://git.example.com/r.git\\n\" >bin/tokenstamp'" \
  "the tarball's bin/tokenstamp does not run as tokenstamp on this machine: nothing installed" "${other[@]}"
row "a program that does not run here" \
  "repack $tarball 'printf \"\\177ELF\\002\\001\\001\" >bin/tokenstamp'" \
  "the tarball's bin/tokenstamp does not run as tokenstamp on this machine: nothing installed" "${other[@]}"
system=windows row "a zip that names a file twice" \
  "zipped $tarball && python3 -W ignore -c 'import sys, zipfile; entry = zipfile.ZipInfo(sys.argv[2]); entry.external_attr = 0o100755 << 16; zipfile.ZipFile(sys.argv[1], \"a\").writestr(entry, \"echo other\")' $zip ${zip%.zip}/bin/tokenstamp.exe && signed_again $tarball $zip install.sh" \
  "$zip holds bin/tokenstamp.exe twice: nothing installed"

# The prefix as the rows below compare it: each entry's kind, mode and name, and each file's
# checksum.
snapshot() {
  [[ -e $1 ]] || {
    echo absent
    return
  }
  (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
# A mv, a cp and a tar; the one that $TOOL names counts its calls in $COUNT (and writes its arguments to
# $COUNT.calls) and, at call $AT, does $ACTION: once it has done its work, sends that signal to the
# installer, its parent, or fails as on a full disk.
faked=$work/faked
mkdir "$faked"
for tool in mv cp tar; do
  cat >"$faked/$tool" <<EOF
#!/bin/sh
[ "\${TOOL:-}" = $tool ] || exec $(command -v "$tool") "\$@"
calls=\$((\$(cat "\$COUNT" 2>/dev/null || echo 0) + 1))
echo "\$calls" >"\$COUNT"
printf '%s\\n' "\$*" >>"\$COUNT.calls"
[ "\$calls" = "\${AT:-0}" ] || exec $(command -v "$tool") "\$@"
[ "\$ACTION" != fail ] || { echo "$tool: no space left on device" >&2 && exit 1; }
$(command -v "$tool") "\$@"
status=\$?
kill -"\$ACTION" "\$PPID"
exit "\$status"
EOF
  chmod +x "$faked/$tool"
done
# trusted SYSTEM: `trust` is the arguments that name the release's version and key on SYSTEM.
trusted() {
  trust=(--version "$version" --keyring "$keyring")
  [[ $1 == windows ]] && trust=("${other[@]}")
}
# earlier SYSTEM FOLDER: FOLDER holds an install of the release on SYSTEM (linux or windows) whose
# every file differs from the release's.
earlier() {
  local path=/usr/bin:/bin from=$dist
  [[ $1 == windows ]] && path=$mingw:$work/msys:$path from=$work/windows
  fresh_release "$from"
  rm -rf "$2"
  trusted "$1"
  env -i HOME="$work" PATH="$path" "$dash" "$work/install.sh" --base-url "$served/release" \
    --prefix "$2" "${trust[@]}" >/dev/null 2>&1 || return
  find "$2" -type f -exec sh -c 'for file; do echo earlier >>"$file"; done' sh {} +
}
# interrupted NAME SYSTEM TOOL ACTION AT FROM: on SYSTEM, with the prefix a copy of FROM (or absent
# when FROM is "none"), the installer runs with the faked TOOL whose call AT does ACTION; it must
# fail, end on a line of its own, and leave the prefix as it found it.
interrupted() {
  local name=$1 system=$2 path=$faked:/usr/bin:/bin from=$dist prefix=$work/prefix-$1
  [[ $system == windows ]] && path=$mingw:$faked:$work/msys:/usr/bin:/bin from=$work/windows
  rm -rf "$prefix" "$work/count" "$work/count.calls"
  [[ $6 == none ]] || cp -a "$6" "$prefix"
  local before
  before=$(snapshot "$prefix")
  fresh_release "$from"
  trusted "$system"
  if env -i HOME="$work" PATH="$path" COUNT="$work/count" TOOL="$3" AT="$5" ACTION="$4" "$dash" \
    "$work/install.sh" --base-url "$served/release" --prefix "$prefix" "${trust[@]}" \
    >"$work/$name.log" 2>&1; then
    fail "$name: install.sh succeeded:"$'\n'"$(cat "$work/$name.log")"
  elif ! tail -n 1 "$work/$name.log" | grep -q '^install\.sh: .*nothing installed'; then
    fail "$name: install.sh did not end on its own line:"$'\n'"$(cat "$work/$name.log")"
  fi
  [[ $(snapshot "$prefix") == "$before" ]] ||
    fail "$name: the prefix was changed:"$'\n'"$(diff <(echo "$before") <(snapshot "$prefix"))"
}
# counted SYSTEM FROM TOOL: how many calls of TOOL an install that ends well makes, with the prefix
# a copy of FROM; their arguments are left in $work/count.calls.
counted() {
  local path=$faked:/usr/bin:/bin from=$dist prefix=$work/prefix-counted
  [[ $1 == windows ]] && path=$mingw:$faked:$work/msys:/usr/bin:/bin from=$work/windows
  rm -rf "$prefix" "$work/count" "$work/count.calls"
  [[ $2 == none ]] || cp -a "$2" "$prefix"
  fresh_release "$from"
  trusted "$1"
  env -i HOME="$work" PATH="$path" COUNT="$work/count" TOOL="$3" "$dash" "$work/install.sh" \
    --base-url "$served/release" --prefix "$prefix" "${trust[@]}" >/dev/null 2>&1 || return
  cat "$work/count"
}
for system in linux windows; do
  earlier "$system" "$work/earlier-$system" || fail "$system: the earlier install failed"
done
# A prefix that has some of the folders: bin/ goes whole, and so does each folder under share/
# but man/man1/, where the page goes by itself beside a file of another's.
mkdir -p "$work/partial/share/man/man1"
echo other >"$work/partial/share/man/man1/other.1"
# Every rename the install makes is one where a signal may end it: over an earlier install, each
# file is renamed aside and then the new one in; into a new prefix, only the new ones.
for case in "linux earlier-linux" "linux none" "linux partial" "windows earlier-windows"; do
  read -r system from <<<"$case"
  [[ $from == none ]] || from=$work/$from
  renames=$(counted "$system" "$from" mv) || fail "$system: the counted install failed"
  for ((at = 1; at <= ${renames:-0}; at++)); do
    interrupted "$system, SIGTERM at rename $at of $renames over ${from##*/}" "$system" mv TERM "$at" "$from"
  done
done
# The last two renames over an earlier install are the program's: the name is missing between them.
order=$(counted linux "$work/earlier-linux" mv)
[[ $(tail -n 2 "$work/count.calls" | sed -E 's/\.(old|new)\.[0-9]+/.\1/g; s|[^ ]*/prefix-counted/||g') == \
  $'-f bin/tokenstamp bin/tokenstamp.old\n-f .tokenstamp.new/'"tokenstamp-$version-linux-$machine"'/bin/tokenstamp bin/tokenstamp' ]] ||
  fail "the program is not renamed in last ($order renames):"$'\n'"$(cat "$work/count.calls")"
# A disk that fills while the tarball is unpacked in the prefix (tar's second run; its first
# lists it), and a signal then.
mkdir "$work/empty"
for from in "$work/empty" none "$work/earlier-linux"; do
  interrupted "linux, a full disk as tar unpacks into ${from##*/}" linux tar fail 2 "$from"
done
interrupted "linux, SIGTERM as tar unpacks" linux tar TERM 2 "$work/earlier-linux"

# SIGKILL between the program's two renames, which nothing can catch: a second run mends it.
for system in linux windows; do
  prefix=$work/killed-$system
  rm -rf "$prefix"
  cp -a "$work/earlier-$system" "$prefix"
  path=$faked:/usr/bin:/bin from=$dist program=bin/tokenstamp
  [[ $system == windows ]] && path=$mingw:$faked:$work/msys:/usr/bin:/bin from=$work/windows program=bin/tokenstamp.exe
  renames=$(counted "$system" "$work/earlier-$system" mv)
  rm -f "$work/count"
  fresh_release "$from"
  trusted "$system"
  # In a subshell of its own, which says on its stderr that the installer was killed.
  # Its scratch folder, which nothing removes after SIGKILL, goes where the test's own does.
  mkdir -p "$work/killed-tmp"
  (env -i HOME="$work" PATH="$path" TMPDIR="$work/killed-tmp" COUNT="$work/count" TOOL=mv AT="$((renames - 1))" ACTION=KILL \
    "$dash" "$work/install.sh" --base-url "$served/release" --prefix "$prefix" "${trust[@]}" \
    >/dev/null 2>&1; :) 2>/dev/null
  [[ ! -e $prefix/$program ]] ||
    fail "$system, SIGKILL between the program's renames: the program is still there"
  if ! env -i HOME="$work" PATH="${path#"$faked":}" "$dash" "$work/install.sh" \
    --base-url "$served/release" --prefix "$prefix" "${trust[@]}" >"$work/killed.log" 2>&1; then
    fail "$system, SIGKILL between the program's renames: the second run failed:"$'\n'"$(cat "$work/killed.log")"
  fi
  leftover=$(find "$prefix" -name '*.old.*' -o -name '*.new.*')
  got=$(env -i T=s3cr3t/t0ken "$prefix/$program" --clone-url "$url" --token-env T 2>&1)
  [[ -z $leftover && $got == "$want" ]] ||
    fail "$system, SIGKILL between the program's renames: after a second run, the prefix holds"$'\n'"$(cd "$prefix" && find . | sort)"
done

# What an install that SIGKILL ended left in the prefix goes, and the folder of one that still
# runs stays.
prefix=$work/beside-another
sleep 60 &
running=$!
sh -c : &
ended=$!
wait "$ended"
mkdir -p "$prefix/.tokenstamp.new.$running/x" "$prefix/.tokenstamp.new.$ended/x"
fresh_release
if ! env -i HOME="$work" PATH=/usr/bin:/bin "$dash" "$work/install.sh" --base-url "$served/release" \
  --prefix "$prefix" --version "$version" --keyring "$keyring" >"$work/beside-another.log" 2>&1; then
  fail "beside another install: install.sh failed:"$'\n'"$(cat "$work/beside-another.log")"
elif [[ $(cd "$prefix" && find . -maxdepth 1 -name '.tokenstamp.new.*') != "./.tokenstamp.new.$running" ]]; then
  fail "beside another install: the prefix holds"$'\n'"$(cd "$prefix" && find . -maxdepth 2 -name '.*')"
fi
kill "$running"

# Where a file is to go, a folder is refused, and the prefix left as it was.
mkdir -p "$work/folder in the way/share/man/man1/tokenstamp.1"
before=$(snapshot "$work/folder in the way")
fresh_release
if env -i HOME="$work" PATH=/usr/bin:/bin "$dash" "$work/install.sh" --base-url "$served/release" \
  --prefix "$work/folder in the way" --version "$version" --keyring "$keyring" >"$work/folder.log" 2>&1; then
  fail "a folder where a file is to go: install.sh succeeded"
elif [[ $(tail -n 1 "$work/folder.log") != "install.sh: cannot write $work/folder in the way/share/man/man1/tokenstamp.1, a folder: nothing installed" ]]; then
  fail "a folder where a file is to go: install.sh said"$'\n'"$(cat "$work/folder.log")"
fi
[[ $(snapshot "$work/folder in the way") == "$before" ]] || fail "a folder where a file is to go: the prefix was changed"

# What the installer prints of the command line: the prefix it installed under, and an argument it
# does not know, escaped and masked as every value it prints.
into=$work/$'lf\n::error::forged' installs "a prefix with a line feed" ":"
grep -q '^::' "$work/a prefix with a line feed.log" &&
  fail "a prefix with a line feed: install.sh printed"$'\n'"$(cat "$work/a prefix with a line feed.log")"
grep -qxF "installed tokenstamp $version ($machine) under $work/lf\n::error::forged:" "$work/a prefix with a line feed.log" ||
  fail "a prefix with a line feed: install.sh did not name it escaped:"$'\n'"$(cat "$work/a prefix with a line feed.log")"
unsaid=s3cr3t row "--base-url=URL" ":" "unknown argument: --base-url=http://***@127.0.0.1:$port/release" \
  --version "$version" --keyring "$keyring" "--base-url=http://tokenstamp:s3cr3t@127.0.0.1:$port/release"

exit "$failed"
