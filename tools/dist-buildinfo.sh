# shellcheck shell=bash
# Sourced by tools/dist: tokenstamp-VERSION.buildinfo, the build's inputs, so that anyone can make
# the same machine again (tools/rebuild does, with mmdebstrap).
#
#   buildinfo OUT VERSION PACKAGE...   writes OUT/tokenstamp-VERSION.buildinfo
#
# It names the Debian release and architecture of this machine, and, as Installed-Build-Depends,
# every installed package whose files the build reads: the PACKAGEs tools/dist needs, every
# Essential package (the shell, coreutils, sed and the rest that its scripts run), and what those
# depend on, each at its installed version, sorted by name. Only this machine's installed packages
# go in, never the time or the folder, so two runs on one machine write the same bytes. dpkg is
# asked once, for every installed package; the dependencies are followed from that answer.
# shellcheck disable=SC2154

buildinfo() {
  local out=$1 version=$2
  shift 2
  dpkg-query -W -f='${db:Status-Status}\t${Package}\t${Architecture}\t${Version}\t${Essential}\t${Provides}\t${Pre-Depends}, ${Depends}\n' |
    python3 -c '
import re, sys

native, wanted = sys.argv[1], sys.argv[2:]
installed, provides = {}, {}
for line in sys.stdin:
    status, name, arch, version, essential, provided, depends = line.rstrip("\n").split("\t")
    if status != "installed":
        continue
    # Of a package installed for two architectures, the one of the build machine counts.
    if name in installed and arch not in (native, "all"):
        continue
    installed[name] = (arch, version, essential == "yes", depends)
    for virtual in filter(None, (p.strip().split(" ")[0] for p in provided.split(","))):
        provides.setdefault(virtual, []).append(name)

def found(alternative):
    name = re.split(r"[ (:]", alternative.strip(), maxsplit=1)[0]
    if name in installed:
        return [name]
    return sorted(provides.get(name, []))[:1]

missing = [name for name in wanted if name not in installed]
if missing:
    sys.exit("dist: the buildinfo names packages that are not installed: " + " ".join(missing))
todo = wanted + [name for name, info in installed.items() if info[2]]
closure = set()
while todo:
    name = todo.pop()
    if name in closure:
        continue
    closure.add(name)
    for group in installed[name][3].split(","):
        # Of alternatives, the first one installed is the one the package uses.
        for alternative in group.split("|"):
            if alternative.strip() and found(alternative):
                todo.extend(found(alternative))
                break

lines = []
for name in sorted(closure):
    arch, version = installed[name][:2]
    qualified = name if arch in (native, "all") else f"{name}:{arch}"
    lines.append(f" {qualified} (= {version})")
print(",\n".join(lines))
' "$(dpkg --print-architecture)" "$@" >"$work/installed" || return 1
  {
    echo "Format: 1.0"
    echo "Source: tokenstamp"
    echo "Version: $version"
    echo "Build-Origin: Debian"
    # shellcheck source=/dev/null
    echo "Build-Distribution: $(. /etc/os-release && echo "$VERSION_CODENAME")"
    echo "Build-Debian-Version: $(cat /etc/debian_version)"
    echo "Build-Architecture: $(dpkg --print-architecture)"
    echo "Source-Date-Epoch: $SOURCE_DATE_EPOCH"
    echo "Installed-Build-Depends:"
    cat "$work/installed"
  } >"$out/tokenstamp-$version.buildinfo"
}
