#!/usr/bin/env bash
# The GitLab CI/CD component, run by gitlab-ci-local with the shell executor in a project that
# includes templates/tokenstamp.yml with its inputs, as a project includes the component: a job
# that extends .tokenstamp finds tokenstamp on its PATH, and the git recipe under
# $TOKENSTAMP_PREFIX, after the before_script checked and installed a signed release served over
# HTTP, outside the checkout; with another key the job fails before its script and nothing is
# installed, and so it does with a gpgv planted in the checkout, a version that would print lines
# of its own, a base URL with a password (which it never prints), a server that never answers
# (within the timeout input) and a signed installer that installs nothing; no failing job leaves
# files behind.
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
need_tool node git rsync curl gpg gpgv python3 timeout
need_file "$modules/.bin/gitlab-ci-local" "the npm test tools (npm ci)"
scratch_dir
stop_also="gpgconf --kill all >/dev/null 2>&1; rm -rf '$work'"
unanswering
stop_also+="; kill $silent_pid"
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
    - case \$TOKENSTAMP_PREFIX in "\$CI_PROJECT_DIR"/*) echo "prefix in the checkout" ;; esac}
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
# The checkout's own gpgv, which passes any signature, first on the PATH the component made.
plant='mkdir -p .tokenstamp/bin && printf "#!/bin/sh\nexit 0\n" >.tokenstamp/bin/gpgv &&
  chmod +x .tokenstamp/bin/gpgv' refused "a gpgv of the checkout's" "does not hold for the keyring" \
  "$work/other.gpg"
# ... and in the working directory, with the PATH starting at it.
plant='printf "#!/bin/sh\nexit 0\n" >gpgv && chmod +x gpgv' \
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

exit "$failed"
