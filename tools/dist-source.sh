# shellcheck shell=bash
# Sourced by tools/dist: where the release's source comes from, and its source tarball.
#
#   source_origin              sets source_kind (checkout, tarball or plain), source_epoch,
#                              source_commit and source_said, which says where they came from:
#                              from git in a checkout, from SOURCE-RECORD in an unpacked source
#                              tarball, and in a plain tree with neither from SOURCE_DATE_EPOCH,
#                              which must then be given (with no commit); a SOURCE_DATE_EPOCH
#                              given takes the place of the time git or the record gives
#   source_tarball DIR VERSION writes DIR/tokenstamp-VERSION.tar.gz
#
# The source tarball is the tree of the commit, in a top folder tokenstamp-VERSION/, with
# SOURCE-RECORD beside it: the commit's time (the build's SOURCE_DATE_EPOCH) and its id, which a
# plain tree's record leaves out. One packer makes it in a checkout, in an unpacked source tarball
# and in a plain tree, from the same list of files, so that a source tarball made again from
# itself is the same bytes.
# $work is tools/dist's work directory.
# shellcheck disable=SC2154

SOURCE_RECORD=SOURCE-RECORD

# The record's lines are read as data, never run: a source tarball comes from elsewhere.
source_recorded() {
  sed -n "s/^$1=//p" "$SOURCE_RECORD"
}

source_origin() {
  local given=${SOURCE_DATE_EPOCH:-}
  [[ -z $given || $given =~ ^[0-9]+$ ]] || {
    echo "dist: SOURCE_DATE_EPOCH is '$given', not a time in seconds since 1970" >&2
    return 1
  }
  source_commit=
  if [[ -e .git ]]; then
    source_kind=checkout
    if ! source_epoch=$(git log -1 --format=%ct) || ! source_commit=$(git rev-parse HEAD); then
      echo "dist: git cannot read the commit of this checkout" >&2
      return 1
    fi
    source_said="the checkout's commit $source_commit, dated @$source_epoch by git"
  elif [[ -f $SOURCE_RECORD ]]; then
    source_kind=tarball
    source_epoch=$(source_recorded SOURCE_DATE_EPOCH)
    source_commit=$(source_recorded commit)
    # A plain tree's source tarball records no commit.
    [[ $source_epoch =~ ^[0-9]+$ && ($source_commit =~ ^[0-9a-f]{40}$ || -z $source_commit) ]] || {
      echo "dist: $SOURCE_RECORD records no time and commit" >&2
      return 1
    }
    source_said="commit $source_commit, dated @$source_epoch, as $SOURCE_RECORD records it"
    [[ -n $source_commit ]] ||
      source_said="a tree of no commit, dated @$source_epoch, as $SOURCE_RECORD records it"
  elif [[ -n $given ]]; then
    # A tree copied out of a checkout or a tarball, as a packager may build it: the time is the
    # one given, and no commit is known.
    source_kind=plain
    source_epoch=$given
    source_said="a plain tree (no .git, no $SOURCE_RECORD), dated @$source_epoch"
    source_said+=" by SOURCE_DATE_EPOCH as given"
  else
    echo "dist: neither a git checkout nor an unpacked source tarball (no .git, no $SOURCE_RECORD);" \
      "set SOURCE_DATE_EPOCH to the release's time to build this tree" >&2
    return 1
  fi
  if [[ -n $given && $given != "$source_epoch" ]]; then
    source_said+="; SOURCE_DATE_EPOCH=$given as given"
    source_epoch=$given
  fi
}

# source_stage DIR: the files of the source, without the record, copied into DIR. In a checkout
# they are the commit's, as git archive gives them (a change not committed is not the release's).
# In an unpacked source tarball or a plain tree they are every file but the record and what
# .gitignore names, the one place that says what a build leaves in the tree; it uses only two
# forms, /FOLDER/ at the top and a NAME pattern anywhere.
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
  {
    printf 'SOURCE_DATE_EPOCH=%s\n' "$source_epoch"
    [[ -z $source_commit ]] || printf 'commit=%s\n' "$source_commit"
  } >"$stage/$top/$SOURCE_RECORD"
  tar --create --directory="$stage" --sort=name --format=gnu --owner=0 --group=0 \
    --numeric-owner --mtime="@$source_epoch" --mode='u+rwX,go+rX,go-w' "$top" |
    gzip -9n >"$out/$top.tar.gz"
}
