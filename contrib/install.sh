#!/bin/sh
# Installs a tokenstamp release from its tarball (on Windows, under Git Bash or MSYS2, from its
# zip), after checking that the release's signature holds for a keyring that did not come with the
# download, and that the archive is the one the signed checksums name. Nothing is installed unless
# both hold, and no option skips them.
#
#   install.sh [--version V] [--base-url URL] [--keyring FILE] [--prefix DIR] [--timeout SECONDS]
#   install.sh --uninstall [--prefix DIR]
#
# The copy published beside a release's files knows its version and carries the public keyring
# of the key that signed it; a copy taken from the source tree knows neither, and is given
# --version and --keyring. POSIX sh: it runs under dash, busybox sh and bash alike.
set -eu

# Written in by tools/dist in the copy it publishes: the release's version, and the signer's
# binary keyring in base64.
published_version=
published_keyring=
# Where releases will be published, one folder a version; the project has no such place yet.
releases=https://tokenstamp.invalid/releases

usage() {
  carried="which it does not"
  [ -z "$published_keyring" ] || carried="which it does"
  cat <<EOF
usage: install.sh [--version V] [--base-url URL] [--keyring FILE] [--prefix DIR]
                  [--timeout SECONDS]
       install.sh --uninstall [--prefix DIR]

Downloads tokenstamp's tarball for this machine (on Windows under Git Bash or MSYS2, its zip),
SHA256SUMS and SHA256SUMS.asc from one release's folder, checks the signature with gpgv and then
the archive's checksum, and installs the program, its man page, its shell completions and the git
recipe under a prefix. A copy taken from the source tree knows no release and carries no keyring:
give it --version V and --keyring FILE.

  --version V      the release to install (default: ${published_version:-none, give one})
  --base-url URL   the release's folder, where the archive, SHA256SUMS and SHA256SUMS.asc lie
                   side by side, an https:// or http:// URL (default: $releases/VERSION)
  --keyring FILE   the signer's binary public keyring, tokenstamp-archive-keyring.gpg, taken
                   from a source you trust, never from beside the download (default: the one
                   this copy carries, $carried)
  --prefix DIR     where to install (default: /usr/local as root, \$HOME/.local otherwise)
  --timeout SECONDS
                   the longest one file's download may take, retries included (default: 120)
  --uninstall      remove what an install under the prefix put there, by the record it left
                   in \$PREFIX/share/tokenstamp/installed, and nothing else
  --help           print this and exit
EOF
}

say() {
  printf 'install.sh: %s\n' "$*" >&2
}

die() {
  say "$@"
  exit 1
}

# shown VALUE: VALUE with its control characters and backslashes escaped, so that a value refused
# as it came prints on one line, and cannot pass for a line of the installer's or the CI's own.
shown() {
  printf '%s.' "$1" | LC_ALL=C awk '
    BEGIN { for (i = 1; i < 32; i++) escape[sprintf("%c", i)] = sprintf("\\%03o", i)
      escape["\177"] = "\\177"; escape["\\"] = "\\\\" }
    { if (NR > 1) out = out "\\n"
      for (i = 1; i <= length($0); i++) { c = substr($0, i, 1); out = out (c in escape ? escape[c] : c) } }
    END { printf "%s", substr(out, 1, length(out) - 1) }'
}

# shown_url URL: URL as shown, with its user name and password, if any, as ***.
shown_url() {
  case $1 in
    *://*) scheme=${1%%://*}:// rest=${1#*://} ;;
    *) scheme='' rest=$1 ;;
  esac
  authority=${rest%%[/?#]*}
  case $authority in
    *@*) shown "$scheme***@${authority##*@}${rest#"$authority"}" ;;
    *) shown "$1" ;;
  esac
}

# needs_value OPTION ARGUMENTS-LEFT: an option's value must follow it.
needs_value() {
  [ "$2" -ge 2 ] || {
    say "$1 needs a value"
    usage >&2
    exit 2
  }
}

# The record an install leaves under its prefix, of what --uninstall removes.
record=share/tokenstamp/installed

# record_install: writes the record: every file this install and any earlier one into the prefix
# put there and every folder they made, as lines `file PATH` and `folder PATH` under the prefix
# (`.` for the prefix itself).
record_install() {
  if ! { existing "$prefix/${record%/*}" >/dev/null && mkdir -p "$prefix/${record%/*}"; }; then
    die "installed, but cannot make $(shown "$prefix/${record%/*}"): --uninstall will not know what to remove"
  fi
  if ! {
    [ ! -f "$prefix/$record" ] || cat "$prefix/$record"
    sed 's/^/file /' "$scratch/list"
    echo "file $record"
    if [ -f "$scratch/made" ]; then
      while IFS= read -r made; do
        case $made in
          "$prefix") echo "folder ." ;;
          "$prefix"/*) echo "folder ${made#"$prefix"/}" ;;
        esac
      done <"$scratch/made"
    fi
  } | LC_ALL=C sort -u >"$prefix/$record.new.$$" || ! mv -f "$prefix/$record.new.$$" "$prefix/$record"; then
    rm -f "$prefix/$record.new.$$"
    die "installed, but cannot write $(shown "$prefix/$record"): --uninstall will not know what to remove"
  fi
}

# uninstall: removes the files the record under the prefix names, then each folder it names that
# is empty by then, the deepest first: a folder that holds anything else stays, and so does
# everything the record does not name.
uninstall() {
  [ -f "$prefix/$record" ] ||
    die "no record of an install under $(shown "$prefix") ($record): nothing removed"
  entries=$(cat "$prefix/$record") || die "cannot read $(shown "$prefix/$record"): nothing removed"
  # Every name must lie under the prefix.
  if printf '%s\n' "$entries" | grep -v -E '^(file|folder) [^/]' | grep -q . ||
    printf '%s\n' "$entries" | grep -q -E '(^[a-z]+ |/)\.\.(/|$)'; then
    die "$(shown "$prefix/$record") names what is not under the prefix: nothing removed"
  fi
  echo "removing tokenstamp from $prefix:"
  printf '%s\n' "$entries" | sed -n 's/^file //p' | while IFS= read -r file; do
    if [ -e "$prefix/$file" ] || [ -h "$prefix/$file" ]; then
      rm -f "$prefix/$file" || die "cannot remove $(shown "$prefix/$file")"
      echo "  $prefix/$file"
    fi
  done
  printf '%s\n' "$entries" | sed -n 's/^folder //p' | awk '{ print ($0 == "." ? -1 : gsub("/", "/")) " " $0 }' |
    LC_ALL=C sort -k1,1nr | cut -d' ' -f2- | while IFS= read -r folder; do
    path=$prefix/$folder
    [ "$folder" != . ] || path=$prefix
    [ -d "$path" ] || continue
    if rmdir "$path" 2>/dev/null; then
      echo "  $path/"
    else
      echo "  $path/ stays: it holds what tokenstamp did not put there"
    fi
  done
}

version=$published_version
base_url=
keyring=
prefix=
timeout=120
uninstall=
while [ $# -gt 0 ]; do
  case $1 in
    --version)
      needs_value "$1" $#
      version=$2
      shift 2
      ;;
    --base-url)
      needs_value "$1" $#
      base_url=$2
      shift 2
      ;;
    --keyring)
      needs_value "$1" $#
      keyring=$2
      shift 2
      ;;
    --prefix)
      needs_value "$1" $#
      prefix=$2
      shift 2
      ;;
    --timeout)
      needs_value "$1" $#
      timeout=$2
      shift 2
      ;;
    --uninstall)
      uninstall=yes
      shift
      ;;
    --help)
      usage
      exit 0
      ;;
    *)
      say "unknown argument: $(shown "$1")"
      usage >&2
      exit 2
      ;;
  esac
done

if [ -z "$prefix" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    prefix=/usr/local
  else
    [ -n "${HOME:-}" ] || die "HOME is not set: give --prefix DIR"
    prefix=$HOME/.local
  fi
fi
if [ -n "$uninstall" ]; then
  uninstall
  exit 0
fi

[ -n "$version" ] || die "this copy was not published with a release: give --version V"
case $version in
  *[!A-Za-z0-9.~+-]* | "") die "not a version: $(shown "$version")" ;;
esac
case $timeout in
  *[!0-9]* | "" | 0* | ???????*) die "not a number of seconds from 1 to 999999: $(shown "$timeout")" ;;
esac
base_url=${base_url:-$releases/$version}
base_url=${base_url%/}
# A URL of another kind would reach the downloader as something else: one starting with - as an
# option of curl's, one of another scheme as a file or a protocol nobody meant.
case $base_url in
  [Hh][Tt][Tt][Pp]://?* | [Hh][Tt][Tt][Pp][Ss]://?*) ;;
  *) die "the base URL must start with https:// or http://: $(shown_url "$base_url")" ;;
esac

# Git Bash and MSYS2 name Windows after the shell's environment (MINGW64_NT-10.0-19045,
# MSYS_NT-10.0-19045, UCRT64_NT-10.0-19045): there the release's zip is the one to take. The
# tarballs are named by the machine's `uname -m`; a few kernels name the same machine otherwise.
system=$(uname -s) || die "uname -s does not name this system"
machine=$(uname -m) || die "uname -m does not name this machine"
case $system in
  MINGW* | MSYS* | UCRT64_NT* | CLANG64_NT* | CLANGARM64_NT*) windows=yes ;;
  *) windows= ;;
esac
if [ -n "$windows" ]; then
  case $machine in
    x86_64) arch=x86_64 ;;
    *) die "tokenstamp has no Windows build for this machine ($machine, as uname -m names it)" ;;
  esac
  archive=tokenstamp-$version-windows-$arch.zip kind=zip
  top=${archive%.zip} program=bin/tokenstamp.exe built="Windows, $arch"
  gpgv_from="in MSYS2: pacman -S gnupg"
  command -v unzip >/dev/null 2>&1 ||
    die "unzip unpacks the Windows zip and is not installed (in MSYS2: pacman -S unzip)"
else
  case $machine in
    x86_64 | amd64) arch=x86_64 ;;
    aarch64 | arm64) arch=aarch64 ;;
    armv7l | armv8l) arch=armv7l ;;
    ppc64le | s390x | riscv64) arch=$machine ;;
    *) die "tokenstamp has no build for this machine ($machine, as uname -m names it)" ;;
  esac
  archive=tokenstamp-$version-linux-$arch.tar.gz kind=tarball
  top=${archive%.tar.gz} program=bin/tokenstamp built=$arch
  gpgv_from="Debian and Ubuntu: package gpgv; Fedora and RHEL: gnupg2"
fi

command -v gpgv >/dev/null 2>&1 ||
  die "gpgv checks the release's signature and is not installed ($gpgv_from)"
if command -v sha256sum >/dev/null 2>&1; then
  sha256() { sha256sum <"$1" | cut -d' ' -f1; }
elif command -v shasum >/dev/null 2>&1; then
  sha256() { shasum -a 256 <"$1" | cut -d' ' -f1; }
else
  die "neither sha256sum nor shasum is installed, and the $kind's checksum must be checked"
fi
# Each download runs in the background: a signal then ends the installer at once rather than
# when the download does, and a watchdog ends the download once $timeout seconds have passed,
# however the downloader's own timeouts and retries add up. Both are put there by exec, so that
# the ids the installer kills are theirs.
connect=$timeout
[ "$connect" -le 30 ] || connect=30
if command -v curl >/dev/null 2>&1; then
  downloader=curl
  fetch() {
    exec curl --fail --silent --show-error --location --proto '=https,http' \
      --proto-redir '=https,http' --connect-timeout "$connect" --max-time "$timeout" \
      --retry 2 --retry-max-time "$timeout" -o "$2" "$1"
  }
elif command -v wget >/dev/null 2>&1; then
  downloader=wget
  fetch() { exec wget --quiet --timeout="$connect" --tries=3 -O "$2" "$1"; }
else
  die "neither curl nor wget is installed: install one of them to download the release"
fi
command -v sleep >/dev/null 2>&1 || die "sleep is not installed, and it bounds each download"

fetcher=
watchdog=
scratch=
earlier=
cleanup() {
  [ -z "$fetcher" ] || kill "$fetcher" 2>/dev/null || :
  [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null || :
  # An earlier program renamed away, and the new one not yet in its place, gets its name back.
  if [ -n "$earlier" ] && [ ! -e "$target" ]; then
    mv -f "$earlier" "$target" 2>/dev/null || :
  fi
  if [ -n "$scratch" ]; then
    # Files written beside their targets and not yet renamed into place.
    if [ -f "$scratch/staged" ]; then
      while IFS= read -r staged; do
        rm -f "$staged"
      done <"$scratch/staged"
    fi
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# download URL FILE
download() {
  fetch "$1" "$2" &
  fetcher=$!
  (
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    exec sleep "$timeout" &
    sleeper=$!
    wait "$sleeper" && : >"$scratch/timed-out" && kill "$fetcher"
  ) >/dev/null 2>&1 &
  watchdog=$!
  ended=0
  wait "$fetcher" || ended=$?
  fetcher=
  kill "$watchdog" 2>/dev/null || :
  wait "$watchdog" || :
  watchdog=
  # Whichever ends it first, the watchdog or curl's own --max-time (status 28), it is the time.
  if [ -e "$scratch/timed-out" ] || { [ "$ended" -eq 28 ] && [ "$downloader" = curl ]; }; then
    die "could not download $(shown_url "$1") within $timeout s: nothing installed"
  fi
  [ "$ended" -eq 0 ] || die "could not download $(shown_url "$1")"
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tokenstamp-install.XXXXXX") ||
  die "cannot make a scratch folder in $(shown "${TMPDIR:-/tmp}")"

if [ -n "$keyring" ]; then
  if [ ! -f "$keyring" ] || [ ! -r "$keyring" ]; then
    die "no readable keyring at $(shown "$keyring")"
  fi
  # gpgv looks a keyring named without a slash up in its own home, not here.
  case $keyring in
    /*) ;;
    *) keyring=$PWD/$keyring ;;
  esac
elif [ -n "$published_keyring" ]; then
  keyring=$scratch/keyring.gpg
  printf '%s' "$published_keyring" | base64 -d >"$keyring" ||
    die "the keyring this copy carries is damaged"
else
  die "this copy carries no keyring: give --keyring FILE, the signer's tokenstamp-archive-keyring.gpg from a source you trust (not from beside the download)"
fi

for file in "$archive" SHA256SUMS SHA256SUMS.asc; do
  download "$base_url/$file" "$scratch/$file"
done

gpgv --keyring "$keyring" "$scratch/SHA256SUMS.asc" "$scratch/SHA256SUMS" >"$scratch/gpgv.log" 2>&1 || {
  cat "$scratch/gpgv.log" >&2
  die "the signature of SHA256SUMS does not hold for the keyring $(shown "$keyring"): nothing installed"
}
expected=$(awk -v name="$archive" '$2 == name || $2 == "*" name { print $1; exit }' "$scratch/SHA256SUMS") ||
  die "cannot read the signed SHA256SUMS: nothing installed"
[ -n "$expected" ] || die "the signed SHA256SUMS lists no $archive: nothing installed"
[ "$(sha256 "$scratch/$archive")" = "$expected" ] ||
  die "$archive does not match its checksum in the signed SHA256SUMS: nothing installed"

mkdir "$scratch/tree" || die "cannot make a folder in the scratch folder $scratch"
if [ -n "$windows" ]; then
  # MSYS2's runtime makes a symbolic link as a copy of what it names, which the checks of the
  # unpacked tree below would take for a regular file of the zip: the zip's own listing says what
  # each entry is before anything is unpacked (a mode of - or d for a file or a folder).
  unzip -Z "$scratch/$archive" '*' >"$scratch/listing" 2>"$scratch/unzip.log" || {
    cat "$scratch/unzip.log" >&2
    die "unzip cannot read $archive: nothing installed"
  }
  odd=$(LC_ALL=C awk '$1 !~ /^[-d]/ {
    sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ /, ""); print; exit }' \
    "$scratch/listing") || die "cannot list what $archive holds: nothing installed"
  [ -z "$odd" ] ||
    die "$archive holds what is not a regular file: $(shown "${odd#"$top"/}"): nothing installed"
  # -n: a name the zip holds twice is not written over, and nothing waits for an answer.
  unzip -q -n "$scratch/$archive" -d "$scratch/tree" </dev/null >"$scratch/unzip.log" 2>&1 || {
    cat "$scratch/unzip.log" >&2
    die "unzip cannot unpack $archive: nothing installed"
  }
else
  tar -xzf "$scratch/$archive" -C "$scratch/tree" 2>"$scratch/tar.log" || {
    cat "$scratch/tar.log" >&2
    die "tar cannot unpack $archive: nothing installed"
  }
fi
tree=$scratch/tree/$top
if [ ! -d "$tree/bin" ] || [ -h "$tree" ] || [ -h "$tree/bin" ]; then
  die "$archive holds no folder $top/bin: nothing installed"
fi

# What is installed is every file under bin/ and share/, and each must be a regular file of the
# tree itself: a symbolic link would bring in whatever it names, anywhere, and a name with a line
# feed would not survive the list below.
parts=bin
if [ -e "$tree/share" ] || [ -h "$tree/share" ]; then
  parts="bin share"
fi
nl='
'
# shellcheck disable=SC2086 # parts is one or two fixed words
long=$(cd "$tree" && find $parts -name "*$nl*" -print) ||
  die "cannot list what $archive holds: nothing installed"
# shellcheck disable=SC2086
odd=$(cd "$tree" && find $parts ! -type d ! -type f -print | LC_ALL=C sort) ||
  die "cannot list what $archive holds: nothing installed"
[ -z "$long" ] || die "$archive holds a name with a line feed in it: nothing installed"
[ -z "$odd" ] ||
  die "$archive holds what is not a regular file: $(shown "${odd%%"$nl"*}"): nothing installed"
# Windows has no execute bit for a zip made there to carry: the .exe is made executable below.
if [ ! -f "$tree/$program" ] || { [ -z "$windows" ] && [ ! -x "$tree/$program" ]; }; then
  die "$archive holds no executable $program: nothing installed"
fi
# shellcheck disable=SC2086
(cd "$tree" && find $parts -type f) | LC_ALL=C sort >"$scratch/list" ||
  die "cannot list what $archive holds: nothing installed"

# Windows neither replaces nor removes the file of a program that runs, but renames it: the
# earlier program is renamed away first and the new one takes its name at once; the earlier one
# is then removed, or left beside it while it still runs. Should the new one not take the name,
# the earlier one gets it back.
replace_in_use() {
  earlier=$target.old.$$
  if ! mv -f "$target" "$earlier"; then
    earlier=
    die "cannot rename the earlier $(shown "$target") away to put the new one in its place"
  fi
  if ! mv -f "$target.new.$$" "$target"; then
    left=$earlier earlier=
    mv -f "$left" "$target" ||
      die "cannot put $(shown "$target") in place, nor the earlier program back from $(shown "$left")"
    die "cannot put $(shown "$target") in place: the earlier program is back in its place"
  fi
  left=$earlier earlier=
  rm -f "$left" 2>/dev/null ||
    say "the earlier program still runs and is left as $(shown "$left"): remove it once it ends"
}

# existing FOLDER: prints the nearest of FOLDER and the folders above it that exists, and notes
# each one missing below it in $scratch/made, for the record of what the install made.
existing() {
  folder=$1
  while [ ! -e "$folder" ] && [ ! -h "$folder" ]; do
    printf '%s\n' "$folder" >>"$scratch/made" || return
    case $folder in
      */*) folder=${folder%/*} folder=${folder:-/} ;;
      *) folder=. ;;
    esac
  done
  printf '%s\n' "$folder"
}

# Nothing is written before every folder it goes to is known to take it, and every file is
# written beside its target before any is renamed into place, the program last: an install that
# fails leaves the prefix as it was, and a running pipeline never sees half a file, nor a program
# without its recipe.
while IFS= read -r file; do
  target=$prefix/$file
  [ ! -d "$target" ] || die "cannot write $(shown "$target"), a folder: nothing installed"
  folder=$(existing "${target%/*}") ||
    die "cannot write in the scratch folder $(shown "$scratch"): nothing installed"
  if [ ! -d "$folder" ] || [ ! -w "$folder" ]; then
    die "cannot write in $(shown "$folder"): nothing installed"
  fi
done <"$scratch/list"

while IFS= read -r file; do
  target=$prefix/$file
  mode=0644
  [ "${file#bin/}" = "$file" ] || mode=0755
  mkdir -p "${target%/*}" || die "cannot make $(shown "${target%/*}"): nothing installed"
  if ! { printf '%s\n' "$target.new.$$" >>"$scratch/staged" && cp "$tree/$file" "$target.new.$$" &&
    chmod "$mode" "$target.new.$$"; }; then
    die "cannot write $(shown "$target.new.$$"): nothing installed"
  fi
done <"$scratch/list"

{
  awk -v program="$program" '$0 != program' "$scratch/list" && echo "$program"
} >"$scratch/order" || die "cannot write in the scratch folder $(shown "$scratch"): nothing installed"
while IFS= read -r file; do
  target=$prefix/$file
  if [ -n "$windows" ] && [ "$file" = "$program" ] && { [ -e "$target" ] || [ -h "$target" ]; }; then
    replace_in_use
  else
    mv -f "$target.new.$$" "$target" || die "cannot put $(shown "$target") in place"
  fi
done <"$scratch/order"
rm -f "$scratch/staged"
record_install

echo "installed tokenstamp $version ($built) under $prefix:"
while IFS= read -r file; do
  echo "  $prefix/$file"
done <"$scratch/list"
case :${PATH:-}: in
  *:"$prefix/bin":*) ;;
  # The action and the component put it there themselves, and say so with TOKENSTAMP_ON_PATH.
  *) [ -n "${TOKENSTAMP_ON_PATH:-}" ] || echo "$prefix/bin is not on PATH: add it to run tokenstamp by name" ;;
esac
