# shellcheck shell=bash
# Sourced by tools/test and the CI steps: `need PKG...` installs the Debian packages that this
# machine lacks. As root it runs apt-get (updating the package lists once per run); otherwise it
# prints the one command that would install them and carries on, so that whatever can run still
# does and a missing tool shows up as a named skip.
need() {
  local missing=() pkg
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "no dpkg-query on this machine: make sure these are installed: $*" >&2
    return 0
  fi
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  if ((EUID != 0)); then
    # Printed without sudo: an image often has none, and becoming root is the caller's business.
    echo "missing Debian packages; to install them, run as root:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    return 0
  fi
  if [[ -z ${TOKENSTAMP_APT_UPDATED:-} ]]; then
    apt-get update -qq
    export TOKENSTAMP_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The packages listed in FILE, one a line; `#` starts a comment.
listed_packages() {
  sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$1"
}
