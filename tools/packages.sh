# shellcheck shell=bash
# Sourced by tools/test and the CI steps: `need PKG...` installs the Debian packages that this
# machine lacks. As root it runs apt-get (updating the package lists once per run); otherwise it
# prints the one command that would install them and carries on, so that whatever can run still
# does and a missing tool shows up as a named skip.
#
# A shared build machine may have another apt at work: the install waits for dpkg's lock, and the
# update, which takes the lists lock and ignores that option, is tried again while the lock is held.
# apt's per-file progress stays in build/apt.log; only a failure prints it.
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
  echo "installing ${missing[*]}"
  local log
  log=$(mktemp)
  if [[ -z ${TOKENSTAMP_APT_UPDATED:-} ]]; then
    apt_update "$log" || {
      cat "$log" >&2
      rm -f "$log"
      return 1
    }
    export TOKENSTAMP_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 \
    --no-install-recommends "${missing[@]}" >"$log" 2>&1 || {
    cat "$log" >&2
    rm -f "$log"
    return 1
  }
  rm -f "$log"
}

# apt_update LOG: the package lists, tried again every 5 s for up to 5 minutes while another
# process holds apt's lists lock; any other failure ends it at once.
apt_update() {
  local try
  for ((try = 1; try <= 60; try++)); do
    apt-get update -q >"$1" 2>&1 && return 0
    grep -q 'Could not get lock' "$1" || return 1
    sleep 5
  done
  return 1
}

# The packages listed in FILE, one a line; `#` starts a comment.
listed_packages() {
  sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$1"
}
