#!/usr/bin/env bash
# Where tools/dist takes the release's time and commit from, and what it says it used: git in a
# checkout, SOURCE-RECORD in an unpacked source tarball, SOURCE_DATE_EPOCH in a plain tree with
# neither (as a packager builds a copied tree), which it refuses without that time; a time given
# takes the place of git's or the record's. A plain tree's source tarball records its time and no
# commit, and made again from itself unpacked is the same bytes.
#
#   dist_source_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool git tar gzip
scratch_dir
commit_time=1700000000
given=1650000000

# tree DIR: a small source tree, with a file that .gitignore names as a build's and a build
# folder, neither of which a source tarball may hold.
tree() {
  mkdir -p "$1/docs" "$1/build"
  printf '/build/\n*.swp\n' >"$1/.gitignore"
  printf 'source\n' >"$1/README.md"
  printf 'page\n' >"$1/docs/page.md"
  printf 'left by an editor\n' >"$1/docs/page.md.swp"
  printf 'built\n' >"$1/build/out"
}

# sourced DIR TIME SCRIPT: SCRIPT run by bash in DIR with tools/dist-source.sh sourced, and
# SOURCE_DATE_EPOCH set to TIME ("-" for unset).
sourced() {
  local dir=$1 time=$2 script=$3 setting=()
  [[ $time == - ]] || setting=("SOURCE_DATE_EPOCH=$time")
  (cd "$dir" && env -u SOURCE_DATE_EPOCH "${setting[@]}" bash -c \
    "source \"\$1/tools/dist-source.sh\" && $script" sourced "$source_dir")
}

# origin DIR TIME: source_origin run in DIR, printing its status, kind, time, commit and what it
# said, one a line, its complaint last.
origin() {
  # shellcheck disable=SC2016 # the sourcing shell expands them
  sourced "$1" "$2" 'said=$(mktemp) && { source_origin 2>"$said"; status=$?; } &&
    printf "%s\n" "$status" "${source_kind:-}" "${source_epoch:-}" "${source_commit:-}" \
      "${source_said:-}" "$(cat "$said")" && rm "$said"'
}

tree "$work/checkout"
git -C "$work/checkout" init --quiet
git -C "$work/checkout" add .gitignore README.md docs/page.md
GIT_AUTHOR_DATE=@$commit_time GIT_COMMITTER_DATE=@$commit_time git -C "$work/checkout" \
  -c user.name=t -c user.email=t@tokenstamp.invalid commit --quiet -m one
commit=$(git -C "$work/checkout" rev-parse HEAD)

tree "$work/tarball"
printf 'SOURCE_DATE_EPOCH=%s\ncommit=%s\n' "$commit_time" "$commit" >"$work/tarball/SOURCE-RECORD"
tree "$work/no-commit"
printf 'SOURCE_DATE_EPOCH=%s\n' "$commit_time" >"$work/no-commit/SOURCE-RECORD"
tree "$work/bad-commit"
printf 'SOURCE_DATE_EPOCH=%s\ncommit=not-a-commit\n' "$commit_time" >"$work/bad-commit/SOURCE-RECORD"
tree "$work/no-time"
printf 'commit=%s\n' "$commit" >"$work/no-time/SOURCE-RECORD"
tree "$work/plain"

# Each row: its name, the tree, the SOURCE_DATE_EPOCH given ("-" for none), then what
# source_origin must give: its status, the kind, the time, the commit, and a part of what it says
# (of its complaint, when it fails).
rows=(
  "a checkout|checkout|-|0|checkout|$commit_time|$commit|dated @$commit_time by git"
  "a checkout given a time|checkout|$given|0|checkout|$given|$commit|SOURCE_DATE_EPOCH=$given as given"
  "an unpacked source tarball|tarball|-|0|tarball|$commit_time|$commit|as SOURCE-RECORD records it"
  "a source tarball given a time|tarball|$given|0|tarball|$given|$commit|SOURCE_DATE_EPOCH=$given as given"
  "a source tarball that records no commit|no-commit|-|0|tarball|$commit_time||a tree of no commit, dated @$commit_time"
  "a record whose commit is not an id|bad-commit|-|1|||-|records no time and commit"
  "a record with no time|no-time|-|1|||-|records no time and commit"
  "a plain tree given a time|plain|$given|0|plain|$given||a plain tree (no .git, no SOURCE-RECORD), dated @$given by SOURCE_DATE_EPOCH"
  "a plain tree given no time|plain|-|1|||-|set SOURCE_DATE_EPOCH to the release's time"
  "a plain tree given a time that is not a number|plain|yesterday|1|||-|SOURCE_DATE_EPOCH is 'yesterday'"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name dir time status kind epoch want_commit said <<<"$row"
  mapfile -t got < <(origin "$work/$dir" "$time")
  [[ ${got[0]} == "$status" ]] ||
    fail "$name: source_origin returned ${got[0]}, not $status: ${got[*]:4}"
  if ((status == 0)); then
    [[ ${got[1]} == "$kind" && ${got[2]} == "$epoch" && ${got[3]} == "$want_commit" ]] ||
      fail "$name: the source is '${got[1]}', dated '${got[2]}', commit '${got[3]}';" \
        "not '$kind', '$epoch', '$want_commit'"
    [[ ${got[4]} == *"$said"* ]] || fail "$name: it said '${got[4]}', not '$said'"
  else
    [[ ${got[5]} == *"$said"* ]] || fail "$name: it complained '${got[5]}', not '$said'"
  fi
done

# source_tarball_of DIR TIME: the source tarball of DIR, in DIR.out beside it.
source_tarball_of() {
  mkdir -p "$1.out"
  sourced "$1" "$2" "work=\$(mktemp -d) && source_origin && source_tarball '$1.out' 9.9 &&
    rm -rf \"\$work\""
}

# The plain tree's source tarball: its files and a record of the time given and no commit; made
# again from itself unpacked, with no time given, the same bytes.
source_tarball_of "$work/plain" "$given" || fail "a plain tree: no source tarball was made"
made=$work/plain.out/tokenstamp-9.9.tar.gz
listing=$(tar -tzf "$made" 2>/dev/null | grep -v '/$' | LC_ALL=C sort)
held=(.gitignore README.md SOURCE-RECORD docs/page.md)
[[ $listing == "$(printf 'tokenstamp-9.9/%s\n' "${held[@]}")" ]] ||
  fail "a plain tree's source tarball holds:"$'\n'"$listing"
record=$(tar -xzOf "$made" tokenstamp-9.9/SOURCE-RECORD 2>/dev/null)
[[ $record == "SOURCE_DATE_EPOCH=$given" ]] ||
  fail "a plain tree's source tarball records '$record', not the time given alone"
mkdir -p "$work/unpacked"
tar -xzf "$made" -C "$work/unpacked"
source_tarball_of "$work/unpacked/tokenstamp-9.9" - ||
  fail "a plain tree's source tarball unpacked: no source tarball was made"
cmp -s "$made" "$work/unpacked/tokenstamp-9.9.out/tokenstamp-9.9.tar.gz" ||
  fail "a plain tree's source tarball made again from itself differs"

exit "$failed"
