#!/usr/bin/env bash
# The RPM packages that tools/dist made, one for each architecture of tools/dist-common.sh's
# table: each lists exactly the files it should, asks for nothing but rpm's own features, passes
# rpmlint with the project's overrides, installs with rpm into an empty root and runs there (a
# foreign architecture's through the user-mode emulator), holds the same program as the tarball
# and the sources' other files unchanged, and uninstalls without a trace.
#
#   rpm_test.sh DIST_DIR VERSION SOURCE_DIR
set -uo pipefail
dist=$1 version=$2 source=$3
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tools/dist-common.sh
source "$source/tools/dist-common.sh"
mapfile -t arches < <(dist_arches)
mapfile -t emulators < <(dist_emulators)
need_tool rpm rpmlint chroot "${emulators[@]}"
need_root "installing into a root of its own and changing into it"
chroot=$(command -v chroot)
scratch_dir

# Every path the package holds, directories included.
expected=(
  /usr/bin/tokenstamp
  /usr/share/bash-completion/completions/tokenstamp
  /usr/share/fish/vendor_completions.d/tokenstamp.fish
  /usr/share/licenses/tokenstamp
  /usr/share/licenses/tokenstamp/LICENSE
  /usr/share/man/man1/tokenstamp.1.gz
  /usr/share/tokenstamp
  /usr/share/tokenstamp/git-with-token.sh
  /usr/share/zsh/site-functions/_tokenstamp
)
[[ -e $source/tools/third-party-notice ]] && expected+=(/usr/share/licenses/tokenstamp/THIRD-PARTY)

# Installed path, and the source file it must be a copy of.
copies=(
  usr/share/bash-completion/completions/tokenstamp completion/tokenstamp.bash
  usr/share/zsh/site-functions/_tokenstamp completion/_tokenstamp
  usr/share/fish/vendor_completions.d/tokenstamp.fish completion/tokenstamp.fish
  usr/share/tokenstamp/git-with-token.sh contrib/git-with-token.sh
  usr/share/licenses/tokenstamp/LICENSE LICENSE
)

out=$(rpmlint -r "$source/packaging/rpm/tokenstamp.rpmlintrc" \
  "$dist"/tokenstamp-"$version"-1.*.rpm 2>&1)
grep -q ' 0 errors, 0 warnings, ' <<<"$out" || fail "rpmlint reports:"$'\n'"$out"

url=https://git.example.com/team/repo.git
for debArch in "${arches[@]}"; do
  dist_arch "$debArch"
  arch=$arch_rpm tarArch=$arch_uname
  mapfile -t emulator < <(dist_run_on_host "$debArch")
  rpm=$dist/tokenstamp-$version-1.$arch.rpm
  [[ -f $rpm ]] || {
    fail "there is no ${rpm##*/}"
    continue
  }
  query() { rpm -qp --qf "$1" "$rpm" 2>/dev/null; }

  got=$(query '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}')
  [[ $got == "tokenstamp $version 1 $arch MIT" ]] || fail "$arch: the header says '$got'"
  got=$(rpm -qlp "$rpm" 2>/dev/null)
  want=$(printf '%s\n' "${expected[@]}" | sort)
  [[ $got == "$want" ]] || fail "$arch: rpm -qlp lists"$'\n'"$got"$'\n'"instead of"$'\n'"$want"
  # A static program needs nothing installed beside it; rpm itself always asks for its features.
  got=$(rpm -qpR "$rpm" 2>/dev/null | grep -v '^rpmlib(')
  [[ -z $got ]] || fail "$arch: the package depends on"$'\n'"$got"
  # The package's changelog tells what CHANGELOG.md tells: one entry per release, newest first,
  # with every item line as written there (rpm expands macros in a changelog).
  changelog=$(rpm -qp --changelog "$rpm" 2>/dev/null)
  got=$(sed -n 's/^\* .* - \([^ ]*\)$/\1/p' <<<"$changelog")
  want=$(sed -n 's/^## \([^ ]*\) - .*/\1-1/p' "$source/CHANGELOG.md")
  [[ $got == "$want" ]] ||
    fail "$arch: the changelog's entries are"$'\n'"$got"$'\n'"not"$'\n'"$want"
  got=$(grep -v -e '^\* ' -e '^$' <<<"$changelog")
  want=$(sed -n '/^## /,$p' "$source/CHANGELOG.md" | grep -e '^- ' -e '^  [^ ]')
  [[ $got == "$want" ]] || fail "$arch: the changelog's items are not CHANGELOG.md's"

  root=$work/$arch
  mkdir "$root"
  flags=()
  ((${#emulator[@]} == 0)) || flags=(--ignorearch)
  rpm --root "$root" --dbpath /var/lib/rpm -i "${flags[@]}" "$rpm" >"$work/rpm.log" 2>&1 || {
    fail "$arch: rpm -i failed:"$'\n'"$(cat "$work/rpm.log")"
    continue
  }

  tar -xzf "$dist/tokenstamp-$version-linux-$tarArch.tar.gz" -C "$work" \
    "tokenstamp-$version-linux-$tarArch/bin/tokenstamp"
  cmp -s "$root/usr/bin/tokenstamp" "$work/tokenstamp-$version-linux-$tarArch/bin/tokenstamp" ||
    fail "$arch: the installed binary is not the tarball's"
  zcat "$root/usr/share/man/man1/tokenstamp.1.gz" | cmp -s - "$source/man/tokenstamp.1" ||
    fail "$arch: the installed man page is not the source's"
  if [[ -e $source/tools/third-party-notice ]]; then
    dist_notice "$source" "$debArch" |
      cmp -s - "$root/usr/share/licenses/tokenstamp/THIRD-PARTY" ||
      fail "$arch: THIRD-PARTY is not the $debArch notice"
  fi
  for ((i = 0; i < ${#copies[@]}; i += 2)); do
    cmp -s "$root/${copies[i]}" "$source/${copies[i + 1]}" ||
      fail "$arch: /${copies[i]} is not ${copies[i + 1]}"
  done

  run=(/usr/bin/tokenstamp)
  if ((${#emulator[@]} > 0)); then
    cp "$(command -v "${emulator[0]}")" "$root/${emulator[0]}"
    run=("/${emulator[0]}" /usr/bin/tokenstamp)
  fi
  got=$(env -i 'T=s3cr3t/t0ken' "$chroot" "$root" "${run[@]}" --clone-url "$url" --token-env T 2>&1)
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/team/repo.git ]] ||
    fail "$arch: the installed program printed '$got'"
  ((${#emulator[@]} == 0)) || rm -f "$root/${emulator[0]}"

  rpm --root "$root" --dbpath /var/lib/rpm -e tokenstamp >"$work/rpm.log" 2>&1 ||
    fail "$arch: rpm -e failed:"$'\n'"$(cat "$work/rpm.log")"
  left=$(cd "$root" && find . ! -type d ! -path './var/lib/rpm/*')
  [[ -z $left ]] || fail "$arch: rpm -e left"$'\n'"$left"
done

exit "$failed"
