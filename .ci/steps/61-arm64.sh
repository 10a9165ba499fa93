#!/usr/bin/env bash
# The arm64 cross build, its unit and end-to-end tests run under qemu's user-mode emulator, and the
# hardening check of the arm64 binary.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need g++-aarch64-linux-gnu binutils-aarch64-linux-gnu lld qemu-user-static libgtest-dev git python3
cmake --workflow --preset arm64
