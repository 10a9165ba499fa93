#!/usr/bin/env bash
# The lines docs/install.md gives for the APT and RPM repositories and the RPM package, run as
# printed, unattended (standard input empty, no terminal). In a clean bookworm root, the .sources
# lines saved as tokenstamp.sources and the commands that put them and the key in place install
# the program from the served repository. For dnf, which this machine has but no RPM-based root to
# run in, each command of the block runs against an empty root of its own (rpm --root, dnf
# --installroot, every absolute path under the root): the .repo lines, the key imported before dnf
# reads the repository and `dnf install -y` install it, and without -y dnf stops at its question;
# the package's own lines install it from the folder holding it and SHA256SUMS, as the README
# shows them too. The page's lines that remove each again leave nothing of it: no file named for
# it (the package APT downloaded and the lists it fetched included), none of dnf's cache of the
# repository and no gpg-agent of dnf's running for it, and none of the folders the RPM made.
#
#   package_lines_test.sh DIST_DIR SOURCE_DIR CACHE_DIR
#
# CACHE_DIR holds the clean root that apt_repo_test.sh makes; this test runs after it.
set -uo pipefail
dist=$(realpath "$1") source=$(realpath "$2") cache=$3
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool dnf rpm python3 chroot
need_root "installing packages into roots of their own"
chroot=$(command -v chroot)
dnf=$(command -v dnf) rpm=$(command -v rpm)
scratch_dir
# dnf starts a gpg-agent for each root's keyring, which would outlive the root.
stop_also="pgrep -f -- 'gpg-agent --homedir $work/' | xargs -r kill; rm -rf '$work'"
base=$cache/bookworm-apt.tar
[[ -f $base ]] || {
  echo "FAIL: no clean root at $base: apt_repo_test.sh makes it"
  exit 1
}
page=$source/docs/install.md
url=https://git.example.com/team/repo.git
want=https://s3cr3t%2Ft0ken@git.example.com/team/repo.git
serve "$dist"

# The APT lines, in a fresh copy of the clean root, from a folder holding the key and the file.
sources=$(printed_block "$page" deb822 Signed-By)
commands=$(printed_block "$page" sh 'tokenstamp.sources')
if [[ -z $sources || -z $commands ]]; then
  fail "docs/install.md prints no .sources lines or no commands that put them in place"
else
  root=$work/apt
  mkdir "$root"
  tar -xf "$base" -C "$root"
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  mkdir "$root/release"
  cp "$dist/tokenstamp-archive-keyring.gpg" "$root/release/"
  printf '%s\n' "${sources//"$(placeholder)"/$served}" >"$root/release/tokenstamp.sources"
  if ! env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$chroot" "$root" sh -e -c "cd /release
$commands" </dev/null >"$work/apt.log" 2>&1; then
    fail "the APT lines failed:"$'\n'"$(cat "$work/apt.log")"
  else
    got=$(env -i T=s3cr3t/t0ken "$chroot" "$root" tokenstamp --clone-url "$url" --token-env T 2>&1)
    [[ $got == "$want" ]] || fail "after the APT lines, the program printed '$got'"
    # ... and the lines that take it away again leave no file of the repository's.
    commands=$(printed_block "$page" sh 'rm /etc/apt/sources.list.d/tokenstamp.sources')
    if ! env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$chroot" "$root" sh -e -c "$commands" \
      </dev/null >"$work/apt.log" 2>&1; then
      fail "the lines that remove the APT repository failed:"$'\n'"$(cat "$work/apt.log")"
    else
      left=$(cd "$root" && { find . -path ./release -prune -o -name '*tokenstamp*' -print &&
        find var/lib/apt/lists -name '127.0.0.1*'; } | LC_ALL=C sort)
      [[ -z $left ]] || fail "after the lines that remove the APT repository, the root holds"$'\n'"$left"
    fi
  fi
fi

# rooted NAME COMMANDS: COMMANDS (lines of sh) run in $work/NAME, each absolute path they name
# (after a blank) put under the empty root $work/NAME.root, and rpm and dnf working on that root.
# Standard input is empty; the output goes to $work/NAME.log. NAME holds no blank, which dnf's
# reposdir would split at.
rooted() {
  # shellcheck disable=SC2016 # the inner shell expands ROOT
  local root=$work/$1.root to=' "$ROOT"/'
  mkdir -p "$root"
  # shellcheck disable=SC2016 # the inner shell expands its own variables
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin ROOT="$root" DNF="$dnf" RPM="$rpm" bash -e -c '
      rpm() { "$RPM" --root "$ROOT" "$@"; }
      dnf() {
        "$DNF" --installroot "$ROOT" --setopt=reposdir="$ROOT/etc/yum.repos.d" \
          --setopt=install_weak_deps=False --releasever=/ --forcearch=x86_64 --nodocs "$@"
      }
      cd "$0"
      eval "$1"' "$work/$1" "${2// \//$to}" </dev/null >"$work/$1.log" 2>&1
}
# runs NAME: the program installed in $work/NAME.root stamps the URL.
runs() {
  local got
  got=$(env -i T=s3cr3t/t0ken "$chroot" "$work/$1.root" /usr/bin/tokenstamp --clone-url "$url" \
    --token-env T 2>&1)
  [[ $got == "$want" ]] || fail "$1: the installed program printed '$got'"
}

repo=$(printed_block "$page" ini repo_gpgcheck)
commands=$(printed_block "$page" sh 'tokenstamp.repo')
key=$(sed -n 's|^gpgkey=file://||p' <<<"$repo")
if [[ -z $repo || -z $commands || $key != /* ]]; then
  fail "docs/install.md prints no .repo lines naming a key file, or no commands that put them in place"
else
  # while IFS='|' read NAME CHANGE OUTCOME: the commands changed by the sed script CHANGE must
  # install the program (OUTCOME installs) or fail saying OUTCOME.
  while IFS='|' read -r name change outcome; do
    dir=${name// /-}
    mkdir -p "$work/$dir"
    cp "$dist/tokenstamp-archive-keyring.asc" "$work/$dir/"
    # dnf reads gpgkey= outside its root.
    printf '%s\n' "${repo//"$(placeholder)"/$served}" |
      sed "s|^gpgkey=file://.*|gpgkey=file://$work/$dir.root$key|" >"$work/$dir/tokenstamp.repo"
    if rooted "$dir" "$(sed "$change" <<<"$commands")"; then
      if [[ $outcome == installs ]]; then
        runs "$dir"
        # Asked as the lines asked, whose RPM database may be one of the user's home.
        rooted "$dir" 'rpm -q gpg-pubkey' || fail "$name: the key is not in the root's RPM database"
      else
        fail "$name: the lines passed:"$'\n'"$(cat "$work/$dir.log")"
      fi
    elif [[ $outcome == installs ]]; then
      fail "$name: the lines failed:"$'\n'"$(cat "$work/$dir.log")"
    elif ! grep -qF -- "$outcome" "$work/$dir.log"; then
      fail "$name: the lines did not say '$outcome':"$'\n'"$(cat "$work/$dir.log")"
    fi
  done <<'ROWS'
as printed|p|installs
without -y|s/ -y / /|Is this ok [y/N]:
ROWS

  # The page's lines that take it away again leave no file of the repository's, and no agent.
  commands=$(printed_block "$page" sh 'dnf clean all')
  root=$work/as-printed.root
  if [[ -z $commands ]]; then
    fail "docs/install.md prints no lines that remove the RPM repository"
  elif ! rooted as-printed "$commands"; then
    fail "the lines that remove the RPM repository failed:"$'\n'"$(cat "$work/as-printed.log")"
  else
    left=$(cd "$root" && find . -name 'tokenstamp*' | LC_ALL=C sort)
    [[ -z $left ]] || fail "after the lines that remove the RPM repository, the root holds"$'\n'"$left"
    agents=$(pgrep -a -f -- "gpg-agent --homedir $root/")
    [[ -z $agents ]] || fail "after the lines that remove the RPM repository, gpg-agent runs on:"$'\n'"$agents"
  fi
fi

# The package's lines, from a folder holding it and SHA256SUMS; the README prints the same dnf line.
commands=$(printed_block "$page" sh 'dnf install -y ./')
line=$(grep '^dnf install' <<<"$commands")
grep -qxF -- "$line" "$source/README.md" || fail "the README does not print '$line'"
package=${line##* ./}
mkdir "$work/package"
cp "$dist/SHA256SUMS" "$dist/$package" "$work/package/" || fail "the release has no $package"
if ! rooted package "$commands"; then
  fail "the RPM package's lines failed:"$'\n'"$(cat "$work/package.log")"
else
  runs package
  # The lines that remove it leave nothing under /usr/share, where the root had nothing.
  commands=$(printed_block "$page" sh 'rmdir --ignore-fail-on-non-empty')
  if [[ -z $commands ]]; then
    fail "docs/install.md prints no lines that remove the RPM package"
  elif ! rooted package "$commands"; then
    fail "the lines that remove the RPM package failed:"$'\n'"$(cat "$work/package.log")"
  else
    left=$(cd "$work/package.root" && find usr/share -mindepth 1 | LC_ALL=C sort)
    [[ -z $left ]] || fail "after the lines that remove the RPM package, the root holds"$'\n'"$left"
  fi
fi

exit "$failed"
