# shellcheck shell=bash
# Sourced by tools/dist: where the release's source comes from, and its source tarball.
#
#   source_origin              sets source_kind (checkout or tarball), source_epoch and
#                              source_commit: from git in a checkout, from SOURCE-RECORD in an
#                              unpacked source tarball
#   source_tarball DIR VERSION writes DIR/tokenstamp-VERSION.tar.gz
#
# The source tarball is the tree of the commit, in a top folder tokenstamp-VERSION/, with
# SOURCE-RECORD beside it: the commit's time (the build's SOURCE_DATE_EPOCH) and its id. One packer
# makes it in a checkout and in an unpacked source tarball, from the same list of files, so that a
# source tarball made again from itself is the same bytes.
# $work is tools/dist's work directory.
# shellcheck disable=SC2154

SOURCE_RECORD=SOURCE-RECORD

# The record's lines are read as data, never run: a source tarball comes from elsewhere.
source_recorded() {
  sed -n "s/^$1=//p" "$SOURCE_RECORD"
}

source_origin() {
  if [[ -e .git ]]; then
    source_kind=checkout
    if ! source_epoch=$(git log -1 --format=%ct) || ! source_commit=$(git rev-parse HEAD); then
      echo "dist: git cannot read the commit of this checkout" >&2
      return 1
    fi
  elif [[ -f $SOURCE_RECORD ]]; then
    source_kind=tarball
    source_epoch=$(source_recorded SOURCE_DATE_EPOCH)
    source_commit=$(source_recorded commit)
    [[ $source_epoch =~ ^[0-9]+$ && $source_commit =~ ^[0-9a-f]{40}$ ]] || {
      echo "dist: $SOURCE_RECORD records no time and commit" >&2
      return 1
    }
  else
    echo "dist: neither a git checkout nor an unpacked source tarball (no .git, no $SOURCE_RECORD)" >&2
    return 1
  fi
}

# source_stage DIR: the files of the source, without the record, copied into DIR. In a checkout
# they are the commit's, as git archive gives them (a change not committed is not the release's).
# In an unpacked source tarball they are every file but the record and what .gitignore names, the
# one place that says what a build leaves in the tree; it uses only two forms, /FOLDER/ at the top
# and a NAME pattern anywhere.
source_stage() {
  local dir=$1 line prune=(-false) skip=()
  mkdir -p "$dir"
  if [[ $source_kind == checkout ]]; then
    git archive --format=tar HEAD | tar -x -C "$dir"
    return
  fi
  while IFS= read -r line; do
    [[ -z $line || $line == '#'* ]] && continue
    if [[ $line =~ ^/([^/*]+)/$ ]]; then
      prune+=(-o -path "./${BASH_REMATCH[1]}")
    elif [[ $line != */* ]]; then
      skip+=(! -name "$line")
    else
      echo "dist: .gitignore's line '$line' is of a form the source packer does not read" >&2
      return 1
    fi
  done <.gitignore
  find . \( "${prune[@]}" \) -prune -o -type f ! -path "./$SOURCE_RECORD" "${skip[@]}" -print0 |
    tar --create --no-recursion --null --files-from=- | tar --extract --directory="$dir"
}

source_tarball() {
  local out=$1 top=tokenstamp-$2
  local stage=$work/source
  rm -rf "$stage"
  source_stage "$stage/$top" || return 1
  printf 'SOURCE_DATE_EPOCH=%s\ncommit=%s\n' "$source_epoch" "$source_commit" \
    >"$stage/$top/$SOURCE_RECORD"
  tar --create --directory="$stage" --sort=name --format=gnu --owner=0 --group=0 \
    --numeric-owner --mtime="@$source_epoch" --mode='u+rwX,go+rX,go-w' "$top" |
    gzip -9n >"$out/$top.tar.gz"
}
