#!/usr/bin/env bash
# The container image's lines of docs/install.md, run as printed by root in a mount namespace of
# its own, over an empty container storage: the line that copies the image archive into the
# storage under a name gives that name an image, and the line that removes it leaves no image of
# that name and none of its layers.
#
#   image_lines_test.sh DIST_DIR SOURCE_DIR
set -uo pipefail
dist=$(realpath "$1") source=$(realpath "$2")
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tests/channels/lib.sh
source "${BASH_SOURCE[0]%/*}/lib.sh"
need_tool skopeo unshare
need_root "a container storage of its own, mounted in a private mount namespace"
scratch_dir
page=$source/docs/install.md
copy=$(printed_block "$page" sh 'containers-storage:' | grep '^skopeo copy .* containers-storage:')
remove=$(printed_block "$page" sh 'skopeo delete')
name=${copy##*containers-storage:}
[[ -n $copy && -n $remove ]] || {
  echo "FAIL: docs/install.md prints no line that copies the image into the container storage, or none that removes it"
  exit 1
}
# The storage in a tmpfs, by the driver that needs nothing of the kernel's.
printf '[storage]\ndriver = "vfs"\nrunroot = "/run/containers/storage"\ngraphroot = "/var/lib/containers/storage"\n' \
  >"$work/storage.conf"
cp "$dist"/tokenstamp-*-oci.tar "$work/"
# shellcheck disable=SC2016 # the inner shell expands its own arguments
(cd "$work" && CONTAINERS_STORAGE_CONF=$work/storage.conf unshare --mount --propagation private sh -c '
  mkdir -p /var/lib/containers /run/containers &&
    mount -t tmpfs tmpfs /var/lib/containers && mount -t tmpfs tmpfs /run/containers ||
    { echo "no container storage of its own could be mounted"; exit 1; }
  eval "$1" >copy.log 2>&1 || { echo "copy failed"; cat copy.log; exit 0; }
  skopeo inspect "containers-storage:$3" >/dev/null 2>&1 || echo "no image after the copy"
  eval "$2" >remove.log 2>&1 || { echo "removal failed"; cat remove.log; exit 0; }
  skopeo inspect "containers-storage:$3" >/dev/null 2>&1 && echo "the image is there after its removal"
  find /var/lib/containers/storage/vfs/dir -mindepth 1 -maxdepth 1 | sed "s/^/layer left: /"
' sh "$copy" "$remove" "$name") >"$work/said" 2>&1
[[ ! -s $work/said ]] || fail "the image's lines of docs/install.md:"$'\n'"$(cat "$work/said")"

exit "$failed"
