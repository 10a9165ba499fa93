#!/usr/bin/env bash
# The OCI image layout archive that tools/dist made: skopeo reads it back as an index of one image
# per platform of tools/dist-common.sh's table, in its order; each image carries the release's
# annotations and time, one layer holding exactly the binary (the tarball's) and the licence
# notices; unpacked by umoci into an empty root, it runs as its configuration says (entrypoint,
# user 65532) and prints the URL, a foreign platform's through the user-mode emulator.
#
#   oci_test.sh DIST_DIR VERSION SOURCE_DIR SOURCE_DATE_EPOCH
set -uo pipefail
dist=$1 version=$2 source=$3 epoch=$4
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
# shellcheck source=tools/dist-common.sh
source "$source/tools/dist-common.sh"
mapfile -t arches < <(dist_arches)
mapfile -t emulators < <(dist_emulators)
need_tool skopeo umoci python3 chroot "${emulators[@]}"
need_root "running the unpacked image as its user"
chroot=$(command -v chroot)
scratch_dir
# skopeo unpacks an archive it reads into a temporary directory.
export TMPDIR=$work

archive=$dist/tokenstamp-$version-oci.tar
image=oci-archive:$archive:$version
created=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
notices=(LICENSE)
[[ -e $source/tools/third-party-notice ]] && notices+=(THIRD-PARTY)

# The index, as skopeo reads it from the archive: one image for each platform, in this order.
index=$(skopeo inspect --raw "$image" 2>&1) || fail "skopeo cannot read the archive: $index"
platforms=$(python3 -c '
import json, sys
index = json.loads(sys.argv[1])
assert index["mediaType"] == "application/vnd.oci.image.index.v1+json", index["mediaType"]
for entry in index["manifests"]:
    p = entry["platform"]
    print(p["os"], p["architecture"], p.get("variant", "-"))
' "$index" 2>&1)
# The table's platforms, os/architecture[/variant], as the index lists them.
listed=
for debArch in "${arches[@]}"; do
  dist_arch "$debArch"
  IFS=/ read -r os arch variant <<<"$arch_platform"
  listed+="${listed:+$'\n'}$os $arch ${variant:--}"
done
[[ $platforms == "$listed" ]] ||
  fail "the index holds"$'\n'"$platforms"$'\n'"instead of"$'\n'"$listed"

# Prints what the image's manifest and configuration say, one fact a line; DIR is an oci: layout
# holding that image alone under the name "image".
describe() {
  python3 - "$1" <<'PY'
import json, sys
from pathlib import Path
layout = Path(sys.argv[1])
def blob(descriptor):
    algorithm, digest = descriptor["digest"].split(":")
    return json.loads((layout / "blobs" / algorithm / digest).read_text())
top = json.loads((layout / "index.json").read_text())["manifests"][0]
manifest = blob(top)
config = blob(manifest["config"])
print("layers", len(manifest["layers"]))
for key, value in sorted(manifest.get("annotations", {}).items()):
    print("annotation", key, value)
for key, value in sorted(config["config"].get("Labels", {}).items()):
    print("label", key, value)
print("created", config["created"])
print("entrypoint", json.dumps(config["config"].get("Entrypoint")))
print("cmd", json.dumps(config["config"].get("Cmd")))
print("user", config["config"].get("User"))
print("platform", config["os"], config["architecture"])
PY
}

url=https://git.example.com/team/repo.git
for debArch in "${arches[@]}"; do
  dist_arch "$debArch"
  tarArch=$arch_uname
  mapfile -t emulator < <(dist_run_on_host "$debArch")
  IFS=/ read -r _ arch variant <<<"$arch_platform"
  layout=$work/$debArch
  flags=(--override-arch "$arch")
  [[ -z $variant ]] || flags+=(--override-variant "$variant")
  skopeo copy --quiet "${flags[@]}" "$image" "oci:$layout:image" >"$work/log" 2>&1 || {
    fail "$arch: skopeo cannot copy the image out: $(cat "$work/log")"
    continue
  }

  got=$(describe "$layout")
  want="layers 1"
  for kind in annotation label; do
    want+=$'\n'"$kind org.opencontainers.image.created $created"
    want+=$'\n'"$kind org.opencontainers.image.licenses MIT"
    want+=$'\n'"$kind org.opencontainers.image.source https://tokenstamp.invalid/tokenstamp.git"
    want+=$'\n'"$kind org.opencontainers.image.version $version"
  done
  want+=$'\n'"created $created"$'\n''entrypoint ["/tokenstamp"]'$'\n''cmd null'
  want+=$'\n'"user 65532:65532"$'\n'"platform linux $arch"
  [[ $got == "$want" ]] || fail "$arch: the image says"$'\n'"$got"$'\n'"instead of"$'\n'"$want"

  bundle=$work/$debArch-bundle
  umoci unpack --image "$layout:image" "$bundle" >"$work/log" 2>&1 || {
    fail "$arch: umoci cannot unpack the image: $(cat "$work/log")"
    continue
  }
  root=$bundle/rootfs
  got=$(cd "$root" && find . -mindepth 1 | sort)
  want=$(printf './%s\n' tokenstamp "${notices[@]}" | sort)
  [[ $got == "$want" ]] || fail "$arch: the image holds"$'\n'"$got"$'\n'"instead of"$'\n'"$want"
  tar -xzf "$dist/tokenstamp-$version-linux-$tarArch.tar.gz" -C "$work" \
    "tokenstamp-$version-linux-$tarArch/bin/tokenstamp"
  cmp -s "$root/tokenstamp" "$work/tokenstamp-$version-linux-$tarArch/bin/tokenstamp" ||
    fail "$arch: /tokenstamp is not the tarball's binary"
  cmp -s "$root/LICENSE" "$source/LICENSE" || fail "$arch: /LICENSE is not the source's"
  if [[ -e $source/tools/third-party-notice ]]; then
    dist_notice "$source" "$debArch" | cmp -s - "$root/THIRD-PARTY" ||
      fail "$arch: /THIRD-PARTY is not the $debArch notice"
  fi

  # The process as the runtime configuration made from the image has it: user, then arguments.
  mapfile -t process < <(python3 -c '
import json, sys
process = json.load(open(sys.argv[1]))["process"]
print("%d:%d" % (process["user"]["uid"], process["user"]["gid"]))
print("\n".join(process["args"]))
' "$bundle/config.json")
  user=${process[0]:-} run=("${process[@]:1}")
  [[ $user == 65532:65532 && ${run[*]} == /tokenstamp ]] ||
    fail "$arch: the runtime configuration runs '${run[*]}' as '$user'"
  if ((${#emulator[@]} > 0)); then
    cp "$(command -v "${emulator[0]}")" "$root/${emulator[0]}"
    run=("/${emulator[0]}" "${run[@]}")
  fi
  got=$(env -i 'T=s3cr3t/t0ken' "$chroot" --userspec="$user" "$root" "${run[@]}" \
    --clone-url "$url" --token-env T 2>&1)
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/team/repo.git ]] ||
    fail "$arch: the image's program printed '$got'"
done

# The push command of docs/install.md as printed, run beside the archive, with a local layout in
# place of the registry: every platform must arrive.
push=$(grep -m 1 '^skopeo copy .*oci-archive:.* docker://' "$source/docs/install.md")
read -ra words <<<"$push"
[[ ${words[-1]} == docker://* ]] || fail "the push command ends in '${words[-1]}'"
words[-1]=oci:$work/pushed:$version
if (cd "$dist" && "${words[@]}" >"$work/log" 2>&1); then
  pushed=$(skopeo inspect --raw "oci:$work/pushed:$version" | python3 -c '
import json, sys
print(" ".join(m["platform"]["architecture"] for m in json.load(sys.stdin).get("manifests", [])))
')
  [[ $pushed == "$(cut -d ' ' -f 2 <<<"$listed" | paste -sd ' ')" ]] ||
    fail "the push command carries '$pushed'"
else
  fail "the push command '$push' failed: $(cat "$work/log")"
fi

# The load command of docs/install.md as printed, run beside the archive, with a store in the
# scratch directory in place of the machine's: the image of this machine's platform arrives under
# the name given, the very image the archive holds for that platform.
load=$(grep -m 1 '^skopeo copy .*oci-archive:.* containers-storage:' "$source/docs/install.md")
read -ra words <<<"${load:-none}"
name=${words[-1]#containers-storage:}
[[ $name == localhost/tokenstamp:$version ]] || fail "the load command names '$name'"
store="containers-storage:[vfs@$work/storage+$work/run]"
words[-1]=$store$name
host=$(dpkg --print-architecture)
if [[ -z $load ]]; then
  fail "docs/install.md shows no command that loads the archive into containers-storage"
elif (cd "$dist" && "${words[@]}" >"$work/log" 2>&1); then
  loaded=$(skopeo inspect --raw "$store$name" 2>&1 | python3 -c '
import json, sys
print(" ".join(layer["digest"] for layer in json.load(sys.stdin)["layers"]))
' 2>&1)
  held=$(python3 -c '
import json, sys
from pathlib import Path
layout = Path(sys.argv[1])
top = json.loads((layout / "index.json").read_text())["manifests"][0]
algorithm, digest = top["digest"].split(":")
manifest = json.loads((layout / "blobs" / algorithm / digest).read_text())
print(" ".join(layer["digest"] for layer in manifest["layers"]))
' "$work/$host" 2>&1)
  [[ -n $held && $loaded == "$held" ]] ||
    fail "the load command stored layers '$loaded', not the $host image's '$held'"
else
  fail "the load command '$load' failed: $(cat "$work/log")"
fi

exit "$failed"
