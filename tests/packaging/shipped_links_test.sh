#!/usr/bin/env bash
# Every link in the documents a tarball ships resolves inside the tarball: the tree is staged as
# tools/dist stages it (the install, then the documents beside it), without building a release.
# A tree with broken links of each kind shows that the check finds them.
#
#   shipped_links_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -uo pipefail
cmake=$1 build=$2 source=$3
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tools/dist-common.sh
source "$source/tools/dist-common.sh"
need_tool python3
scratch_dir

stage=$work/tokenstamp-linux
"$cmake" --install "$build" --prefix "$stage" >/dev/null || fail "cmake --install exited with status $?"
(cd "$source" && dist_stage_documents "$stage") || fail "the documents could not be staged"
said=$("$source/tools/check-links" "$stage") || fail "the staged tarball has broken links:"$'\n'"$said"

broken=$work/broken
mkdir -p "$broken/docs"
cat >"$broken/README.md" <<'DOC'
# Title

## A heading

[fine](docs/page.md#a-part) [fine too](#a-heading) [web](https://example.com/x)
[gone](docs/missing.md)
[no heading](docs/page.md#nowhere)
[outside](../elsewhere.md)

```sh
echo "[in code](not-checked.md)"
```
DOC
printf '# Page\n\n## A part\n' >"$broken/docs/page.md"
touch "$work/elsewhere.md"
said=$("$source/tools/check-links" "$broken")
status=$?
((status == 1)) || fail "check-links exited with status $status over broken links"
for target in docs/missing.md docs/page.md#nowhere ../elsewhere.md; do
  grep -qF -- "README.md:" <<<"$(grep -F -- " $target:" <<<"$said")" ||
    fail "check-links did not name $target:"$'\n'"$said"
done
for target in docs/page.md#a-part '#a-heading' https://example.com/x not-checked.md; do
  ! grep -qF -- " $target:" <<<"$said" || fail "check-links named the good link $target"
done

exit "$failed"
