#!/usr/bin/env bash
# The CI examples of docs/install.md as a project pastes them: each block the page prints is the
# file of docs/examples/ that its first line names, and each file runs. The GitHub steps, run as a
# runner runs them (github_steps.py) in a project that commits the release's keyring, and the
# GitLab pipeline, run by gitlab-ci-local on the component, take the action and the component at
# the release's tag, install the release served where the examples' own copy of it would be, and
# clone a repository served over HTTP that lets in the token alone, and so does the GitLab job
# with a before_script of its own, which runs too; neither log says that bin/ is
# not on the PATH, which the steps put it on themselves, while the installer run by hand still
# says so. Without the checkout step the action says what to give; without the masked variable
# the GitLab job stops in the git recipe's words, before git runs.
#
#   examples_test.sh DIST_DIR SOURCE_DIR NODE_MODULES
set -uo pipefail
dist=$(realpath "$1") source=$(realpath "$2") modules=$(realpath "$3")
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool node git python3 curl gpgv sha256sum timeout
need_file /usr/lib/python3/dist-packages/yaml/__init__.py "Debian's python3-yaml"
need_file "$modules/.bin/gitlab-ci-local" "the npm test tools (npm ci)"
need_file "$modules/.bin/action-validator" "the npm test tools (npm ci)"
scratch_dir
stop_also="rm -rf '$work'"
examples=$source/docs/examples
version=$(sed -n 's/^project(tokenstamp VERSION \([^ )]*\).*/\1/p' "$source/CMakeLists.txt")
token=s3cr3t/t0ken
# Where the examples' own copy of the release and the repository they clone would be.
release_home=https://downloads.example.com/tokenstamp/$version
repo_home=https://git.example.com/team/repo.git

# Each example as the page prints it.
for file in github-steps.yml gitlab-ci.yml gitlab-ci-own-before-script.yml; do
  block=$(printed_block "$source/docs/install.md" yaml "$(head -n 1 "$examples/$file")")
  [[ $block == "$(cat "$examples/$file")" ]] ||
    fail "docs/install.md does not print docs/examples/$file as it is:"$'\n'"$block"
done
for file in github-steps.yml gitlab-ci.yml; do
  grep -qF "base-url: $release_home" "$examples/$file" ||
    fail "docs/examples/$file gives no base-url of the release's own copy, $release_home"
done

# The repository the examples clone, served over HTTP to the token alone.
mkdir "$work/repo"
token_repo "$work/repo" "$token"
stop_also+="; kill $repo_pid"
mkdir "$work/www"
cp -a "$dist" "$work/www/release"
serve "$work/www"

# ours FILE: FILE with the served release and repository in place of the examples' own.
ours() {
  sed -e "s|$release_home|$served/release|g" -e "s|$repo_home|$repo_url|g" "$1"
}
# cloned NAME DIR LOG: as token_cloned, and the installer did not ask for bin/ on the PATH.
cloned() {
  token_cloned "$@"
  ! grep -q 'is not on PATH' "$3" || fail "$1: the installer said that bin/ is not on the PATH"
}

# The GitHub steps, in a workflow of one job for the validator, and run in a project whose
# repository commits the keyring where the action's keyring input names it.
python3 - "$examples/github-steps.yml" "$work/workflow.yml" <<'PY' || fail "the GitHub steps cannot be read"
import sys, yaml
steps = yaml.safe_load(open(sys.argv[1]))
yaml.safe_dump({"on": "push", "jobs": {"clone": {"runs-on": "ubuntu-latest", "steps": steps}}},
               open(sys.argv[2], "w"))
PY
out=$(PATH=$modules/.bin:$PATH action-validator "$work/workflow.yml" 2>&1) ||
  fail "the GitHub steps do not validate as a workflow's:"$'\n'"$out"
keyring=$(sed -n 's/^    keyring: //p' "$examples/github-steps.yml")
git init --quiet "$work/project"
mkdir -p "$work/project/${keyring%/*}"
cp "$dist/tokenstamp-archive-keyring.gpg" "$work/project/$keyring"
git -C "$work/project" add --all
git -C "$work/project" -c user.name=test -c user.email=test@tokenstamp.invalid commit --quiet -m project

# github ROW STEPS: the steps run in a runner of their own, $work/ROW, logged to $work/ROW.log.
github() {
  ours "$2" >"$work/$1.yml"
  python3 "$source/tests/channels/github_steps.py" "$work/$1.yml" "$source" "$work/project" \
    "$work/$1" "$version" REPO_TOKEN="$token" >"$work/$1.log" 2>&1
}
if ! github github "$examples/github-steps.yml"; then
  fail "the GitHub steps failed:"$'\n'"$(cat "$work/github.log")"
else
  cloned "the GitHub steps" "$work/github/workspace/work" "$work/github.log"
fi
grep -v 'actions/checkout' "$examples/github-steps.yml" >"$work/without-checkout.yml"
if github unchecked "$work/without-checkout.yml"; then
  fail "without the checkout step, the GitHub steps passed"
elif ! grep -qF '::error::no keyring to check the release with: give the keyring input, the path of tokenstamp-archive-keyring.gpg in the repository checked out by actions/checkout' "$work/unchecked.log"; then
  fail "without the checkout step, the action said:"$'\n'"$(cat "$work/unchecked.log")"
fi

# The GitLab pipeline, the component included from the project as a project includes it from the
# catalog. gitlab-ci-local gives the job REPO_TOKEN as GitLab gives a project's masked variable.
component=$(sed -n 's/^  - component: //p' "$examples/gitlab-ci.yml")
[[ $component == "\$CI_SERVER_FQDN/OWNER/tokenstamp/tokenstamp@$version" ]] ||
  fail "the GitLab example takes the component as $component, not at the release's tag $version"
# gitlab ROW PIPELINE [ARGUMENT...]: the pipeline PIPELINE (a file) in a project of its own,
# $work/ROW, whose ci/prepare.sh says "prepared", run with ARGUMENT...
gitlab() {
  local project=$work/$1 keyring
  keyring=$(sed -n 's/^      keyring: //p' "$examples/gitlab-ci.yml")
  mkdir -p "$project/templates" "$project/${keyring%/*}" "$work/$1.tmp"
  cp "$source/templates/tokenstamp.yml" "$project/templates/"
  cp "$dist/tokenstamp-archive-keyring.gpg" "$project/$keyring"
  printf '#!/bin/sh\necho prepared\n' >"$project/ci/prepare.sh"
  chmod +x "$project/ci/prepare.sh"
  ours "$2" | sed 's|^  - component: .*|  - local: templates/tokenstamp.yml|' >"$project/.gitlab-ci.yml"
  git -C "$project" init --quiet
  git -C "$project" add --all
  git -C "$project" -c user.name=test -c user.email=test@tokenstamp.invalid commit --quiet -m pipeline
  (cd "$project" && timeout 90 env -i PATH="$modules/.bin:/usr/bin:/bin" HOME="$work" \
    TMPDIR="$work/$1.tmp" gitlab-ci-local --no-color "${@:3}" clone >"$work/$1.log" 2>&1)
}
if ! gitlab gitlab "$examples/gitlab-ci.yml" --variable "REPO_TOKEN=$token"; then
  fail "the GitLab pipeline failed:"$'\n'"$(cat "$work/gitlab.log")"
else
  cloned "the GitLab pipeline" "$work/gitlab/work" "$work/gitlab.log"
fi
# The job with a before_script of its own, after the example's include:.
{ sed '/^$/q' "$examples/gitlab-ci.yml" && cat "$examples/gitlab-ci-own-before-script.yml"; } >"$work/own.yml"
if ! gitlab own "$work/own.yml" --variable "REPO_TOKEN=$token"; then
  fail "the GitLab job with a before_script of its own failed:"$'\n'"$(cat "$work/own.log")"
else
  cloned "the GitLab job with a before_script of its own" "$work/own/work" "$work/own.log"
  grep -q '^clone > prepared$' "$work/own.log" ||
    fail "the GitLab job's own before_script did not run:"$'\n'"$(cat "$work/own.log")"
fi
if gitlab unmasked "$examples/gitlab-ci.yml"; then
  fail "without REPO_TOKEN, the GitLab pipeline passed"
elif ! grep -q '^clone > git_with_token: the variable its second argument names is unset;' "$work/unmasked.log"; then
  fail "without REPO_TOKEN, the GitLab job said:"$'\n'"$(cat "$work/unmasked.log")"
fi

# By hand, the installer still says when bin/ is not on the PATH; told that the step puts it
# there, it does not.
while IFS='|' read -r row told says; do
  env -i PATH=/usr/bin:/bin HOME="$work" ${told:+TOKENSTAMP_ON_PATH="$told"} sh "$source/contrib/install.sh" \
    --version "$version" --keyring "$dist/tokenstamp-archive-keyring.gpg" \
    --base-url "$served/release" --prefix "$work/$row" >"$work/$row.log" 2>&1 ||
    fail "$row: the installer failed:"$'\n'"$(cat "$work/$row.log")"
  said=no
  grep -qxF "$work/$row/bin is not on PATH: add it to run tokenstamp by name" "$work/$row.log" && said=yes
  [[ $said == "$says" ]] || fail "$row: the line that bin/ is not on the PATH: said $said, not $says"
done <<'EOF_ROWS'
by hand||yes
told by a step|yes|no
EOF_ROWS

exit "$failed"
