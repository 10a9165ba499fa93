# shellcheck shell=bash
# Shared by .ci/run and its steps: `need PKG...` installs the Debian packages that this machine
# lacks.
# shellcheck source=tools/packages.sh
source "${BASH_SOURCE[0]%/*}/../tools/packages.sh"
