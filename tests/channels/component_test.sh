#!/usr/bin/env bash
# The GitLab CI/CD component, run by gitlab-ci-local with the shell executor in a project that
# includes templates/tokenstamp.yml with its inputs, as a project includes the component: a job
# that extends .tokenstamp finds tokenstamp on its PATH, and the git recipe under
# $TOKENSTAMP_PREFIX, after the before_script checked and installed a signed release served over
# HTTP, outside the checkout; with another key the job fails before its script and nothing is
# installed, and so it does with a gpgv planted in the checkout, a version that would print lines
# of its own, a base URL with a password (which it never prints), a server that never answers
# (within the timeout input) and a signed installer that installs nothing; no failing job leaves
# files behind. The signature is judged by gpgv's status lines (a revoked key, an expired one
# before and after it expired); the downloads are bounded in time and size for curl and for wget,
# read no configuration of the checkout's, take no control byte in the base URL, follow wget's
# redirects to http(s) only, and refuse BusyBox's wget by name. Every temporary folder lies
# outside the checkout, and so does every PATH folder the component keeps, however it leads there.
# With a cache-dir, a first job keeps the release and its installer there with the marker, and a
# second installs from it with no server to reach; an entry with a changed byte in its installer
# or its tarball is warned of, removed and made anew from a download; a cache-dir that cannot be
# written is a warning, the release installed all the same; a cache-dir in the checkout,
# as written, through a link or under one, relative or climbing by .. is refused before anything is
# written; an installer that cannot install from a folder installs by download and the job says why
# the cache-dir was not used.
#
#   component_test.sh DIST_DIR SOURCE_DIR NODE_MODULES
set -uo pipefail
dist=$(realpath "$1") source=$(realpath "$2") modules=$(realpath "$3")
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool node git rsync curl wget gpg gpgv python3 timeout
need_file "$modules/.bin/gitlab-ci-local" "the npm test tools (npm ci)"
scratch_dir
stop_also="gpgconf --kill all >/dev/null 2>&1; rm -rf '$work'"
unanswering
stop_also+="; kill $silent_pid"
misbehaving "$work/www/genuine"
stop_also+="; kill $misbehaving_pid"
mkdir "$work/www"
cp -a "$dist" "$work/www/genuine"
serve "$work/www"

# The block docs/install.md prints takes the component with inputs it has, into a job that
# extends the hidden job it defines.
block=$(printed_block "$source/docs/install.md" yaml 'component: ')
[[ -n $block ]] || fail "docs/install.md prints no block that includes the component"
declared=$(sed -n '1,/^---$/s/^    \([a-z-]*\):$/\1/p' "$source/templates/tokenstamp.yml")
passed=$(awk '/^    inputs:/ { on = 1; next }
  on && /^      [a-z-]+:/ { sub(/:.*/, ""); print $1; next } { on = 0 }' <<<"$block")
[[ -n $passed ]] || fail "docs/install.md passes the component no inputs"
while read -r input; do
  grep -qx -- "$input" <<<"$declared" ||
    fail "docs/install.md passes '$input', which the component does not take"
done <<<"$passed"
job=$(sed -n 's/^  extends: //p' <<<"$block")
grep -qx -- "$job:" "$source/templates/tokenstamp.yml" ||
  fail "docs/install.md extends '$job', which the component does not define"

export GNUPGHOME=$work/gnupg
mkdir -m 0700 "$GNUPGHOME"
other_key "$work/other.gpg"

# pipeline NAME KEYRING: a project whose pipeline includes the component with KEYRING committed
# as ci/tokenstamp-archive-keyring.gpg, run by gitlab-ci-local, with $work/NAME.tmp as its TMPDIR
# and stopped after a minute; its output goes to $work/NAME.log. For one call, `base` is the
# base-url input (by default the served release), `inputs` more lines of inputs, `variables` the
# job's variables, `script` the job's script, and `plant` shell code run in the project before it
# is committed.
pipeline() {
  local project=$work/$1
  mkdir -p "$project/templates" "$project/ci" "$work/$1.tmp"
  cp "$source/templates/tokenstamp.yml" "$project/templates/"
  cp "$2" "$project/ci/tokenstamp-archive-keyring.gpg"
  cat >"$project/.gitlab-ci.yml" <<EOF
include:
  - local: templates/tokenstamp.yml
    inputs:
      base-url: ${base:-$served/genuine}
      keyring: ci/tokenstamp-archive-keyring.gpg
${inputs:-}

clone:
  extends: .tokenstamp
  variables:
    T: s3cr3t/t0ken
${variables:-}
  script:
${script:-    - tokenstamp --clone-url https://git.example.com/team/repo.git --token-env T
    - test -f "\$TOKENSTAMP_PREFIX/share/tokenstamp/git-with-token.sh" && echo "recipe found"
    - case \$TOKENSTAMP_PREFIX in "\$CI_PROJECT_DIR"/*) echo "prefix in the checkout" ;; esac
    - echo "prefix at \$TOKENSTAMP_PREFIX"}
EOF
  (cd "$project" && eval "${plant:-:}")
  git -C "$project" init --quiet
  git -C "$project" add --all
  git -C "$project" -c user.name=test -c user.email=test@tokenstamp.invalid commit --quiet -m pipeline
  (cd "$project" && timeout 60 env -i PATH="$modules/.bin:/usr/bin:/bin" HOME="$work" \
    TMPDIR="$work/$1.tmp" gitlab-ci-local --no-color clone >"$work/$1.log" 2>&1)
}

if ! pipeline good "$dist/tokenstamp-archive-keyring.gpg"; then
  fail "the pipeline failed:"$'\n'"$(cat "$work/good.log")"
else
  grep -q 'clone > https://s3cr3t%2Ft0ken@git.example.com/team/repo.git$' "$work/good.log" ||
    fail "the job did not print the URL:"$'\n'"$(cat "$work/good.log")"
  grep -q 'clone > recipe found$' "$work/good.log" ||
    fail "the job did not find the recipe under TOKENSTAMP_PREFIX:"$'\n'"$(cat "$work/good.log")"
  ! grep -q 'clone > prefix in the checkout' "$work/good.log" ||
    fail "the job installed tokenstamp in the checkout"
  left=$(find "$work/good.tmp" -mindepth 1 -maxdepth 1 ! -name 'tokenstamp.*')
  [[ -z $left ]] || fail "the job left $left behind"
fi

if pipeline other "$work/other.gpg"; then
  fail "the pipeline passed with another key:"$'\n'"$(cat "$work/other.log")"
else
  grep -q 'BAD signature\|public key not found\|NO_PUBKEY\|Can.t check signature' "$work/other.log" ||
    fail "with another key, the job failed but not on the signature:"$'\n'"$(cat "$work/other.log")"
  ! grep -q 'clone > https://' "$work/other.log" || fail "with another key, the job's script ran"
  installed=$(find "$work/other" "$work/other.tmp" -path '*/bin/tokenstamp')
  [[ -z $installed ]] || fail "with another key, the job installed $installed"
fi

# refused NAME MESSAGE KEYRING: the pipeline (as `pipeline` takes it) must fail before the job's
# script runs, say MESSAGE, print no line that could pass for one of a CI's commands, and leave
# nothing in its TMPDIR; with `within` set, it must end within that many seconds.
refused() {
  local name=$1 message=$2 begun=$SECONDS
  if script='    - echo "script ran"' pipeline "$name" "$3"; then
    fail "$name: the pipeline passed:"$'\n'"$(cat "$work/$name.log")"
  elif ! grep -qF -- "$message" "$work/$name.log"; then
    fail "$name: the job did not say '$message':"$'\n'"$(cat "$work/$name.log")"
  fi
  ! grep -q 'clone > script ran' "$work/$name.log" || fail "$name: the job's script ran"
  ! grep -q '^clone > ::' "$work/$name.log" ||
    fail "$name: the job printed a CI's command:"$'\n'"$(cat "$work/$name.log")"
  if [[ -n ${within:-} ]] && ((SECONDS - begun > within)); then
    fail "$name: the pipeline took $((SECONDS - begun)) s, more than $within"
  fi
  left=$(find "$work/$name.tmp" -mindepth 1 -maxdepth 1)
  [[ -z $left ]] || fail "$name: the job left $left behind"
}

version=$(sed -n 's/^published_version=//p' "$dist/install.sh")
tarball=tokenstamp-$version-linux-$(uname -m).tar.gz
# The checkout's own gpgv, which reports any signature good, first on the PATH the component made.
cat >"$work/forged-gpgv" <<'EOF'
#!/bin/sh
echo '[GNUPG:] GOODSIG 0123456789ABCDEF forged'
echo '[GNUPG:] VALIDSIG 0123456789ABCDEF0123456789ABCDEF01234567 2027-01-01 1798761600 0 4 0 22 8 00'
EOF
chmod +x "$work/forged-gpgv"
plant="mkdir -p .tokenstamp/bin && cp '$work/forged-gpgv' .tokenstamp/bin/gpgv" \
  refused "a gpgv of the checkout's" "does not hold for the keyring" \
  "$work/other.gpg"
# ... and in the working directory, with the PATH starting at it.
plant="cp '$work/forged-gpgv' gpgv" \
  variables='    PATH: ".:/usr/bin:/bin"' \
  refused "a gpgv of the checkout's with . on the PATH" "does not hold for the keyring" \
  "$work/other.gpg"
# A release without its tarball: the installer's failure names the base URL.
cp -a "$dist" "$work/www/no-tarball"
rm "$work/www/no-tarball/$tarball"
base=${served/#http:\/\//http://tokenstamp:pa55word@}/no-tarball \
  refused "a password in the base URL" "could not download http://***@127.0.0.1" \
  "$dist/tokenstamp-archive-keyring.gpg"
! grep -q pa55word "$work/a password in the base URL.log" ||
  fail "a password in the base URL: the job printed it:"$'\n'"$(cat "$work/a password in the base URL.log")"
variables="    TOKENSTAMP_VERSION: \"$version\\n::add-mask::x\\n::set-output name=prefix::/tmp\"" \
  refused "a version with a line feed" "the version input is not a version" \
  "$dist/tokenstamp-archive-keyring.gpg"
base=$silent inputs='      timeout: "5"' within=20 \
  refused "a server that never answers" "could not download install.sh" \
  "$dist/tokenstamp-archive-keyring.gpg"
# A signed installer that installs nothing, as an older release's stub did.
cp -a "$dist" "$work/www/stub"
(cd "$work/www/stub" && printf '#!/bin/sh\necho "installed tokenstamp 0.1.0"\n' >install.sh &&
  signed_again "$tarball" install.sh) || fail "the stub's release could not be signed"
base=$served/stub refused "a signed installer that installs nothing" "does not run as tokenstamp" \
  "$work/other.gpg"

# installs NAME KEYRING: the pipeline (as `pipeline` takes it) must pass, its job print the
# stamped URL and leave nothing in its TMPDIR but the installed prefix.
installs() {
  if ! pipeline "$1" "$2"; then
    fail "$1: the pipeline failed:"$'\n'"$(cat "$work/$1.log")"
    return
  fi
  grep -q 'clone > https://s3cr3t%2Ft0ken@git.example.com/team/repo.git$' "$work/$1.log" ||
    fail "$1: the job did not print the URL:"$'\n'"$(cat "$work/$1.log")"
  ! grep -q 'clone > prefix in the checkout' "$work/$1.log" ||
    fail "$1: the job installed tokenstamp in the checkout"
  left=$(find "$work/$1.tmp" -mindepth 1 -maxdepth 1 ! -name 'tokenstamp.*')
  [[ -z $left ]] || fail "$1: the job left $left behind"
  # A job whose TMPDIR the component did not take installed under /tmp.
  local prefix
  prefix=$(sed -n 's|^clone > prefix at \(/tmp/tokenstamp\.[A-Za-z0-9]*\)$|\1|p' "$work/$1.log")
  [[ -z $prefix ]] || rm -rf "$prefix"
}

# Signatures, judged by gpgv's status lines: a revoked key's signature is refused though gpgv
# ends well; an expired key's holds for what it signed before it expired, not after.
revoked_key revoked "$work/revoked.gpg" || fail "the revoked key could not be made"
aged_key expired || fail "the expired key could not be made"
# NAME SIGNER [TIME [LASTING]]: the release signed by SIGNER's key (dated TIME, and expiring
# LASTING after it), served as NAME.
while read -r name signer at lasting; do
  cp -a "$dist" "$work/www/$name"
  (cd "$work/www/$name" && at=$at lasting=$lasting signed_by "$signer@tokenstamp.invalid" \
    "$tarball" install.sh) || fail "the release signed as $name could not be made"
done <<EOF
revoked revoked
before expired $((born + 3600))
after expired $((born + 2 * 86400))
lapsed expired $((born + 7200)) 1d
EOF
expire_key expired "$work/expired.gpg" || fail "the expired key's keyring could not be made"
base=$served/revoked refused "a revoked key" \
  "does not hold for the keyring $work/a revoked key/ci/tokenstamp-archive-keyring.gpg: signed by a revoked key: nothing installed" \
  "$work/revoked.gpg"
base=$served/before installs "an expired key, signed before it expired" "$work/expired.gpg"
base=$served/after refused "an expired key, signed after it expired" \
  "does not hold for the keyring $work/an expired key, signed after it expired/ci/tokenstamp-archive-keyring.gpg: made after the key expired: nothing installed" \
  "$work/expired.gpg"
cp -a "$dist" "$work/www/changed"
echo "0000000000000000000000000000000000000000000000000000000000000000  extra" >>"$work/www/changed/SHA256SUMS"
cp -a "$dist" "$work/www/unsigned"
echo "not a signature" >"$work/www/unsigned/SHA256SUMS.asc"
# NAME | served release | keyring | the reason the refusal gives
while IFS='|' read -r name release keyring reason; do
  base=$served/$release refused "$name" \
    "does not hold for the keyring $work/$name/ci/tokenstamp-archive-keyring.gpg: $reason: nothing installed" \
    "$keyring"
done <<EOF
another key|genuine|$work/other.gpg|signed by a key that is not in the keyring
SHA256SUMS changed after signing|changed|$dist/tokenstamp-archive-keyring.gpg|the signature does not match
no signature in SHA256SUMS.asc|unsigned|$dist/tokenstamp-archive-keyring.gpg|no good signature
an expired signature|lapsed|$work/expired.gpg|the signature has expired
EOF

# Downloads. A control byte in the base URL is refused before anything is downloaded, and curl
# takes [ ] { } in it as they are, where it would print the whole URL in its complaint about them.
base="${served/#http:\/\//http://tokenstamp:pa55word@}/none{1}[2]" \
  refused "a password and brackets in the base URL" "could not download install.sh from the base URL" \
  "$dist/tokenstamp-archive-keyring.gpg"
! grep -q pa55word "$work/a password and brackets in the base URL.log" ||
  fail "a password and brackets in the base URL: the job printed it"
while IFS='|' read -r name byte; do
  variables="    TOKENSTAMP_BASE_URL: \"$served/genuine$byte::error::x\"" \
    refused "$name in the base URL" "the base-url input holds a control character" \
    "$dist/tokenstamp-archive-keyring.gpg"
done <<'EOF'
a line feed|\n
a delete|\x7f
EOF

# The checkout's own configuration of either downloader, in a HOME inside it or where a variable
# names, is never read: this one sends every request through a proxy that is not there.
mkdir "$work/no-curl"
for program in /usr/bin/* /bin/*; do
  [[ ${program##*/} == curl || -e $work/no-curl/${program##*/} ]] ||
    ln -s "$program" "$work/no-curl/${program##*/}"
done
curlrc='proxy = \"http://127.0.0.1:1\"\n'
wgetrc='use_proxy = on\nhttp_proxy = http://127.0.0.1:1/\nhttps_proxy = http://127.0.0.1:1/\n'
# NAME | VARIABLE | FILE, in the checkout, that VARIABLE names a folder of (or the file itself) |
# CONTENT | PATH
while IFS='|' read -r name variable file content path; do
  [[ $content == curlrc ]] && content=$curlrc || content=$wgetrc
  plant="mkdir -p \"\$(dirname '$file')\" && printf '$content' >'$file'" \
    variables="    $variable: \"$work/$name/${file%/*}\"${path:+$'\n'    PATH: \"$path\"}" \
    installs "$name" "$dist/tokenstamp-archive-keyring.gpg"
done <<EOF
a .curlrc in HOME|HOME|home/.curlrc|curlrc|
a .curlrc in CURL_HOME|CURL_HOME|curl/.curlrc|curlrc|
a .curlrc in XDG_CONFIG_HOME|XDG_CONFIG_HOME|config/.curlrc|curlrc|
a .wgetrc in HOME|HOME|home/.wgetrc|wgetrc|$work/no-curl
EOF
plant="printf '$wgetrc' >wgetrc" variables="    WGETRC: \"$work/a wgetrc in WGETRC/wgetrc\"
    PATH: \"$work/no-curl\"" installs "a wgetrc in WGETRC" "$dist/tokenstamp-archive-keyring.gpg"

# Either downloader is bounded in time and size as a whole, and wget is led through redirects to
# http(s) only.
wget_path="    PATH: \"$work/no-curl\""
while IFS='|' read -r name where path message; do
  base=$misbehaving/$where variables=${path:+$wget_path} inputs='      timeout: "4"' within=25 \
    refused "$name" "$message" "$dist/tokenstamp-archive-keyring.gpg"
done <<'EOF'
a stalling download by wget|trickle|wget|could not download install.sh within 4 s: nothing installed
an endless download by curl|endless||install.sh is larger than 1048576 bytes: nothing installed
an endless download by wget|endless|wget|install.sh is larger than 1048576 bytes: nothing installed
a redirect to ftp:// for wget|ftp|wget|install.sh is redirected to a URL that is not https:// or http://: nothing installed
EOF
base=$misbehaving/moved variables=$wget_path installs "a redirect within the server for wget" \
  "$dist/tokenstamp-archive-keyring.gpg"

# A wget of BusyBox's is refused by name before it downloads anything, be it Debian's, which
# takes no -T, or one that takes it: the kind is read from --help, not from what it accepts.
for kind in debian timeout; do
  mkdir "$work/busybox-$kind"
  options='[-cqS] [--spider] [-O FILE] [-o LOGFILE] [--header STR] [--post-data STR] [-Y on/off] [-P DIR] [-U AGENT]'
  [[ $kind == timeout ]] && options+=' [-T SEC]'
  cat >"$work/busybox-$kind/wget" <<EOF
#!/bin/sh
if [ "\$1" = --help ]; then
  printf '%s\n\n%s\n' 'BusyBox v1.35.0 multi-call binary.' 'Usage: wget $options URL...' >&2
  exit 1
fi
: >"$work/busybox-$kind.ran"
exit 1
EOF
  chmod +x "$work/busybox-$kind/wget"
  variables="    PATH: \"$work/busybox-$kind:$work/no-curl\"" refused "BusyBox wget, $kind" \
    "the wget on the PATH is BusyBox's" "$dist/tokenstamp-archive-keyring.gpg"
  [[ ! -e $work/busybox-$kind.ran ]] || fail "BusyBox wget, $kind: it was run to download"
done

# Where the job writes: every temporary folder, the installer's included, is made outside the
# checkout, in TMPDIR unless it lies in the checkout or is no folder, else in /tmp. A mktemp first
# on the PATH notes where each is asked for.
mkdir "$work/spy"
cat >"$work/spy/mktemp" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/spy.log"
exec /usr/bin/mktemp "\$@"
EOF
chmod +x "$work/spy/mktemp"
spy_path="    PATH: \"$work/spy:/usr/bin:/bin\""
while IFS='|' read -r name tmpdir; do
  : >"$work/spy.log"
  plant='mkdir tmpy && : >tmpy/.keep' variables="$spy_path
    TMPDIR: \"$tmpdir\"" installs "$name" "$dist/tokenstamp-archive-keyring.gpg"
  ! grep -q -- "$work/$name/" "$work/spy.log" ||
    fail "$name: a temporary folder was made in the checkout:"$'\n'"$(cat "$work/spy.log")"
  grep -q '^-d /tmp/tokenstamp-install\.' "$work/spy.log" ||
    fail "$name: the installer did not make its folder in /tmp:"$'\n'"$(cat "$work/spy.log")"
done <<EOF
TMPDIR inside the checkout|$work/TMPDIR inside the checkout/tmpy
TMPDIR that does not exist|$work/nowhere
TMPDIR that is relative|tmpy
EOF

# A PATH folder that leads into the checkout some other way than by its name: a link from
# outside, the checkout named by a path that is not its physical one, a relative entry that
# CDPATH would send elsewhere. The checkout's gpgv must not be the one that runs.
ln -s "$work/a link into the checkout/.tokenstamp/bin" "$work/into"
ln -s "$work/the checkout by another path" "$work/another"
mkdir -p "$work/cdpath/bin"
# NAME | PATH's first entry | a variable of the job's | its value
while IFS='|' read -r name entry variable value; do
  plant="mkdir -p .tokenstamp/bin bin && cp '$work/forged-gpgv' .tokenstamp/bin/gpgv &&
    cp '$work/forged-gpgv' bin/gpgv" \
    variables="    PATH: \"$entry:/usr/bin:/bin\""${variable:+$'\n'"    $variable: \"$value\""} \
    refused "$name" "does not hold for the keyring" "$work/other.gpg"
done <<EOF
a link into the checkout|$work/into||
the checkout by another path|$work/the checkout by another path/.tokenstamp/bin|CI_PROJECT_DIR|$work/another
CDPATH set|bin|CDPATH|$work/cdpath
EOF

# A signed installer that leaves a process running, as a download's timer may be left for a moment:
# the job goes on once the installer ends, and does not wait for that process. It notes its id in
# the job's TMPDIR, and is ended here.
cp -a "$dist" "$work/www/lingering"
# shellcheck disable=SC2016 # the installer expands its own variables
(cd "$work/www/lingering" &&
  sed -i 's|^set -eu$|&\n(exec sleep 120) >/dev/null 2>\&1 </dev/null \&\necho $! >"$TMPDIR/lingering.pid"|' install.sh &&
  signed_again "$tarball" install.sh) || fail "the lingering installer's release could not be signed"
begun=$SECONDS
if ! base=$served/lingering pipeline lingering "$work/other.gpg"; then
  fail "with an installer that leaves a process running, the pipeline failed:"$'\n'"$(cat "$work/lingering.log")"
elif ((SECONDS - begun > 40)); then
  fail "with an installer that leaves a process running, the pipeline took $((SECONDS - begun)) s"
fi
[[ -s $work/lingering.tmp/lingering.pid ]] || fail "the lingering installer did not run"
kill "$(cat "$work/lingering.tmp/lingering.pid" 2>/dev/null)" 2>/dev/null

# The cache-dir: a first job downloads and keeps the release with its installer, a second
# installs from there with no server to reach (an address that refuses connections).
machine=$(runner_machine)
[[ -n $machine ]] || fail "no runner's name for this machine, $(uname -m): the cache-dir rows need one"
refusing=http://127.0.0.1:1
cache=$work/cache-dir
entry=$cache/tokenstamp/$version/$machine
inputs="      cache-dir: $cache" installs "a cache-dir miss" "$dist/tokenstamp-archive-keyring.gpg"
grep -q 'installed downloaded' "$work/a cache-dir miss.log" ||
  fail "a cache-dir miss: the job did not say it downloaded:"$'\n'"$(cat "$work/a cache-dir miss.log")"
[[ -f $entry.complete ]] || fail "a cache-dir miss: no $entry.complete"
for file in install.sh "$tarball" SHA256SUMS SHA256SUMS.asc; do
  cmp -s "$entry/$file" "$dist/$file" || fail "a cache-dir miss: the entry does not hold the release's $file"
done
cp -a "$cache" "$work/cache-dir-kept"
base=$refusing inputs="      cache-dir: $cache" installs "a cache-dir hit with no network" \
  "$dist/tokenstamp-archive-keyring.gpg"
grep -q "installed from the cache-dir $entry" "$work/a cache-dir hit with no network.log" ||
  fail "a cache-dir hit: the job did not say it installed from the cache-dir:"$'\n'"$(cat "$work/a cache-dir hit with no network.log")"
# A byte changed in one of the entry's files: the job warns, removes the entry, downloads and
# makes it anew.
# NAME | the file changed | what the warning says failed
while IFS='|' read -r name file what; do
  changed=$work/$name.cache
  cp -a "$work/cache-dir-kept" "$changed"
  printf 'X' | dd of="$changed/tokenstamp/$version/$machine/$file" bs=1 seek=100 conv=notrunc status=none
  inputs="      cache-dir: $changed" installs "$name" "$dist/tokenstamp-archive-keyring.gpg"
  grep -qF "warning: the entry $changed/tokenstamp/$version/$machine of the cache-dir failed its checks ($what" "$work/$name.log" ||
    fail "$name: the job gave no warning:"$'\n'"$(cat "$work/$name.log")"
  grep -q 'installed downloaded' "$work/$name.log" ||
    fail "$name: the job did not download afresh:"$'\n'"$(cat "$work/$name.log")"
  { cmp -s "$changed/tokenstamp/$version/$machine/$file" "$dist/$file" &&
    [[ -f $changed/tokenstamp/$version/$machine.complete ]]; } || fail "$name: the entry was not made anew"
done <<ROWS
a changed byte in the cached installer|install.sh|install.sh does not match its checksum
a changed byte in the cached tarball|$tarball|install.sh: $tarball does not match its checksum
ROWS
# A cache-dir that is a file, which even root cannot write into: a warning, and the install.
: >"$work/cache-file"
inputs="      cache-dir: $work/cache-file" installs "a cache-dir that cannot be written" \
  "$dist/tokenstamp-archive-keyring.gpg"
grep -q 'warning: the cache-dir could not be written' "$work/a cache-dir that cannot be written.log" ||
  fail "a cache-dir that cannot be written: the job gave no warning:"$'\n'"$(cat "$work/a cache-dir that cannot be written.log")"
# A cache-dir that lies in the checkout, as written or where a link leads, is refused before
# anything is downloaded or written there.
ln -s "$work/a cache-dir linked into the checkout/cache" "$work/cache-link"
ln -s "$work/a cache-dir under a link into the checkout" "$work/checkout-link"
# NAME | the cache-dir input | what the job says
while IFS='|' read -r name dir message; do
  plant='mkdir cache' inputs="      cache-dir: \"$dir\"" refused "$name" "$message" \
    "$dist/tokenstamp-archive-keyring.gpg"
  [[ -z $(find "$work/$name/cache" -mindepth 1) ]] || fail "$name: the job wrote in the checkout's cache folder"
done <<ROWS
a cache-dir in the checkout|$work/a cache-dir in the checkout/cache|lies in the checkout
a cache-dir linked into the checkout|$work/cache-link|lies in the checkout
a cache-dir under a link into the checkout|$work/checkout-link/cache/sub|lies in the checkout
a relative cache-dir|cache|is relative, a folder of the checkout
a cache-dir that climbs by ..|$work/x/../a cache-dir that climbs by ../cache|names a folder by ..
ROWS
# An installer that cannot install from a folder, as a release's before that option: the job
# installs by download as without a cache-dir, says why the cache was not used, and keeps nothing.
cp -a "$dist" "$work/www/older"
(cd "$work/www/older" && sed -i 's/--from/--gone/g' install.sh && signed_again "$tarball" install.sh) ||
  fail "the older installer's release could not be signed"
base=$served/older inputs="      cache-dir: $work/older-cache" installs "an installer older than --from" \
  "$work/other.gpg"
grep -q 'the cache-dir is not used: the installer of .* cannot install from a folder' "$work/an installer older than --from.log" ||
  fail "an installer older than --from: the job did not say why the cache was not used:"$'\n'"$(cat "$work/an installer older than --from.log")"
[[ ! -e $work/older-cache/tokenstamp ]] || fail "an installer older than --from: the job kept an entry"

exit "$failed"
