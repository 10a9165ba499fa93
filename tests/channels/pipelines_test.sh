#!/usr/bin/env bash
# The pipeline steps of docs/git-and-pipelines.md, each block the file of docs/examples/ it
# quotes, run as printed on a machine with the Debian package installed: this one, in a mount
# namespace of its own whose /usr/bin and /usr/share also hold the package's files. The GitLab
# job, run by gitlab-ci-local in the shell (its image is this machine), with the token as the
# project's masked variable, and the GitHub step, run as a runner runs it (github_steps.py) with
# the token as a secret, each clone a repository served over HTTP to the token alone, and keep
# the token out of the clone's .git/config.
#
#   pipelines_test.sh DIST_DIR SOURCE_DIR NODE_MODULES
set -uo pipefail
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
need_tool unshare dpkg-deb git python3 node
need_root "installing the package's files over /usr in a mount namespace of its own"
if [[ -z ${TOKENSTAMP_IN_NAMESPACE:-} ]]; then
  exec env TOKENSTAMP_IN_NAMESPACE=yes unshare --mount --propagation private bash "$0" "$@"
fi
dist=$(realpath "$1") source=$(realpath "$2") modules=$(realpath "$3")
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_file "$modules/.bin/gitlab-ci-local" "the npm test tools (npm ci)"
need_file /usr/lib/python3/dist-packages/yaml/__init__.py "Debian's python3-yaml"
scratch_dir
examples=$source/docs/examples
token=s3cr3t/t0ken
repo_home=https://git.example.com/team/other.git

for file in other-repo-gitlab-ci.yml other-repo-github-steps.yml; do
  block=$(printed_block "$source/docs/git-and-pipelines.md" yaml "$(head -n 1 "$examples/$file")")
  [[ $block == "$(cat "$examples/$file")" ]] ||
    fail "docs/git-and-pipelines.md does not print docs/examples/$file as it is:"$'\n'"$block"
done

# The package installed: its files laid over /usr/bin and /usr/share, in a tmpfs.
mkdir "$work/layers"
mount -t tmpfs tmpfs "$work/layers" || {
  echo "FAIL: no tmpfs for the package's files"
  exit 1
}
dpkg-deb -x "$dist"/tokenstamp_*_amd64.deb "$work/layers/package" || fail "the package cannot be unpacked"
for folder in bin share; do
  mkdir -p "$work/layers/$folder.work" "$work/layers/package/usr/$folder"
  mount -t overlay overlay -o "lowerdir=/usr/$folder,upperdir=$work/layers/package/usr/$folder,workdir=$work/layers/$folder.work" \
    "/usr/$folder" || fail "the package's files cannot be laid over /usr/$folder"
done
[[ -x /usr/bin/tokenstamp && -f /usr/share/tokenstamp/git-with-token.sh ]] ||
  fail "the package's files are not under /usr"

mkdir "$work/repo"
token_repo "$work/repo" "$token"
# shellcheck disable=SC2064 # the server is the one started here
trap "kill $repo_pid 2>/dev/null; umount /usr/bin /usr/share '$work/layers' 2>/dev/null; rm -rf '$work'" EXIT

# The GitLab job, in a project of its own.
project=$work/gitlab
mkdir "$project"
sed "s|$repo_home|$repo_url|" "$examples/other-repo-gitlab-ci.yml" >"$project/.gitlab-ci.yml"
git -C "$project" init --quiet
git -C "$project" add --all
git -C "$project" -c user.name=test -c user.email=test@tokenstamp.invalid commit --quiet -m pipeline
job=$(sed -n '1s/:$//p' "$examples/other-repo-gitlab-ci.yml")
if ! (cd "$project" && timeout 90 env -i PATH="$modules/.bin:/usr/bin:/bin" HOME="$work" \
  gitlab-ci-local --no-color --force-shell-executor --variable "OTHER_REPO_TOKEN=$token" "$job" \
  >"$work/gitlab.log" 2>&1); then
  fail "the GitLab job failed:"$'\n'"$(cat "$work/gitlab.log")"
else
  token_cloned "the GitLab job" "$project/other" "$work/gitlab.log"
fi

# The GitHub step.
sed "s|$repo_home|$repo_url|" "$examples/other-repo-github-steps.yml" >"$work/github.yml"
if ! python3 "$source/tests/channels/github_steps.py" "$work/github.yml" "$source" "$work/none" \
  "$work/github" none OTHER_REPO_TOKEN="$token" >"$work/github.log" 2>&1; then
  fail "the GitHub step failed:"$'\n'"$(cat "$work/github.log")"
else
  token_cloned "the GitHub step" "$work/github/workspace/other" "$work/github.log"
fi

exit "$failed"
