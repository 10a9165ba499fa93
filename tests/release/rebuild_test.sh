#!/usr/bin/env bash
# tools/rebuild fails, and says which file or input, for each way a release and its rebuild can
# part; and passes a copy with nothing changed. The comparison rows compare the release with a
# changed copy of itself (tools/rebuild --compare); the input rows run tools/rebuild on a copy
# whose buildinfo or source tarball is changed and listed again in SHA256SUMS, which it must refuse
# before it makes a root.
#
#   rebuild_test.sh RELEASE_DIR SOURCE_DIR
#
# RELEASE_DIR is a release made by tools/dist, SOURCE_DIR the tree whose tools/rebuild is tried.
set -uo pipefail
release=$1 source_dir=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool rpmsign diffoscope apt-get python3 sha256sum unzip zip openssl osslsigncode
need_root "making a Debian root"
# shellcheck source=tools/dist-common.sh
source "$source_dir/tools/dist-common.sh"
scratch_dir
rebuild=$source_dir/tools/rebuild
buildinfos=("$release"/tokenstamp-*.buildinfo)
version=${buildinfos[0]##*/tokenstamp-}
version=${version%.buildinfo}
[[ -f $release/tokenstamp-$version.tar.gz ]] || {
  echo "FAIL: $release holds no source tarball and buildinfo of one version"
  exit 1
}
deb=tokenstamp_${version}_arm64.deb
mapfile -t listed < <(sed 's/^[0-9a-f]*  //' "$release/SHA256SUMS")

# relisted FILE: FILE of the copy listed again in its SHA256SUMS, with its new checksum (the rows'
# changes call it).
# shellcheck disable=SC2317
relisted() {
  local sum
  sum=$(sha256sum <"$1" | cut -d' ' -f1)
  sed -i "s|^[0-9a-f]*  ${1##*/}\$|$sum  ${1##*/}|" SHA256SUMS
}

# row NAME MODE STATUS EXPECTED CHANGE: in a copy of the release, CHANGE (shell words run in the
# copy) is made; then tools/rebuild, in MODE compare (the release against the copy as its
# rebuild), signed (the copy, which holds what only a key holder makes, against the release as its
# rebuild) or inputs (on the copy), must exit with STATUS and print EXPECTED.
row() {
  local name=$1 mode=$2 status=$3 expected=$4 change=$5 copy=$work/copy said got=0
  rm -rf "$copy"
  cp -a "$release" "$copy"
  (cd "$copy" && eval "$change") || {
    fail "$name: the change could not be made"
    return
  }
  if [[ $mode == compare ]]; then
    said=$(timeout 600 "$rebuild" --compare "$release" "$copy" 2>&1) || got=$?
  elif [[ $mode == signed ]]; then
    said=$(timeout 600 "$rebuild" --compare "$copy" "$release" 2>&1) || got=$?
  else
    said=$(timeout 600 "$rebuild" "$copy" 2>&1) || got=$?
  fi
  ((got == status)) || fail "$name: tools/rebuild exited with $got, not $status; it said: ${said:0:2000}"
  [[ $said == *"$expected"* ]] || fail "$name: tools/rebuild did not say '$expected'; it said: ${said:0:2000}"
  printf '%s\n' "$said" >"$work/said"
}

row "an unchanged copy" compare 0 "same     $deb" ":"
# Every listed file is reported, each once, and only the changed one differs.
for name in "${listed[@]}"; do
  [[ $(grep -c -x -F "same     $name" "$work/said") == 1 ]] ||
    fail "an unchanged copy: '$name' is not reported once as the same"
done

row "a changed byte in one .deb" compare 1 "differs  $deb" \
  "printf 'X' | dd of=$deb bs=1 seek=2000 conv=notrunc status=none"
for name in "${listed[@]}"; do
  [[ $name == "$deb" ]] && continue
  grep -q -x -F "same     $name" "$work/said" ||
    fail "a changed byte in one .deb: '$name' is not reported the same"
done

row "a file the rebuild did not make" compare 1 "the rebuild made no install.sh" "rm install.sh"

# The Windows program Authenticode-signed, its zip packed again and the bill listing the new zip:
# the zip is left out by name, and the bill compared with the zip's checksum taken as the
# release's.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tokenstamp rebuild test" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/signer.key" -out "$work/signer.pem" 2>/dev/null
zip=tokenstamp-$version-$DIST_WINDOWS.zip
signed="mkdir unpacked && unzip -q $zip -d unpacked &&
  dist_authenticode unpacked/tokenstamp-$version-$DIST_WINDOWS/bin/tokenstamp.exe $work/signer.pem $work/signer.key &&
  before=\$(sha256sum <$zip | cut -d' ' -f1) && rm $zip &&
  (cd unpacked && find . -type f | sort | zip -X -D -9 -q ../$zip -@) && rm -r unpacked &&
  sed -i \"s/\$before/\$(sha256sum <$zip | cut -d' ' -f1)/\" tokenstamp-$version.cdx.json"
row "a zip whose program carries an Authenticode signature" signed 0 \
  "left out $zip: its program carries an Authenticode signature" "$signed"
grep -q -x -F "same     tokenstamp-$version.cdx.json" "$work/said" ||
  fail "a zip whose program carries an Authenticode signature: the bill is not reported the same"

row "a buildinfo naming a version the mirror does not have" inputs 1 \
  "do not serve zip 9.9-nowhere, which the buildinfo names" \
  "sed -i 's/^ zip (= .*)/ zip (= 9.9-nowhere)/' tokenstamp-$version.buildinfo &&
   grep -q '^ zip (= 9.9-nowhere)' tokenstamp-$version.buildinfo &&
   relisted tokenstamp-$version.buildinfo"

# The source tarball packed again with SOURCE-RECORD's time one second later.
later="mkdir unpacked && tar -xzf tokenstamp-$version.tar.gz -C unpacked &&
  record=unpacked/tokenstamp-$version/SOURCE-RECORD &&
  epoch=\$(sed -n 's/^SOURCE_DATE_EPOCH=//p' \$record) &&
  sed -i \"s/^SOURCE_DATE_EPOCH=.*/SOURCE_DATE_EPOCH=\$((epoch + 1))/\" \$record &&
  tar -czf tokenstamp-$version.tar.gz -C unpacked tokenstamp-$version && rm -r unpacked &&
  relisted tokenstamp-$version.tar.gz"
row "a source tarball whose recorded time differs" inputs 1 "they are not of one release" "$later"

row "a source tarball that SHA256SUMS does not list" inputs 1 \
  "tokenstamp-$version.tar.gz is missing from" "printf 'x' >>tokenstamp-$version.tar.gz"

exit "$failed"
