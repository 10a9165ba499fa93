#!/usr/bin/env bash
# tools/dist twice, from two copies of this commit in different directories and one after the
# other: the artifacts must be the same to the byte. The first run's packages must then pass
# Debian's package checker with no error and no warning, the checksums must hold, each tarball
# must hold what a user installs, and each binary must print the URL on its architecture. The RPM
# packages and the image are checked by their own scripts: what they hold, that they install or
# unpack into an empty root, and that the program runs there.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need git lintian qemu-user-static rpm rpmlint skopeo umoci python3
commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for copy in first second; do
  git clone --quiet --no-checkout . "$work/$copy"
  git -C "$work/$copy" checkout --quiet --detach "$commit"
  "$work/$copy/tools/dist" >"$work/$copy.log" 2>&1 || {
    cat "$work/$copy.log"
    exit 1
  }
done

first=$work/first/build/dist
second=$work/second/build/dist
diff <(cd "$first" && ls) <(cd "$second" && ls)
failed=0
for file in "$first"/*; do
  cmp -s "$file" "$second/${file##*/}" || {
    echo "not reproducible: ${file##*/} differs between the two runs"
    failed=1
  }
done

(cd "$first" && sha256sum --check --quiet SHA256SUMS)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/first/build/dist-work/amd64/build/CMakeCache.txt")
for deb in amd64 arm64; do
  lintian --fail-on error,warning "$first/tokenstamp_${version}_$deb.deb" 2>/dev/null || failed=1
done

url=https://git.example.com/team/repo.git
for arch in x86_64 aarch64; do
  name=tokenstamp-$version-linux-$arch
  listing=$(tar -tzf "$first/$name.tar.gz")
  for member in bin/tokenstamp share/man/man1/tokenstamp.1 \
    share/bash-completion/completions/tokenstamp README.md LICENSE; do
    grep -qx -- "$name/$member" <<<"$listing" || {
      echo "$name.tar.gz lacks $member"
      failed=1
    }
  done
  tar -xzf "$first/$name.tar.gz" -C "$work"
  run=()
  [[ $arch == aarch64 ]] && run=(qemu-aarch64-static)
  got=$(T='s3cr3t/t0ken' "${run[@]}" "$work/$name/bin/tokenstamp" --clone-url "$url" --token-env T)
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/team/repo.git ]] || {
    echo "$name/bin/tokenstamp printed '$got'"
    failed=1
  }
done

bash tests/release/rpm_test.sh "$first" "$version" "$work/first" || failed=1
bash tests/release/oci_test.sh "$first" "$version" "$work/first" \
  "$(git -C "$work/first" log -1 --format=%ct)" || failed=1

((failed == 0)) &&
  echo "dist: reproducible, checksums hold, lintian and rpmlint clean, every artifact runs"
exit "$failed"
