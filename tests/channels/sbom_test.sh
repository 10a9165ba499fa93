#!/usr/bin/env bash
# The release's bill of materials: valid CycloneDX 1.6 under the schema's strict validator, and
# true of the release it sits in. Every other file of SHA256SUMS is a component with that file's
# SHA-256 and the bill is listed there too; the source tarball is the bill's source distribution;
# each file that carries the program holds it for the right architectures, and each program the
# libraries of the toolchain packages at the versions the release's buildinfo says built it, with
# package URLs that name them; it is dated at the tarballs' time. Copies broken one field at a
# time (the rows below) must each fail validation, so a validator that passes everything fails
# here.
#
#   sbom_test.sh DIST_DIR NODE_MODULES
set -uo pipefail
dist=$1 modules=$2
# shellcheck source=tests/needs.sh
source "${BASH_SOURCE[0]%/*}/../needs.sh"
# shellcheck source=tests/faults.sh
source "${BASH_SOURCE[0]%/*}/../faults.sh"
need_tool node python3 sha256sum
need_file "$modules/@cyclonedx/cyclonedx-library/package.json" "the npm test tools (npm ci)"
scratch_dir
here=${BASH_SOURCE[0]%/*}

validate() {
  NODE_PATH=$modules node "$here/sbom_validate.cjs" "$@"
}

bills=("$dist"/tokenstamp-*.cdx.json)
[[ -f ${bills[0]} && ${#bills[@]} == 1 ]] || {
  echo "FAIL: $dist holds no single tokenstamp-*.cdx.json"
  exit 1
}
bill=${bills[0]}
name=${bill##*/}
out=$(validate "$bill" 2>&1) || fail "the bill does not validate: $out"
grep -q "  $name\$" "$dist/SHA256SUMS" || fail "SHA256SUMS does not list $name"
(cd "$dist" && grep "  $name\$" SHA256SUMS | sha256sum --check --quiet) ||
  fail "$name is not the file SHA256SUMS lists"

# The release's time, as the tarballs' members carry it.
tarballs=("$dist"/tokenstamp-*-linux-*.tar.gz)
epoch=$(tar --list --verbose --full-time -zf "${tarballs[0]}" | awk 'NR == 1 { print $4 "T" $5 "Z" }')

# Every field the release determines, checked against the release and its buildinfo.
python3 - "$bill" "$dist" "$epoch" <<'EOF' || failed=1
import hashlib, json, pathlib, re, sys
from urllib.parse import unquote

bill_path, dist, epoch = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
bill = json.loads(bill_path.read_text())
problems = []
def problem(text):
    problems.append(text)

if bill.get("metadata", {}).get("timestamp") != epoch:
    problem(f"the bill is dated {bill.get('metadata', {}).get('timestamp')}, the release {epoch}")
if bill.get("specVersion") != "1.6" or bill.get("bomFormat") != "CycloneDX":
    problem(f"format {bill.get('bomFormat')} {bill.get('specVersion')}, not CycloneDX 1.6")
if not re.fullmatch(r"urn:uuid:[0-9a-f-]{36}", bill.get("serialNumber", "")):
    problem(f"serial number {bill.get('serialNumber')!r}")

listed = {}
for line in (dist / "SHA256SUMS").read_text().splitlines():
    digest, name = line.split(maxsplit=1)
    listed[name.lstrip("*")] = digest
components = {c["name"]: c for c in bill.get("components", [])}
for name in listed:
    if name == bill_path.name:
        continue
    if name not in components:
        problem(f"{name} is in SHA256SUMS but not in the bill")
        continue
    got = [h["content"] for h in components[name].get("hashes", []) if h.get("alg") == "SHA-256"]
    want = hashlib.sha256((dist / name).read_bytes()).hexdigest()
    if got != [want]:
        problem(f"{name}: the bill's SHA-256 is {got}, the file's {want}")

for name in components:
    if name not in listed:
        problem(f"{name} is in the bill but not in SHA256SUMS")

# The source tarball, the one .tar.gz that is no architecture's, is the release's source.
sources = [n for n in listed if n.endswith(".tar.gz") and "-linux-" not in n]
given = [(r.get("url"), [h.get("content") for h in r.get("hashes", [])])
         for r in bill.get("metadata", {}).get("component", {}).get("externalReferences", [])
         if r.get("type") == "source-distribution"]
if given != [(name, [listed[name]]) for name in sources] or len(sources) != 1:
    problem(f"the bill's source distribution is {given}, the release's source tarball {sources}")

# What built the release: the buildinfo's packages, each with its version and the architectures
# its line allows (a package of the build machine's own architecture, or of none, is named alone).
buildinfos = sorted(dist.glob("tokenstamp-*.buildinfo"))
if len(buildinfos) != 1:
    problem(f"{dist} holds {len(buildinfos)} buildinfo files, not one")
info = buildinfos[0].read_text() if buildinfos else ""
native = re.search(r"^Build-Architecture: (\S+)$", info, re.M)
built_with = {}
for m in re.finditer(r"^ ([^ :]+)(?::(\S+))? \(= ([^)]+)\),?$", info, re.M):
    built_with[m.group(1)] = (m.group(3), [m.group(2)] if m.group(2) else
                              [native.group(1) if native else "", "all"])

debs = sorted(re.fullmatch(r"tokenstamp_[^_]+_(.+)\.deb", n).group(1)
              for n in listed if n.endswith(".deb"))
def archs_in(component):
    return sorted(p["value"] for program in component.get("components", [])
                  for p in program.get("properties", []) if p["name"] == "tokenstamp:architecture")

for name, component in components.items():
    if name.endswith(".deb"):
        want = [re.fullmatch(r"tokenstamp_[^_]+_(.+)\.deb", name).group(1)]
    elif name.endswith("-oci.tar"):
        want = debs
    elif name.endswith("-windows-x86_64.zip"):
        want = ["windows-x86_64"]
    elif name.endswith(".rpm") or re.fullmatch(r"tokenstamp-.+-linux-.+\.tar\.gz", name):
        want = ["one"]
    else:
        want = []
    got = archs_in(component)
    if (want == ["one"] and len(got) != 1) or (want != ["one"] and got != want):
        problem(f"{name} carries the program for {got}, not {want}")
    for program in component.get("components", []):
        libraries = program.get("components", [])
        if len(libraries) < 3:
            problem(f"{program.get('bom-ref')}: {len(libraries)} embedded libraries")
        for library in libraries:
            purl = library.get("purl", "")
            m = re.fullmatch(r"pkg:deb/debian/([^@]+)@([^?]+)\?arch=([a-z0-9]+)", purl)
            if not m:
                problem(f"{library.get('bom-ref')}: package URL {purl!r}")
                continue
            package, version, arch = m.group(1), unquote(m.group(2)), m.group(3)
            if "+" in m.group(2):
                problem(f"{purl}: '+' in a version must be written %2B")
            installed = f"{built_with.get(package, ('', ''))[0]} {arch}" \
                if arch in built_with.get(package, ('', ''))[1] else ""
            if installed != f"{version} {arch}" or library.get("name") != package or \
                    library.get("version") != version:
                problem(f"{library.get('bom-ref')}: {library.get('name')} {library.get('version')} "
                        f"({purl}), the buildinfo: {installed!r}")
            if not library.get("licenses"):
                problem(f"{library.get('bom-ref')}: no licence")

for text in problems:
    print(f"FAIL: {text}")
sys.exit(1 if problems else 0)
EOF

# row NAME PYTHON: a copy of the bill changed by PYTHON (on `bill`, the parsed document), which
# must fail strict validation; all are validated at once below.
broken=()
row() {
  local copy=$work/broken-${#broken[@]}.json
  python3 - "$bill" "$copy" "$2" <<'EOF'
import json, sys
bill = json.load(open(sys.argv[1]))
exec(sys.argv[3])
json.dump(bill, open(sys.argv[2], "w"))
EOF
  broken+=("$copy" "$1")
}

row "a serial number that is no UUID" 'bill["serialNumber"] = "urn:uuid:tokenstamp"'
row "a timestamp that is no date" 'bill["metadata"]["timestamp"] = "yesterday"'
row "a hash algorithm the format does not know" \
  'bill["components"][0]["hashes"][0]["alg"] = "SHA256"'
row "a hash that is not hexadecimal" \
  'bill["components"][0]["hashes"][0]["content"] = "z" * 64'
row "a component type the format does not know" 'bill["components"][0]["type"] = "artifact"'
row "a field the format does not have" 'bill["components"][0]["checksum"] = "none"'
row "a component without a name" 'del bill["components"][0]["name"]'
row "a licence that is neither an identifier nor a name" \
  'bill["metadata"]["component"]["licenses"] = [{"license": {}}]'

copies=()
for ((i = 0; i < ${#broken[@]}; i += 2)); do
  copies+=("${broken[i]}")
done
verdicts=$(validate "${copies[@]}" 2>&1)
for ((i = 0; i < ${#broken[@]}; i += 2)); do
  verdict=$(grep -F "${broken[i]}: " <<<"$verdicts")
  [[ $verdict == "${broken[i]}: invalid: "* ]] ||
    fail "${broken[i + 1]}: the broken copy is not found invalid: ${verdict:-$verdicts}"
done

exit "$failed"
