#!/usr/bin/env bash
# CPack builds tokenstamp_<version>_<arch>.deb holding the program, its compressed man page, its
# completion, copyright and changelog; Debian's package checker finds no error and no warning in
# it, and the program runs from the unpacked package.
set -uo pipefail
cpack=$1 build=$2 version=$3
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool dpkg dpkg-deb lintian
scratch_dir

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  echo "FAIL: cpack exited with status $?"
  cat "$work/cpack.log"
  exit 1
}

arch=$(dpkg --print-architecture)
deb=$work/out/tokenstamp_${version}_${arch}.deb
if [[ ! -f $deb ]]; then
  echo "FAIL: no $(basename "$deb"); cpack made:"
  ls "$work/out"
  exit 1
fi

fields=(Package tokenstamp Version "$version" Architecture "$arch" Suggests bash-completion)
for ((i = 0; i < ${#fields[@]}; i += 2)); do
  got=$(dpkg-deb -f "$deb" "${fields[i]}")
  [[ $got == "${fields[i + 1]}" ]] || fail "${fields[i]} is '$got', not '${fields[i + 1]}'"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for path in ./usr/bin/tokenstamp ./usr/share/man/man1/tokenstamp.1.gz \
  ./usr/share/bash-completion/completions/tokenstamp ./usr/share/zsh/vendor-completions/_tokenstamp \
  ./usr/share/fish/vendor_completions.d/tokenstamp.fish ./usr/share/tokenstamp/git-with-token.sh \
  ./usr/share/doc/tokenstamp/copyright ./usr/share/doc/tokenstamp/changelog.gz; do
  grep -qx -- "$path" <<<"$contents" || fail "$path is not in the package"
done

# A directory that holds nothing is left behind on the user's system for no file of the package.
while IFS= read -r dir; do
  fail "the package holds the empty directory $dir"
done < <(awk '{ path[NR] = $0 } END {
    for (i = 1; i <= NR; i++) {
      if (path[i] !~ /\/$/) continue
      holds = 0
      for (j = 1; j <= NR && !holds; j++) holds = j != i && index(path[j], path[i]) == 1
      if (!holds) print path[i]
    }
  }' <<<"$contents")

# As root the checker only adds a caution on standard error; its findings go to standard output.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>/dev/null ||
  fail "lintian reports:"$'\n'"$(cat "$work/lintian.log")"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x exited with status $?"
root=$work/root/usr/share
zcat "$root/man/man1/tokenstamp.1.gz" | cmp -s - "${BASH_SOURCE[0]%/*}/../../man/tokenstamp.1" ||
  fail "the packaged man page is not the source's"
# The newest changelog entry is this version's, as the package manager shows it.
top=$(zcat "$root/doc/tokenstamp/changelog.gz" | head -n 1)
[[ $top == "tokenstamp ($version) unstable; urgency=medium" ]] ||
  fail "the changelog begins with '$top'"
out=$(TS_DEB_TOKEN='s3cr3t/t0ken' "$work/root/usr/bin/tokenstamp" \
  --clone-url https://git.example.com/team/repo.git --token-env TS_DEB_TOKEN)
[[ $out == https://s3cr3t%2Ft0ken@git.example.com/team/repo.git ]] ||
  fail "unpacked program printed '$out'"

exit "$failed"
