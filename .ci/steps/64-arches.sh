#!/usr/bin/env bash
# The other release architectures' cross builds, run under qemu's user-mode emulator: the whole
# suite for armhf (32-bit) and s390x (big-endian), where a word-size or byte-order assumption in
# the parser, the encoder, the quoting or the gate would show; the end-to-end and release tests
# of the release binary for ppc64el and riscv64; and each one's third-party notice. The rows that
# only the kernel can judge (signals, sinks) are left to the native runs, as the test presets say.
#
# The architectures build and test side by side, as many at once as the machine has pairs of
# processors, one after the other on a 2-core machine; each one's log is printed whole, in order.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh
source tools/dist-common.sh

arches=(armhf s390x ppc64el riscv64)
# The Windows compiler too, whose notice the check below reads.
packages=(qemu-user-static libgtest-dev git python3 g++-mingw-w64-x86-64-posix)
for arch in "${arches[@]}"; do
  dist_arch "$arch"
  packages+=("g++-$arch_triplet" "binutils-$arch_triplet")
done
need "${packages[@]}"
# With every cross compiler in place, the notice of each architecture against dpkg's own word.
bash tests/packaging/third_party_notice_test.sh . --every-architecture

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
slots=$(($(nproc) / CMAKE_BUILD_PARALLEL_LEVEL))
((slots >= 1)) || slots=1
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for arch in "${arches[@]}"; do
  while (($(jobs -rp | wc -l) >= slots)); do
    wait -n || true
  done
  (
    set +e
    SECONDS=0
    cmake --workflow --preset "$arch" >"$logs/$arch.log" 2>&1
    status=$?
    echo "== $arch: status $status after $SECONDS s" >>"$logs/$arch.log"
    echo "$status" >"$logs/$arch.status"
  ) &
done
wait
failed=0
for arch in "${arches[@]}"; do
  echo "== $arch"
  cat "$logs/$arch.log"
  [[ $(cat "$logs/$arch.status" 2>/dev/null) == 0 ]] || failed=1
done
exit "$failed"
