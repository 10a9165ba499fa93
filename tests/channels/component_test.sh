#!/usr/bin/env bash
# The GitLab CI/CD component, run by gitlab-ci-local with the shell executor in a project that
# includes templates/tokenstamp.yml with its inputs, as a project includes the component: a job
# that extends .tokenstamp finds tokenstamp on its PATH, and the git recipe under
# $TOKENSTAMP_PREFIX, after the before_script checked and installed a signed release served over
# HTTP; with another key the job fails before its script and nothing is installed.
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
need_tool node git rsync curl gpg gpgv python3
need_file "$modules/.bin/gitlab-ci-local" "the npm test tools (npm ci)"
scratch_dir
stop_also="gpgconf --kill all >/dev/null 2>&1; rm -rf '$work'"
serve "$dist"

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
# as ci/tokenstamp-archive-keyring.gpg, run by gitlab-ci-local; its output goes to
# $work/NAME.log.
pipeline() {
  local project=$work/$1
  mkdir -p "$project/templates" "$project/ci"
  cp "$source/templates/tokenstamp.yml" "$project/templates/"
  cp "$2" "$project/ci/tokenstamp-archive-keyring.gpg"
  cat >"$project/.gitlab-ci.yml" <<EOF
include:
  - local: templates/tokenstamp.yml
    inputs:
      base-url: $served
      keyring: ci/tokenstamp-archive-keyring.gpg

clone:
  extends: .tokenstamp
  variables:
    T: s3cr3t/t0ken
  script:
    - tokenstamp --clone-url https://git.example.com/team/repo.git --token-env T
    - test -f "\$TOKENSTAMP_PREFIX/share/tokenstamp/git-with-token.sh" && echo "recipe found"
EOF
  git -C "$project" init --quiet
  git -C "$project" add --all
  git -C "$project" -c user.name=test -c user.email=test@tokenstamp.invalid commit --quiet -m pipeline
  (cd "$project" && env -i PATH="$modules/.bin:/usr/bin:/bin" HOME="$work" \
    gitlab-ci-local --no-color clone >"$work/$1.log" 2>&1)
}

if ! pipeline good "$dist/tokenstamp-archive-keyring.gpg"; then
  fail "the pipeline failed:"$'\n'"$(cat "$work/good.log")"
else
  grep -q 'clone > https://s3cr3t%2Ft0ken@git.example.com/team/repo.git$' "$work/good.log" ||
    fail "the job did not print the URL:"$'\n'"$(cat "$work/good.log")"
  grep -q 'clone > recipe found$' "$work/good.log" ||
    fail "the job did not find the recipe under TOKENSTAMP_PREFIX:"$'\n'"$(cat "$work/good.log")"
fi

if pipeline other "$work/other.gpg"; then
  fail "the pipeline passed with another key:"$'\n'"$(cat "$work/other.log")"
else
  grep -q 'BAD signature\|public key not found\|NO_PUBKEY\|Can.t check signature' "$work/other.log" ||
    fail "with another key, the job failed but not on the signature:"$'\n'"$(cat "$work/other.log")"
  ! grep -q 'clone > https://' "$work/other.log" || fail "with another key, the job's script ran"
  installed=$(find "$work/other" -path '*/.tokenstamp/bin/tokenstamp')
  [[ -z $installed ]] || fail "with another key, the job installed $installed"
fi

exit "$failed"
