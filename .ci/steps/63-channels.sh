#!/usr/bin/env bash
# The install channels of a signed release: the repositories' files and signatures, APT and dnf
# installing from them, the installer, the GitHub action, the GitLab component and the bill of
# materials. It tests the release the previous step made and checked (build/channels/dist); run
# alone, it makes one with tools/dist and a throwaway key. The npm test tools come from the
# committed lock file, the clean Debian root is made once and kept under build/channels.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh
started=$SECONDS

need mmdebstrap createrepo-c dnf rpm apt-utils gnupg gpgv python3 python3-yaml dash shellcheck \
  curl wget busybox rsync qemu-user-static util-linux make g++ zip unzip skopeo
# This kind of machine may come with a newer Node than Debian's, which Debian's npm conflicts with.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  need nodejs npm
fi

channels=build/channels
dist=$channels/dist
if [[ ! -f $dist/SHA256SUMS.asc ]]; then
  echo "-- no checked release in $dist: tools/dist --sign with a throwaway key"
  export GNUPGHOME
  GNUPGHOME=$(mktemp -d)
  trap 'gpgconf --kill all >/dev/null 2>&1; rm -rf "$GNUPGHOME"' EXIT
  gpg --batch --quiet --passphrase '' --quick-generate-key \
    'channels check <channels@tokenstamp.invalid>' ed25519 sign never 2>/dev/null
  # In a fresh clone nothing has made build/ yet, and the log goes beside the release's folder.
  mkdir -p "$channels"
  tools/dist --sign channels@tokenstamp.invalid >"$channels.log" 2>&1 || {
    cat "$channels.log"
    exit 1
  }
  rm -rf "$dist"
  cp -a build/dist "$dist"
fi

# The npm tools, again only when the lock file changed (tests/channels/npm/package.json says why
# gitlab-ci-local is held at its version). That release compiles a native module (re2) as it
# installs, which takes most of the time of this step.
tools=$channels/npm
if ! cmp -s tests/channels/npm/package-lock.json "$tools/package-lock.json" ||
  [[ ! -d $tools/node_modules ]]; then
  echo "-- npm ci"
  tests/channels/npm/install.sh "$tools"
fi
modules=$PWD/$tools/node_modules

failed=0
run() {
  local name=$1 begun=$SECONDS
  shift
  echo "-- $name"
  local status=0
  bash "tests/channels/${name}_test.sh" "$@" || status=$?
  # 77: a tool is missing and the test says which; under CI the test fails instead.
  ((status == 0 || status == 77)) || failed=1
  echo "   $name: $((SECONDS - begun)) s"
}
run repository_files "$dist" .
run apt_repo "$dist" . "$channels/cache"
run rpm_repo "$dist" .
run package_lines "$dist" . "$channels/cache"
run installer "$dist" .
run from "$dist" .
run uninstall "$dist" .
run image_lines "$dist" .
run action "$dist" . "$modules"
run component "$dist" . "$modules"
run examples "$dist" . "$modules"
run pipelines "$dist" . "$modules"
run sbom "$dist" "$modules"

echo "channels: $((SECONDS - started)) s"
exit "$failed"
