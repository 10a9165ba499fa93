# Shared by .ci/run and its steps: install the Debian packages that this machine lacks.
need() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  if ((${#missing[@]})); then
    if [[ -z "${TOKENSTAMP_APT_UPDATED:-}" ]]; then
      apt-get update -qq
      export TOKENSTAMP_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
