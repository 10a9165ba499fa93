#!/usr/bin/env bash
# Installs the channel tests' npm tools from the committed lock file into DIR/node_modules:
#
#   tests/channels/npm/install.sh DIR
#
# gitlab-ci-local compiles a native module (re2) as it installs, and node-gyp would download the
# running node's headers from the internet for it unless told where they are: it is pointed at the
# installation prefix of the node that runs, whose headers must be that node's own version. A node
# from Debian carries its headers in another package, libnode-dev, installed when they are missing.
# Before building, the module's installer would also try a prebuilt copy from its project's release
# pages; it is told to build at once.
# With that, the npm registry is the only place the install reaches, whatever the user's npm
# configuration and caches hold.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/packages.sh
source "$here/../../../tools/packages.sh"
dir=${1:?usage: tests/channels/npm/install.sh DIR}

prefix=$(node -p 'require("path").resolve(process.execPath, "..", "..")')
header=$prefix/include/node/node_version.h
[[ -f $header ]] || need libnode-dev
[[ -f $header ]] || {
  echo "npm tools: no headers of the running node at $header" >&2
  exit 1
}
headers=$(awk '$1 == "#define" && $2 ~ /^NODE_(MAJOR|MINOR|PATCH)_VERSION$/ { v[$2] = $3 }
               END { printf "v%s.%s.%s", v["NODE_MAJOR_VERSION"], v["NODE_MINOR_VERSION"], v["NODE_PATCH_VERSION"] }' \
  "$header")
running=$(node -v)
[[ $headers == "$running" ]] || {
  echo "npm tools: the headers at $header are node $headers, but node $running runs" >&2
  exit 1
}
export npm_config_nodedir=$prefix npm_config_update_notifier=false DEVELOPMENT_SKIP_GETTING_ASSET=1

rm -rf "$dir"
mkdir -p "$dir"
cp "$here/package.json" "$here/package-lock.json" "$dir/"
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
