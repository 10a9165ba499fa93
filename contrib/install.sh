#!/bin/sh
# Installs a tokenstamp release from its tarball (on Windows, under Git Bash or MSYS2, from its
# zip), after checking that the release's signature holds for a keyring that did not come with the
# download, and that the archive is the one the signed checksums name. Nothing is installed unless
# both hold, and no option skips them.
#
#   install.sh [--version V] [--base-url URL] [--keyring FILE] [--prefix DIR] [--timeout SECONDS]
#   install.sh --from DIR [--version V] [--keyring FILE] [--prefix DIR]
#   install.sh --download-only DIR [--version V] [--arch NAME] [--base-url URL] [--keyring FILE]
#              [--timeout SECONDS]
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
       install.sh --from DIR [--version V] [--keyring FILE] [--prefix DIR]
       install.sh --download-only DIR [--version V] [--arch NAME] [--base-url URL]
                  [--keyring FILE] [--timeout SECONDS]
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
                   the longest one file's download may take, retries and redirects included
                   (default: 120, at most 999999)
  --from DIR       install from DIR, which holds the archive, SHA256SUMS and SHA256SUMS.asc as
                   --download-only leaves them, checked as a download is; nothing is downloaded
                   and DIR is only read
  --download-only DIR
                   download the archive, SHA256SUMS and SHA256SUMS.asc, check the signature and
                   the checksum, and leave the three files in DIR (made if missing); nothing is
                   installed
  --arch NAME      with --download-only, the platform whose archive to download, as the
                   release names it: linux-x86_64, linux-aarch64, linux-armv7l, linux-ppc64le,
                   linux-s390x, linux-riscv64 or windows-x86_64 (default: this machine's)
  --uninstall      remove what an install under the prefix put there, by the record it left
                   in \$PREFIX/share/tokenstamp/installed, and nothing else
  --help           print this and exit
EOF
}

say() {
  printf 'install.sh: %s\n' "$*" >&2
}

die() {
  said=yes
  say "$@"
  exit 1
}

# shown VALUE: VALUE with its control characters and backslashes escaped, so that a value refused
# as it came prints on one line, and cannot pass for a line of the installer's or the CI's own.
shown() {
  printf '%s.' "$1" | LC_ALL=C awk "$escaping"'
    { if (NR > 1) out = out "\\n"
      out = out escaped($0) }
    END { printf "%s", substr(out, 1, length(out) - 1) }'
}
# The awk function escaped(TEXT) of shown, for a program that shows many values in one run.
escaping='
  function escaped(text,  i, c, out) {
    if (!("\\" in escape)) {
      for (i = 1; i < 32; i++) escape[sprintf("%c", i)] = sprintf("\\%03o", i)
      escape["\177"] = "\\177"; escape["\\"] = "\\\\"; escape["\n"] = "\\n"
    }
    for (i = 1; i <= length(text); i++) { c = substr(text, i, 1); out = out (c in escape ? escape[c] : c) }
    return out
  }'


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

# has_control VALUE: VALUE holds a control character (a line feed included). The shell matches
# the bytes itself, dash, busybox sh and bash alike, in any locale: a process a URL would cost
# more than the match.
controls=
has_control() {
  [ -n "$controls" ] ||
    controls=$(printf '\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037\177')
  case $1 in
    *["$controls"]*) return 0 ;;
  esac
  return 1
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
  printf 'removing tokenstamp from %s:\n' "$(shown "$prefix")"
  printf '%s\n' "$entries" | sed -n 's/^file //p' | while IFS= read -r file; do
    if [ -e "$prefix/$file" ] || [ -h "$prefix/$file" ]; then
      rm -f "$prefix/$file" || die "cannot remove $(shown "$prefix/$file")"
      printf '  %s\n' "$(shown "$prefix/$file")"
    fi
  done
  printf '%s\n' "$entries" | sed -n 's/^folder //p' | awk '{ print ($0 == "." ? -1 : gsub("/", "/")) " " $0 }' |
    LC_ALL=C sort -k1,1nr | cut -d' ' -f2- | while IFS= read -r folder; do
    path=$prefix/$folder
    [ "$folder" != . ] || path=$prefix
    [ -d "$path" ] || continue
    if rmdir "$path" 2>/dev/null; then
      printf '  %s/\n' "$(shown "$path")"
    else
      printf '  %s/ stays: it holds what tokenstamp did not put there\n' "$(shown "$path")"
    fi
  done
}

version=$published_version
base_url=
keyring=
prefix=
timeout=120
uninstall=
from=
download_only=
platform=
read_arguments() {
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
      --from)
        needs_value "$1" $#
        from=$2
        shift 2
        ;;
      --download-only)
        needs_value "$1" $#
        download_only=$2
        shift 2
        ;;
      --arch)
        needs_value "$1" $#
        platform=$2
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
        # --base-url=URL is no option of ours, but its password is as secret as another's.
        misused "unknown argument: $(shown_url "$1")"
        ;;
    esac
  done
  # Each mode takes the options that mean something to it: one it would ignore is refused, so
  # that a caller never believes it was heeded.
  [ -z "$from" ] || [ -z "$download_only" ] || misused "--from and --download-only are two modes: give one"
  [ -z "$from" ] || [ -z "$base_url" ] || misused "--from installs from its folder and downloads nothing: --base-url has no place beside it"
  [ -z "$platform" ] || [ -n "$download_only" ] ||
    misused "--arch names what --download-only downloads: an install takes this machine's"
  [ -z "$download_only" ] || [ -z "$prefix" ] || misused "--download-only installs nothing: --prefix has no place beside it"
  [ -z "$uninstall" ] || [ -z "$from$download_only" ] ||
    misused "--uninstall removes an install: --from and --download-only have no place beside it"
}

# misused MESSAGE: a usage error.
misused() {
  say "$1"
  usage >&2
  exit 2
}

check_arguments() {
  [ -n "$version" ] || die "this copy was not published with a release: give --version V"
  case $version in
    *[!A-Za-z0-9.~+-]* | "") die "not a version: $(shown "$version")" ;;
  esac
  case $timeout in
    *[!0-9]* | "" | 0* | ???????*) die "not a number of seconds from 1 to 999999: $(shown "$timeout")" ;;
  esac
  # A folder named relative to here is made absolute, so that no tool takes a name that starts
  # with - for an option.
  case $from in
    /* | "") ;;
    *) from=$PWD/$from ;;
  esac
  case $download_only in
    /* | "") ;;
    *) download_only=$PWD/$download_only ;;
  esac
  [ -z "$from" ] || return 0
  base_url=${base_url:-$releases/$version}
  base_url=${base_url%/}
  # A URL of another kind would reach the downloader as something else: one starting with - as an
  # option of curl's, one of another scheme as a file or a protocol nobody meant, one with a line
  # feed as two lines of a CI log.
  has_control "$base_url" && die "the base URL holds a control character: $(shown_url "$base_url")"
  case $base_url in
    [Hh][Tt][Tt][Pp]://* | [Hh][Tt][Tt][Pp][Ss]://*) ;;
    *) die "the base URL must start with https:// or http://: $(shown_url "$base_url")" ;;
  esac
  url_rest=${base_url#*://}
  url_host=${url_rest%%[/?#]*}
  [ -n "${url_host##*@}" ] || die "the base URL names no host: $(shown_url "$base_url")"
}

pick_prefix() {
  if [ -z "$prefix" ]; then
    if [ "$(id -u)" -eq 0 ]; then
      prefix=/usr/local
    else
      [ -n "${HOME:-}" ] || die "HOME is not set: give --prefix DIR"
      prefix=$HOME/.local
    fi
  fi
}

# Git Bash and MSYS2 name Windows after the shell's environment (MINGW64_NT-10.0-19045,
# MSYS_NT-10.0-19045, UCRT64_NT-10.0-19045): there the release's zip is the one to take. The
# tarballs are named by the machine's `uname -m`; a few kernels name the same machine otherwise.
# --download-only --arch NAME takes NAME's archive, whatever this machine is.
pick_archive() {
  gpgv_from="Debian and Ubuntu: package gpgv; Fedora and RHEL: gnupg2; in MSYS2: pacman -S gnupg"
  if [ -z "$platform" ]; then
    names=$(uname -sm) || die "uname -sm does not name this system and machine"
    system=${names%% *} machine=${names##* }
    case $system in
      MINGW* | MSYS* | UCRT64_NT* | CLANG64_NT* | CLANGARM64_NT*)
        gpgv_from="in MSYS2: pacman -S gnupg"
        case $machine in
          x86_64) platform="windows-x86_64" ;;
          *) die "tokenstamp has no Windows build for this machine ($machine, as uname -m names it)" ;;
        esac
        ;;
      *)
        case $machine in
          x86_64 | amd64) platform=linux-x86_64 ;;
          aarch64 | arm64) platform=linux-aarch64 ;;
          armv7l | armv8l) platform=linux-armv7l ;;
          ppc64le | s390x | riscv64) platform=linux-$machine ;;
          *) die "tokenstamp has no build for this machine ($machine, as uname -m names it)" ;;
        esac
        gpgv_from="Debian and Ubuntu: package gpgv; Fedora and RHEL: gnupg2"
        ;;
    esac
  fi
  case $platform in
    windows-x86_64) windows=yes ;;
    linux-x86_64 | linux-aarch64 | linux-armv7l | linux-ppc64le | linux-s390x | linux-riscv64) windows= ;;
    *) die "not a platform tokenstamp is built for: $(shown "$platform") (linux-x86_64, linux-aarch64, linux-armv7l, linux-ppc64le, linux-s390x, linux-riscv64, windows-x86_64)" ;;
  esac
  arch=${platform#*-}
  if [ -n "$windows" ]; then
    archive=tokenstamp-$version-$platform.zip kind=zip
    top=${archive%.zip} program=bin/tokenstamp.exe built="Windows, $arch"
    if [ -z "$download_only" ] && ! command -v unzip >/dev/null 2>&1; then
      die "unzip unpacks the Windows zip and is not installed (in MSYS2: pacman -S unzip)"
    fi
  else
    archive=tokenstamp-$version-$platform.tar.gz kind=tarball
    top=${archive%.tar.gz} program=bin/tokenstamp built=$arch
  fi
}

# The largest file of each kind a download may bring: many times what a release holds today (an
# archive of under 1 MB, SHA256SUMS of a few kB, a signature of under 1 kB), and far from what
# would fill the scratch folder's disk.
archive_limit=67108864 sums_limit=1048576 signature_limit=65536

pick_tools() {
  command -v gpgv >/dev/null 2>&1 ||
    die "gpgv checks the release's signature and is not installed ($gpgv_from)"
  # sum_archive: in the background only, which it ends as the summing program.
  if command -v sha256sum >/dev/null 2>&1; then
    sum_archive() {
      exec sha256sum <"$scratch/$archive" >"$scratch/archive.sum"
    }
  elif command -v shasum >/dev/null 2>&1; then
    sum_archive() {
      exec shasum -a 256 <"$scratch/$archive" >"$scratch/archive.sum"
    }
  else
    die "neither sha256sum nor shasum is installed, and the $kind's checksum must be checked"
  fi
}

# Each download runs in the background: a signal then ends the installer at once rather than
# when the download does, and a watchdog ends the download once $timeout seconds a file have
# passed, however the downloader's own timeouts, retries and redirects add up, or once a file is
# larger than its limit, whether or not the server said its length. Both are put there by exec,
# so that the ids the installer kills are theirs.
pick_downloader() {
  connect=$timeout
  [ "$connect" -le 30 ] || connect=30
  # Both downloaders are kept from the configuration files of the job's home (-q first for curl,
  # --no-config for wget): a file committed where HOME points could send them anywhere, with
  # anything.
  if command -v curl >/dev/null 2>&1; then
    downloader=curl backstop=1
    # fetch URL FILE LIMIT [URL FILE LIMIT]...: every file in one run, --max-time and the
    # retries bounding each, --fail-early stopping at the first that fails, and a line written to
    # $scratch/transfers for each it ends, so that the one that failed is known.
    fetch() {
      largest_limit "$@"
      left=$#
      while [ "$left" -gt 0 ]; do
        url=$1 file=$2
        shift 3
        set -- "$@" -o "$file" "$url"
        left=$((left - 3))
      done
      exec curl -q --globoff --fail --fail-early --silent --show-error --location \
        --max-redirs "$redirects" --proto '=https,http' --proto-redir '=https,http' \
        --connect-timeout "$connect" --max-time "$timeout" --max-filesize "$largest" --retry 2 \
        --retry-max-time "$timeout" --write-out '%{http_code}\n' "$@" >"$scratch/transfers"
    }
  elif command -v wget >/dev/null 2>&1; then
    # The kinds of wget take different options, and one can crash on an option it was not built
    # with: the kind is told by what its help says, never by trying.
    wget_help=$(wget --help 2>&1) || :
    case $wget_help in
      "GNU Wget"*) ;;
      *BusyBox*)
        die "the wget here is busybox's, which follows every redirect, to ftp:// as well, and cannot be told not to: install curl or GNU wget"
        ;;
      *) die "the wget here is neither GNU wget nor busybox's, and its options are unknown: install curl or GNU wget" ;;
    esac
    downloader=wget backstop=0
    # GNU wget follows a redirect to any scheme it knows: it takes none, and download follows
    # each in the script.
    fetch() {
      exec wget --no-config --quiet --server-response --timeout="$connect" --tries=3 \
        --max-redirect=0 -O "$2" "$1" 2>"$scratch/response"
    }
  else
    die "neither curl nor wget is installed: install one of them to download the release"
  fi
  command -v sleep >/dev/null 2>&1 || die "sleep is not installed, and it bounds each download"
}
redirects=5
nl='
'
default_ifs=$IFS
# by_lines: unquoted expansions split at line feeds alone and match no patterns, for a loop over
# one of the install's lists; by_words: back as the shell splits them by default.
by_lines() {
  IFS=$nl
  set -f
}
by_words() {
  IFS=$default_ifs
  set +f
}

fetcher=
watchdog=
summer=
maker=
scratch=
staging=
tree=
stage="starting"
said=
signalled=
committed=
unrestored=
# undo: put the prefix back as the install found it, as far as the records in the scratch
# folder say what was done to it, and forget them: a second undo would take the files the first
# put back for new ones.
undo() {
  if [ -f "$scratch/placed" ]; then
    while IFS= read -r placed; do
      if [ -e "$placed.old.$$" ] || [ -h "$placed.old.$$" ]; then
        mv -f "$placed.old.$$" "$placed" 2>/dev/null || not_restored "$placed"
      elif [ ! -e "$tree/${placed#"$prefix"/}" ] && [ ! -h "$tree/${placed#"$prefix"/}" ]; then
        # Renamed in: a file, or a folder that the prefix did not have, of this install's alone.
        rm -rf "$placed"
      fi
    done <"$scratch/placed"
  fi
  # Renamed aside, and ended before the new file took the name.
  if [ -f "$scratch/aside" ]; then
    while IFS= read -r aside; do
      if [ -e "$aside.old.$$" ] || [ -h "$aside.old.$$" ]; then
        mv -f "$aside.old.$$" "$aside" 2>/dev/null || not_restored "$aside"
      fi
    done <"$scratch/aside"
  fi
  if [ -n "$staging" ]; then
    rm -rf "$staging"
    staging=
  fi
  # The folders it made, the deepest first.
  if [ -f "$scratch/made" ]; then
    LC_ALL=C awk '{ print gsub("/", "/") " " $0 }' "$scratch/made" | LC_ALL=C sort -k1,1nr |
      cut -d' ' -f2- | while IFS= read -r folder; do
      rmdir "$folder" 2>/dev/null || :
    done
  fi
  rm -f "$scratch/placed" "$scratch/aside" "$scratch/made"
}
# not_restored TARGET
not_restored() {
  unrestored=yes
  say "cannot put the earlier $(shown "$1") back from $(shown "$1.old.$$")"
}
cleanup() {
  ended=$?
  trap '' HUP INT TERM
  # A signal may have come inside a loop over one of the lists.
  by_words
  [ -z "$fetcher" ] || kill "$fetcher" 2>/dev/null || :
  [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null || :
  [ -z "$summer" ] || kill "$summer" 2>/dev/null || :
  if [ -n "$maker" ]; then
    kill "$maker" 2>/dev/null || :
    wait "$maker" 2>/dev/null || :
  fi
  if [ -n "$scratch" ]; then
    [ -n "$committed" ] || [ "$ended" -eq 0 ] || undo
    rm -rf "$scratch" ${staging:+"$staging"}
  fi
  if [ -n "$signalled" ]; then
    if [ -n "$committed" ]; then
      say "ended by SIG$signalled once tokenstamp $version was installed under $(shown "$prefix")"
    else
      say "ended by SIG$signalled while $stage: nothing installed"
    fi
  elif [ "$ended" -ne 0 ] && [ -z "$said" ]; then
    say "failed while $stage: nothing installed"
  fi
}
trap cleanup EXIT
trap 'signalled=HUP; exit 1' HUP
trap 'signalled=INT; exit 1' INT
trap 'signalled=TERM; exit 1' TERM

make_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tokenstamp-install.XXXXXX") ||
    die "cannot make a scratch folder in $(shown "${TMPDIR:-/tmp}")"
}

take_keyring() {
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
}

# watch SECONDS URL FILE LIMIT [URL FILE LIMIT]...: the watchdog of one run of the fetcher, its
# id in $scratch/fetcher, which it ends after SECONDS or once a file is larger than its limit.
# curl ends a download by its own --max-time; the watchdog ends wget's, and a second later, a
# curl's whose own bounds do not hold.
watch() {
  trap 'kill "$sleeper" "$measurer" 2>/dev/null; exit 0' TERM
  exec sleep "$1" &
  sleeper=$!
  shift
  (
    trap 'exit 0' TERM
    # A fraction of a second between two looks at a file's size, where sleep takes one: asked in
    # the background, where the answer costs the install no time.
    while sleep 0.2 2>/dev/null || sleep 1; do
      if ! within_limits "$@"; then
        : >"$scratch/too-large"
        kill "$(cat "$scratch/fetcher")"
        exit 0
      fi
    done
  ) &
  measurer=$!
  wait "$sleeper" && : >"$scratch/timed-out" && kill "$(cat "$scratch/fetcher")"
}

# redirected URL: the URL that wget's last answer, a redirect, names, made whole against URL.
redirected() {
  LC_ALL=C awk '
    { sub(/\r$/, "") }
    /^  HTTP\// { status = $2; location = ""; next }
    tolower($1) == "location:" { location = substr($0, index($0, ":") + 2) }
    END { if (status ~ /^3/ && location != "") { printf "%s", location } else exit 1 }' \
    "$scratch/response" || return 1
}

# within_limits URL FILE LIMIT [URL FILE LIMIT]...: no FILE is larger than its LIMIT; sets
# `over` to the arguments of the first that is.
within_limits() {
  while [ $# -gt 0 ]; do
    size=0
    [ ! -f "$2" ] || size=$(wc -c <"$2") || size=0
    if [ "$size" -gt "$3" ]; then
      over="$1 $3"
      return 1
    fi
    shift 3
  done
}

# largest_limit URL FILE LIMIT [URL FILE LIMIT]...: sets `largest` to the largest LIMIT.
largest_limit() {
  largest=$3
  while [ $# -gt 0 ]; do
    [ "$3" -le "$largest" ] || largest=$3
    shift 3
  done
}

# download URL FILE LIMIT [URL FILE LIMIT]...: with curl, every file in one run, which the
# watchdog gives as long as one file's download may take for each; with GNU wget, one a run, as
# the installer follows each redirect itself.
download() {
  if [ $# -gt 3 ] && [ "$downloader" = wget ]; then
    while [ $# -gt 0 ]; do
      download "$1" "$2" "$3"
      shift 3
    done
    return 0
  fi
  url=$1 hops=0
  largest_limit "$@"
  # A run's marks of the last; the first run of an install finds none, and starts no rm.
  if [ -e "$scratch/timed-out" ] || [ -e "$scratch/too-large" ]; then
    rm -f "$scratch/timed-out" "$scratch/too-large"
  fi
  : >"$scratch/transfers"
  : >"$scratch/fetcher"
  watch "$((timeout * ($# / 3) + backstop))" "$@" >/dev/null 2>&1 &
  watchdog=$!
  while :; do
    (
      # The kernel stops a file one block past the largest limit where the system has the bound
      # (Git Bash may not): the watchdog alone would let a fast server write much more first.
      ulimit -f "$((largest / 512 + 1))" 2>/dev/null || :
      if [ "$downloader" = wget ]; then
        fetch "$url" "$2" "$3"
      else
        fetch "$@"
      fi
    ) &
    fetcher=$!
    echo "$fetcher" >"$scratch/fetcher"
    [ ! -e "$scratch/timed-out" ] || kill "$fetcher" 2>/dev/null || :
    ended=0
    wait "$fetcher" || ended=$?
    fetcher=
    # GNU wget ends with status 8 on the redirect it does not follow.
    if [ "$downloader" != wget ] || [ "$ended" -ne 8 ] || [ -e "$scratch/timed-out" ] ||
      [ -e "$scratch/too-large" ]; then
      break
    fi
    location=$(redirected) || break
    has_control "$location" && die "$(shown_url "$1") is redirected to a URL with a control character: nothing installed"
    case $location in
      [Hh][Tt][Tt][Pp]://* | [Hh][Tt][Tt][Pp][Ss]://*) ;;
      //*) location=${url%%://*}:$location ;;
      /*)
        rest=${url#*://}
        location=${url%%://*}://${rest%%/*}$location
        ;;
      *:*) die "$(shown_url "$1") is redirected to $(shown_url "$location"), which is not https:// or http://: nothing installed" ;;
      *) location=${url%/*}/$location ;;
    esac
    hops=$((hops + 1))
    [ "$hops" -le "$redirects" ] ||
      die "$(shown_url "$1") is redirected more than $redirects times: nothing installed"
    url=$location
  done
  kill "$watchdog" 2>/dev/null || :
  wait "$watchdog" || :
  watchdog=
  if ! within_limits "$@"; then
    die "could not download $(shown_url "${over% *}"): it is larger than ${over##* } bytes: nothing installed"
  fi
  # The file that failed: curl writes a line for each transfer it ends, the failed one's
  # included; one that the watchdog or the kernel ended has none.
  if [ "$ended" -ne 0 ] && [ $# -gt 3 ]; then
    ends=0
    while IFS= read -r _; do
      ends=$((ends + 1))
    done <"$scratch/transfers"
    if [ "$ended" -ge 128 ] || [ -e "$scratch/timed-out" ] || [ -e "$scratch/too-large" ]; then
      ends=$((ends + 1))
    fi
    while [ "$ends" -gt 1 ] && [ $# -gt 3 ]; do
      shift 3
      ends=$((ends - 1))
    done
  fi
  # Whichever ends it first, the watchdog, the kernel or curl's own bounds (--max-time: status 28,
  # --max-filesize: 63), it is the time or the size.
  if [ -e "$scratch/too-large" ] || { [ "$ended" -eq 63 ] && [ "$downloader" = curl ]; }; then
    die "could not download $(shown_url "$1"): it is larger than $3 bytes: nothing installed"
  fi
  if [ -e "$scratch/timed-out" ] || { [ "$ended" -eq 28 ] && [ "$downloader" = curl ]; }; then
    die "could not download $(shown_url "$1") within $timeout s: nothing installed"
  fi
  [ "$ended" -eq 0 ] || die "could not download $(shown_url "$1")"
}

# The kernel's bound on a file is one for every file a process writes: the archive's would let
# the small files grow to 64 MiB before it stopped them, so they share a run of their own.
download_release() {
  stage="downloading the release"
  download "$base_url/$archive" "$scratch/$archive" "$archive_limit"
  download "$base_url/SHA256SUMS" "$scratch/SHA256SUMS" "$sums_limit" \
    "$base_url/SHA256SUMS.asc" "$scratch/SHA256SUMS.asc" "$signature_limit"
}

# A folder filled by --download-only, a cache or an image is trusted no more than a server: its
# files are copied to the scratch folder, where nothing else writes while they are checked and
# unpacked, and checked there as a download is.
copy_release() {
  stage="reading the release from the folder --from names"
  for name in "$archive" SHA256SUMS SHA256SUMS.asc; do
    [ -f "$from/$name" ] || die "$(shown "$from") holds no $(shown "$name"): nothing installed"
  done
  cp "$from/$archive" "$from/SHA256SUMS" "$from/SHA256SUMS.asc" "$scratch/" ||
    die "cannot copy the release from $(shown "$from"): nothing installed"
}

# The downloads are made in a scratch folder inside the folder they are left in, so that each
# takes its name by a rename, whole: a run that fails or is ended leaves no file half-written
# under a release's name.
make_download_scratch() {
  stage="making the folder --download-only names"
  if ! mkdir -p "$download_only" 2>/dev/null || [ ! -d "$download_only" ]; then
    die "cannot make the folder $(shown "$download_only"): nothing downloaded"
  fi
  scratch=$(mktemp -d "$download_only/.tokenstamp-download.XXXXXX" 2>/dev/null) ||
    die "cannot write in $(shown "$download_only"): nothing downloaded"
}

leave_downloads() {
  stage="leaving the files in the folder --download-only names"
  mv -f "$scratch/$archive" "$scratch/SHA256SUMS" "$scratch/SHA256SUMS.asc" "$download_only/" ||
    die "cannot rename the downloads into $(shown "$download_only")"
  printf 'downloaded tokenstamp %s (%s), its signature and checksum checked, into %s:\n' \
    "$version" "$platform" "$(shown "$download_only")"
  for name in "$archive" SHA256SUMS SHA256SUMS.asc; do
    printf '  %s\n' "$(shown "$download_only/$name")"
  done
}

# expiry FINGERPRINT: when the key of the keyring with that fingerprint, a primary key or a
# subkey, expires, in seconds since the epoch; nothing for a key that does not.
expiry() {
  mkdir -m 0700 "$scratch/gnupg" &&
    gpg --homedir "$scratch/gnupg" --batch --no-tty --with-colons --show-keys "$keyring" \
      2>/dev/null | LC_ALL=C awk -F: -v fingerprint="$1" '
      $1 == "pub" || $1 == "sub" { expires = $7 }
      $1 == "fpr" && toupper($10) == toupper(fingerprint) { found = 1; printf "%s", expires; exit }
      END { exit !found }'
}

# gpgv's exit status is 0 for a signature by a key the keyring also revokes: what it says on its
# status lines decides. A signature by a key that has expired since holds when it was made before
# the key's expiry, so that a key's date passing does not strand the releases it signed.
check_signature() {
  stage="checking the signature"
  # The status lines come to the shell by a pipe, which it reads whole, where it reads a file a
  # byte at a time; the shell reads them, and then the archive's checksum from SHA256SUMS,
  # which counts only once the signature holds: no process of its own for either.
  statuses=$(gpgv --status-fd 1 --keyring "$keyring" "$scratch/SHA256SUMS.asc" \
    "$scratch/SHA256SUMS" 2>"$scratch/gpgv.log") || :
  revoked='' bad='' unknown='' expired='' error='' pending='' good='' late=''
  by_lines
  for line in $statuses; do
    IFS=' '
    # shellcheck disable=SC2086 # a status line is split into its words on purpose
    set -- $line
    IFS=$nl
    [ "${1:-}" = "[GNUPG:]" ] || continue
    line_kind=${2:-} fingerprint=${3:-} signed_at=${5:-}
    case $line_kind in
      REVKEYSIG) revoked=yes ;;
      BADSIG) bad=yes ;;
      NO_PUBKEY) unknown=yes ;;
      EXPSIG) expired=yes ;;
      ERRSIG) error=yes ;;
      GOODSIG | EXPKEYSIG)
        pending=$line_kind
        continue
        ;;
      VALIDSIG)
        [ "$pending" != GOODSIG ] || good=yes
        [ "$pending" != EXPKEYSIG ] || late="$late $fingerprint:$signed_at"
        ;;
    esac
    pending=
  done
  by_words
  if [ -n "$revoked" ]; then verdict="signed by a revoked key"
  elif [ -n "$bad" ]; then verdict="the signature does not match"
  elif [ -n "$unknown" ]; then verdict="signed by a key that is not in the keyring"
  elif [ -n "$expired" ]; then verdict="the signature has expired"
  elif [ -n "$error" ]; then verdict="the signature cannot be checked"
  elif [ -n "$late" ]; then verdict="expired$late"
  elif [ -n "$good" ]; then verdict=good
  else verdict="no good signature"
  fi
  # A line may lack its line feed, the last one too.
  expected=
  while read -r sum name _ || [ -n "$sum" ]; do
    if [ "$name" = "$archive" ] || [ "$name" = "*$archive" ]; then
      expected=$sum
      break
    fi
    sum=
  done <"$scratch/SHA256SUMS"
  case $verdict in
    good) return 0 ;;
    expired\ *)
      command -v gpg >/dev/null 2>&1 ||
        refuse_signature "made by a key that has expired, and gpg, which reads when it expired from the keyring, is not installed"
      for signed in ${verdict#expired }; do
        ends=$(expiry "${signed%%:*}") || refuse_signature "the signature cannot be checked"
        if [ -z "$ends" ] || [ "${signed#*:}" -ge "$ends" ]; then
          refuse_signature "made after the key expired"
        fi
      done
      ;;
    *) refuse_signature "$verdict" ;;
  esac
}

# refuse_signature REASON
refuse_signature() {
  cat "$scratch/gpgv.log" >&2
  die "the signature of SHA256SUMS does not hold for the keyring $(shown "$keyring"): $1: nothing installed"
}

# The archive's checksum is computed while gpgv checks the signature, neither waiting for the
# other; it counts only once the signature holds.
start_checksum() {
  sum_archive &
  summer=$!
}

check_checksum() {
  stage="checking the $kind's checksum"
  [ -n "$expected" ] || die "the signed SHA256SUMS lists no $archive: nothing installed"
  wait "$summer" || die "cannot read the checksum of $archive: nothing installed"
  summer=
  sum=
  read -r sum _ <"$scratch/archive.sum" || :
  [ "$sum" = "$expected" ] ||
    die "$archive does not match its checksum in the signed SHA256SUMS: nothing installed"
}

# What the archive's own listing shows is refused before anything is unpacked: in the zip, what
# is not a file or a folder, which MSYS2's runtime would make a copy of what it names, and a name
# held twice, of which unzip would keep either; in the tarball, a hard link, which busybox tar
# makes to a file anywhere, even outside the folder it unpacks in. GNU tar's verbose listing marks
# one with h and "link to", busybox's lists it as a file with " -> " and its target.
# The tarball is decompressed once, for the listing and the unpacking both: gzip takes most of
# the time of either.
check_listing() {
  stage="reading the $kind's listing"
  if [ -n "$windows" ]; then
    unzip -Z "$scratch/$archive" '*' >"$scratch/listing" 2>"$scratch/unzip.log" || {
      cat "$scratch/unzip.log" >&2
      die "unzip cannot read $archive: nothing installed"
    }
    odd=$(LC_ALL=C awk '$1 !~ /^[-d]/ {
      sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ /, ""); print; exit }' \
      "$scratch/listing") || die "cannot list what $archive holds: nothing installed"
    [ -z "$odd" ] ||
      die "$archive holds what is not a regular file: $(shown "${odd#"$top"/}"): nothing installed"
    twice=$(unzip -Z1 "$scratch/$archive" 2>/dev/null | LC_ALL=C sort | uniq -d | head -n 1) ||
      die "cannot list what $archive holds: nothing installed"
    [ -z "$twice" ] || die "$archive holds $(shown "${twice#"$top"/}") twice: nothing installed"
    remode=yes
  else
    tarball=$scratch/$archive compressed=-z
    if command -v gzip >/dev/null 2>&1; then
      gzip -dc <"$scratch/$archive" >"$scratch/archive.tar" 2>"$scratch/tar.log" || {
        cat "$scratch/tar.log" >&2
        die "gzip cannot unpack $archive: nothing installed"
      }
      tarball=$scratch/archive.tar compressed=
    fi
    # The listing comes by a pipe, which the shell reads whole, where it reads a file a byte at a
    # time.
    # shellcheck disable=SC2086 # compressed is -z or nothing
    listing=$(tar -tv $compressed -f "$tarball" 2>"$scratch/tar.log") || {
      cat "$scratch/tar.log" >&2
      die "tar cannot unpack $archive: nothing installed"
    }
    # Each line: the mode, the owner, the size, the date and the time, then the name. Where each
    # file has the mode it is to have, and the umask is 022, which takes nothing from those modes,
    # no chmod is run.
    remode=
    by_lines
    for line in $listing; do
      case $line in
        h*) ;;
        -*" -> "*) ;;
        -*" $top/bin/"*)
          [ "${line%% *}" = -rwxr-xr-x ] || remode=yes
          continue
          ;;
        -*)
          [ "${line%% *}" = -rw-r--r-- ] || remode=yes
          continue
          ;;
        *) continue ;;
      esac
      by_words
      printf '%s\n' "$line" >"$scratch/linked"
      read -r _ _ _ _ _ name <"$scratch/linked"
      name=${name%% -> *} name=${name%% link to *}
      die "$archive holds a hard link: $(shown "${name#"$top"/}"): nothing installed"
    done
    by_words
  fi
}

# The archive is unpacked in a folder of its own inside the prefix, so that each part reaches its
# place by a rename within one disk, never by a copy: a folder the prefix lacks goes whole, in one
# rename, and only a file whose folder the prefix has goes by itself. The prefix and the folders
# above it that are missing are made here, and noted as made for the record and for undo.
make_staging() {
  stage="making a folder to unpack the $kind in"
  existing "$prefix" || die "cannot write in the scratch folder $(shown "$scratch"): nothing installed"
  if [ ! -d "$found" ] || [ ! -w "$found" ]; then
    die "cannot write in $(shown "$found"): nothing installed"
  fi
  staging=$prefix/.tokenstamp.new.$$
  # One that an install ended by SIGKILL left under this same process id holds what it held.
  if [ -e "$staging" ] || [ -h "$staging" ]; then
    rm -rf "$staging" || die "cannot remove $(shown "$staging"), which an earlier install left"
  fi
  # Made while the archive is decompressed and listed, which unpack waits for.
  mkdir -p "$staging" 2>"$scratch/mkdir.log" &
  maker=$!
}

# What is unpacked is the installing user's, root included (-o), with modes no wider than the
# umask lets a folder that mkdir makes have (--no-same-permissions): a folder of the archive may
# become one of the prefix's own.
unpack() {
  stage="unpacking the $kind"
  if ! wait "$maker"; then
    maker=
    cat "$scratch/mkdir.log" >&2
    die "cannot make the folder $(shown "$staging"): nothing installed"
  fi
  maker=
  if [ -n "$windows" ]; then
    # -n: nothing waits for an answer.
    unzip -q -n "$scratch/$archive" -d "$staging" </dev/null >"$scratch/unzip.log" 2>&1 || {
      cat "$scratch/unzip.log" >&2
      die "unzip cannot unpack $archive: nothing installed"
    }
  else
    # shellcheck disable=SC2086 # compressed is -z or nothing
    tar -x $compressed -o --no-same-permissions -f "$tarball" -C "$staging" 2>"$scratch/tar.log" || {
      cat "$scratch/tar.log" >&2
      die "tar cannot unpack $archive: nothing installed"
    }
  fi
  tree=$staging/$top
  if [ ! -d "$tree/bin" ] || [ -h "$tree" ] || [ -h "$tree/bin" ]; then
    die "$archive holds no folder $top/bin: nothing installed"
  fi
}

# What is installed is every file under bin/ and share/, and each must be a regular file of the
# tree itself: a symbolic link would bring in whatever it names, anywhere, and a name with a line
# feed would not survive the list below. The shell walks the tree itself, by its patterns and
# tests: a release holds a few files, and a process costs more than the walk.
check_tree() {
  stage="checking what the $kind holds"
  # Names the report can print as they are, without the escaping of shown: of letters, digits
  # and . _ / + - alone. A pattern of the shell tells, where has_control would cost a process.
  plain_names=yes
  files='' order='' plain='' programs='' recorded='' unpacked_folders=''
  walk bin
  if [ -e "$tree/share" ] || [ -h "$tree/share" ]; then
    walk share
  fi
  # Windows has no execute bit for a zip made there to carry: the .exe is made executable below.
  if [ ! -f "$tree/$program" ] || { [ -z "$windows" ] && [ ! -x "$tree/$program" ]; }; then
    die "$archive holds no executable $program: nothing installed"
  fi
}

# walk NAME: adds each file under $tree/NAME to the lists below, one a line, in the order of the
# bytes of the names in each folder, and refuses what is neither a file nor a folder: `files`,
# every one; `order`, every one but the program, which goes in last; `plain` and `programs`,
# those outside bin/ and in it; `recorded`, the record's lines; `unpacked_folders`, the folders.
# The lists live in the shell, which reads a file a byte at a time. Its variables are shared with
# the walks it starts: none is read after one returns.
walk() {
  if [ -h "$tree/$1" ] || { [ ! -f "$tree/$1" ] && [ ! -d "$tree/$1" ]; }; then
    die "$archive holds what is not a regular file: $(shown "$1"): nothing installed"
  fi
  if [ -f "$tree/$1" ]; then
    case $1 in
      *[!A-Za-z0-9._/+-]*) plain_names= ;;
    esac
    files=$files$1$nl
    [ "$1" = "$program" ] || order=$order$1$nl
    [ "$1" = "$record" ] || recorded="${recorded}file $1$nl"
    case $1 in
      bin/*) programs=$programs$1$nl ;;
      *) plain=$plain$1$nl ;;
    esac
    return 0
  fi
  unpacked_folders=$unpacked_folders$1$nl
  for entry in "$tree/$1"/* "$tree/$1"/.*; do
    case ${entry##*/} in
      . | ..) continue ;;
    esac
    # A pattern that matches nothing stays as it is written.
    [ -e "$entry" ] || [ -h "$entry" ] || continue
    entry=${entry#"$tree"/}
    case $entry in
      *"$nl"*) die "$archive holds a name with a line feed in it: nothing installed" ;;
    esac
    walk "$entry"
  done
}

# existing FOLDER: sets found to the nearest of FOLDER and the folders above it that exists, and
# notes each one missing below it in $scratch/made, for the record of what the install made.
# Called once a folder, not in a subshell: each costs a process.
existing() {
  found=$1
  while [ ! -e "$found" ] && [ ! -h "$found" ]; do
    printf '%s\n' "$found" >>"$scratch/made" || return
    case $found in
      */*) found=${found%/*} found=${found:-/} ;;
      *) found=. ;;
    esac
  done
}

# Nothing is renamed into the prefix before every folder it goes to is known to take it. Each
# file's unit, what one rename puts in place, is the highest of its folders that the prefix lacks,
# or the file itself where its folder is there; the units are written to $scratch/units, the
# program's last.
check_targets() {
  stage="checking the prefix"
  folders='' units='' last=''
  order=$order$record$nl$program$nl
  by_lines
  for file in $order; do
    target=$prefix/$file
    [ ! -d "$target" ] || die "cannot write $(shown "$target"), a folder: nothing installed"
    case $file in
      */*) folder=${file%/*} ;;
      *) folder=. ;;
    esac
    case $nl$folders$nl in
      *"$nl$folder$nl"*)
        found=${target%/*}
        while [ ! -e "$found" ] && [ ! -h "$found" ]; do
          found=${found%/*}
        done
        ;;
      *)
        folders=$folders$nl$folder
        existing "${target%/*}" || die "cannot write in the scratch folder $(shown "$scratch"): nothing installed"
        if [ ! -d "$found" ] || [ ! -w "$found" ]; then
          die "cannot write in $(shown "$found"): nothing installed"
        fi
        ;;
    esac
    # The unit: the file's name up to the first part below the folder that is there.
    within=${found#"$prefix"} within=${within#/}
    rest=${file#"$within"} rest=${rest#/}
    unit=${within:+$within/}${rest%%/*}
    if [ "$file" = "$program" ]; then
      last=$unit
    else
      case $nl$units$nl in
        *"$nl$unit$nl"*) ;;
        *) units=$units$nl$unit ;;
      esac
    fi
  done
  # The program's unit goes last, whatever else it holds.
  {
    for unit in $units; do
      [ "$unit" = "$last" ] || printf '%s\n' "$unit"
    done
    printf '%s\n' "$last"
  } >"$scratch/units" || die "cannot write in the scratch folder $(shown "$scratch"): nothing installed"
  by_words
}

# under FOLDER COMMAND OPTION NAMES: runs COMMAND OPTION on each of NAMES (one a line, none with
# a line feed, which check_tree refuses) with FOLDER before it, in one process; FOLDER may hold
# any byte.
under() {
  (
    base=$1 command=$2 option=$3 names=$4
    shift 4
    IFS=$nl
    set -f
    for name in $names; do
      set -- "$@" "$base/$name"
    done
    "$command" "$option" "$@"
  )
}

# The modes are set by one chmod each: the files of a release are few, and every process an
# install starts costs more than the file it writes.
stage_files() {
  stage="setting the modes of the files unpacked"
  # bin/'s files are made 0755, the others 0644, whatever the archive and the umask gave them.
  # The umask is read from a file, which costs no process as $(umask) would.
  { umask >"$scratch/umask" && read -r mask <"$scratch/umask"; } ||
    die "cannot write in the scratch folder $(shown "$scratch"): nothing installed"
  # A folder of the archive that goes whole is unpacked with its mode less the umask; one that
  # mkdir would make gets 0777 less the umask, which differs where the umask leaves the group or
  # others the right to write.
  if [ "$((0$mask & 022))" -ne "$((022))" ] &&
    ! under "$tree" chmod =rwx "$unpacked_folders"; then
    die "cannot set the modes of the folders unpacked in $(shown "$staging"): nothing installed"
  fi
  [ -n "$remode" ] || [ "$mask" != 0022 ] || {
    stage_record
    return
  }
  if ! { { [ -z "$plain" ] || under "$tree" chmod 0644 "$plain"; } && under "$tree" chmod 0755 "$programs"; }; then
    die "cannot set the modes of the files unpacked in $(shown "$staging"): nothing installed"
  fi
  stage_record
}

# stage_record: writes the record among the files unpacked: every file this install and any
# earlier one into the prefix put there and every folder they made, as lines `file PATH` and
# `folder PATH` under the prefix (`.` for the prefix itself), each once.
stage_record() {
  stage="writing the record of the install"
  if [ ! -d "$tree/${record%/*}" ]; then
    mkdir -p "$tree/${record%/*}" || die "cannot write $(shown "$tree/$record"): nothing installed"
  fi
  if ! {
    {
      printf '%sfile %s\n' "$recorded" "$record"
      if [ -f "$scratch/made" ]; then
        noted=
        while IFS= read -r made; do
          case $made in
            "$prefix") made=. ;;
            "$prefix"/*) made=${made#"$prefix"/} ;;
            *) continue ;;
          esac
          case $nl$noted$nl in
            *"$nl$made$nl"*) continue ;;
          esac
          noted=$noted$nl$made
          echo "folder $made"
        done <"$scratch/made"
      fi
    } >"$tree/$record" &&
      # The earlier record is sorted in with these lines, not copied by a process of its own.
      { [ ! -f "$prefix/$record" ] || LC_ALL=C sort -u -o "$tree/$record" "$tree/$record" "$prefix/$record"; }
  }; then
    die "cannot write $(shown "$tree/$record"): nothing installed"
  fi
}

# Each unit goes by a rename from the folder it was unpacked in. A file the prefix already has is
# renamed aside before the new one takes its name, rather than replaced, so that an install that
# fails or is ended puts it back; Windows, besides, only renames the file of a program that
# runs. Units that no name of the prefix holds yet, side by side in one folder, go in one mv. The
# program goes last: a running pipeline never sees a new program without its recipe. Once all are
# in place the earlier files are removed, or a program that still runs left beside the new one;
# so is what an install ended by SIGKILL left.
put_in_place() {
  stage="putting the files in place"
  group='' into=''
  while IFS= read -r unit; do
    target=$prefix/$unit
    case $unit in
      */*) folder=$prefix/${unit%/*} ;;
      *) folder=$prefix ;;
    esac
    if [ -n "$group" ] && { [ "$folder" != "$into" ] || [ -e "$target" ] || [ -h "$target" ]; }; then
      move_group
    fi
    if [ -e "$target" ] || [ -h "$target" ]; then
      [ "$unit" != "$program" ] || : >"$scratch/earlier"
      if ! { printf '%s\n' "$target" >>"$scratch/aside" && mv -f "$target" "$target.old.$$"; }; then
        die "cannot rename the earlier $(shown "$target") away to put the new one in its place: nothing installed"
      fi
      group=$unit into=$folder
      move_group
    else
      group=$group${group:+$nl}$unit into=$folder
    fi
  done <"$scratch/units"
  [ -z "$group" ] || move_group
  # Only a program that does what tokenstamp does stays: one of another machine, or a signed
  # archive's that is something else, is taken away again with every file, the earlier ones put
  # back. It runs under its own name, in the prefix: Windows runs a program by its .exe, and a
  # scratch folder may be mounted noexec.
  stage="running the installed $program"
  stamped=$(TOKENSTAMP_CHECK=t/k "$prefix/$program" --clone-url https://git.example.com/r.git \
    --token-env TOKENSTAMP_CHECK 2>&1) || :
  if [ "$stamped" != https://t%2Fk@git.example.com/r.git ]; then
    undo
    [ -z "$unrestored" ] || die "the $kind's $program does not run as tokenstamp on this machine, and not every earlier file is back"
    die "the $kind's $program does not run as tokenstamp on this machine: nothing installed"
  fi
  committed=yes
  by_lines
  for file in $order; do
    target=$prefix/$file
    set +f
    for left in "$target".old.* "$target".new.*; do
      [ -e "$left" ] || [ -h "$left" ] || continue
      case ${left##*.} in
        *[!0-9]* | "") continue ;;
      esac
      rm -f "$left" 2>/dev/null && continue
      if [ -n "$windows" ] && [ "$file" = "$program" ]; then
        say "the earlier program still runs and is left as $(shown "$left"): remove it once it ends"
      else
        say "cannot remove $(shown "$left")"
      fi
    done
    set -f
  done
  by_words
  # The folder of an install that still runs, into the same prefix, is its own.
  for left in "$prefix"/.tokenstamp.new.*; do
    [ "$left" != "$staging" ] || continue
    [ -e "$left" ] || [ -h "$left" ] || continue
    case ${left##*.} in
      *[!0-9]* | "") continue ;;
    esac
    ! kill -0 "${left##*.}" 2>/dev/null || continue
    rm -rf "$left" 2>/dev/null || say "cannot remove $(shown "$left")"
  done
}

# move_group: renames the units of $group (one a line), unpacked under $tree, to their names
# under the prefix, in $into: one alone to its name, several into their folder by one mv.
move_group() {
  by_lines
  set --
  for grouped in $group; do
    set -- "$@" "$tree/$grouped"
    printf '%s\n' "$prefix/$grouped" >>"$scratch/placed" ||
      die "cannot write in the scratch folder $(shown "$scratch"): nothing installed"
  done
  by_words
  if [ $# -eq 1 ]; then
    mv -f "$1" "$prefix/${1#"$tree"/}" && group='' && return
  else
    mv -f "$@" "$into/" && group='' && return
  fi
  # The unit named is the first that did not go.
  for source; do
    [ -e "$source" ] || [ -h "$source" ] || continue
    break
  done
  target=$prefix/${source#"$tree"/}
  undo
  [ -z "$unrestored" ] || die "cannot put $(shown "$target") in place, nor every earlier file back"
  [ "${source#"$tree"/}" != "$program" ] || [ ! -f "$scratch/earlier" ] ||
    die "cannot put $(shown "$target") in place: the earlier program is back in its place"
  die "cannot put $(shown "$target") in place: nothing installed"
}

# printf, not echo: dash's echo would turn an escaped line feed back into one.
# The prefix comes to awk by the environment: -v would take its backslashes for escapes.
report() {
  off_path=yes
  case :${PATH:-}: in
    *:"$prefix/bin":*) off_path= ;;
  esac
  # The action and the component put it there themselves, and say so with TOKENSTAMP_ON_PATH.
  [ -z "${TOKENSTAMP_ON_PATH:-}" ] || off_path=
  if [ -n "$plain_names" ]; then
    case $prefix in
      *[!A-Za-z0-9._/+-]*) ;;
      *)
        printf 'installed tokenstamp %s (%s) under %s:\n' "$version" "$built" "$prefix"
        by_lines
        for file in $files; do
          printf '  %s\n' "$prefix/$file"
        done
        by_words
        [ -z "$off_path" ] || printf '%s is not on PATH: add it to run tokenstamp by name\n' "$prefix/bin"
        return 0
        ;;
    esac
  fi
  printf '%s' "$files" >"$scratch/list" ||
    die "cannot write in the scratch folder $(shown "$scratch"): nothing installed"
  PREFIX=$prefix LC_ALL=C awk -v version="$version" -v built="$built" -v off_path="$off_path" "$escaping"'
    BEGIN { printf "installed tokenstamp %s (%s) under %s:\n", version, built, escaped(ENVIRON["PREFIX"]) }
    { print "  " escaped(ENVIRON["PREFIX"] "/" $0) }
    END { if (off_path != "") printf "%s is not on PATH: add it to run tokenstamp by name\n", escaped(ENVIRON["PREFIX"] "/bin") }' \
    "$scratch/list"
}

read_arguments "$@"
pick_prefix
if [ -n "$uninstall" ]; then
  uninstall
  exit 0
fi
check_arguments
pick_archive
pick_tools
[ -n "$from" ] || pick_downloader
if [ -n "$download_only" ]; then
  make_download_scratch
else
  make_scratch
fi
take_keyring
if [ -n "$from" ]; then
  copy_release
else
  download_release
fi
start_checksum
check_signature
check_checksum
if [ -n "$download_only" ]; then
  leave_downloads
  exit 0
fi
make_staging
check_listing
unpack
check_tree
check_targets
stage_files
put_in_place
report
