#!/usr/bin/env bash
# tools/dist --sign with one throwaway Ed25519 key, in a clean Debian root from this commit's source
# tarball, then tools/rebuild of that release in the same root, from its own source tarball and
# buildinfo, in another folder, under another umask, locale, time zone and host name, and at a
# later time: every file its SHA256SUMS lists must come out the same to the byte, the RPMs without
# their signatures; and the release made again of the rebuilt files with the same key, the RPMs
# signed, the repositories made and signed and SHA256SUMS signed, must be the first run's, every
# file and folder to the byte.
# The clean root holds the packages tools/dist builds with at the versions Debian serves today, so
# a machine whose own packages lag still passes; it is made once by mmdebstrap and kept in
# build/rebuild/, as the next step keeps its own.
# The first run's signature must hold for gpgv, its packages must pass Debian's package checker
# with no error and no warning and name the libraries they embed, the checksums must hold, each
# tarball must hold what a user installs, and each binary must print the URL on its architecture
# (through the user-mode emulator where it is not this machine's), for every architecture of
# tools/dist-common.sh; the Windows zip likewise, its program run under wine, and the program's
# Authenticode signing is tried with a certificate made for the purpose. The RPM packages and the
# image are checked by their own scripts: what they hold, that they install or unpack into an
# empty root, and that the program runs there. tests/release/rebuild_test.sh then shows that the
# rebuild's comparison fails where it must. The first run's build/dist is left in
# build/channels/dist, where the next step tests the install channels.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need git lintian qemu-user-static gnupg gpgv rpm rpmlint skopeo umoci python3 \
  zip unzip g++-mingw-w64-x86-64-posix wine wine64 osslsigncode openssl mmdebstrap \
  diffoscope-minimal util-linux
source tools/dist-common.sh
source tools/dist-root.sh
mapfile -t arches < <(dist_arches)
work=$(mktemp -d)
export GNUPGHOME=$work/shared/gnupg
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A check that stops the step early waits for the rebuild, which writes under $work.
trap '[[ -z ${second_run:-} ]] || wait "$second_run"; gpgconf --kill all >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkdir -p "$work/shared"
mkdir -m 0700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key 'dist check <dist@tokenstamp.invalid>' \
  ed25519 sign never 2>/dev/null
gpg --batch --export dist@tokenstamp.invalid >"$work/signer.gpg"
# The root gets a copy of the key's home: no agent of this one may run while it is copied.
gpgconf --kill all

version=$(sed -n 's/^project(tokenstamp VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
(
  source tools/dist-source.sh
  source_origin
  source_tarball "$work" "$version"
)
mapfile -t packages < <(dist_build_packages)
root=build/rebuild/current-$(printf '%s\n' "${packages[@]}" | sha256sum | cut -c1-16).tar
if [[ ! -f $root ]]; then
  echo "-- the clean root: mmdebstrap"
  root_make "$root" "${packages[@]}"
fi
# The root of the first run stays unpacked while it is checked: its dpkg and its compilers are
# what the release must name.
chroot=$work/root
tree=$chroot/srv/tokenstamp-$version
ROOT_SHARED=$work/shared ROOT_KEEP=$chroot root_build "$root" "$work/tokenstamp-$version.tar.gz" \
  "tokenstamp-$version" "$work/first" 0022 GNUPGHOME=/srv/shared/gnupg -- \
  --sign dist@tokenstamp.invalid >"$work/first.log" 2>&1 || {
  cat "$work/first.log"
  exit 1
}
first=$work/first
epoch=$(sed -n 's/^SOURCE_DATE_EPOCH=//p' "$tree/SOURCE-RECORD")
# contents DIR: every file and folder under DIR, then each file's checksum; taken of the first
# run before the checks below unpack and install from it.
contents() {
  (cd "$1" && find . -printf '%y %p\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
contents "$first" >"$work/first.contents"
# The notices the release must carry are the root's, made there by the tree that built it.
cat >"$work/notice" <<EOF
#!/usr/bin/env bash
source "$PWD/tools/dist-root.sh"
root_enter "$chroot" bash -c 'cd /srv/tokenstamp-$version && tools/third-party-notice "\$1"' notice "\$1"
EOF
chmod +x "$work/notice"
export TOKENSTAMP_NOTICE=$work/notice
# The rebuild starts once the first run has ended, so that their times differ, and builds while
# the first one's artifacts are checked below: most of those checks keep one processor busy.
tools/rebuild --root "$root" --keep "$work/rebuilt" "$first" >"$work/rebuild.log" 2>&1 &
second_run=$!
failed=0

gpgv --keyring "$work/signer.gpg" "$first/SHA256SUMS.asc" "$first/SHA256SUMS" 2>/dev/null || {
  echo "the signature of SHA256SUMS does not hold"
  failed=1
}
(cd "$first" && sha256sum --check --quiet SHA256SUMS)

# source_of PACKAGE: "SOURCE (= VERSION)" of a package installed in the root, as Built-Using
# names it.
source_of() {
  dpkg-query --admindir="$chroot/var/lib/dpkg" -W -f='${source:Package} (= ${source:Version})' "$1"
}
gcc=$(chroot "$chroot" g++ -dumpversion)
gcc=${gcc%%.*}
# The C library's and the C++ library's source packages: this machine's own for its architecture,
# each cross architecture's (libc6-dev-ARCH-cross, libstdc++-N-dev-ARCH-cross) for the others,
# as the root holds them.
declare -A embeds=()
for deb in "${arches[@]}"; do
  suffix=-$deb-cross
  [[ $deb == "$(dpkg --print-architecture)" ]] && suffix=
  embeds[$deb]="$(source_of "libc6-dev$suffix"), $(source_of "libstdc++-$gcc-dev$suffix")"
done
for deb in "${arches[@]}"; do
  package=$first/tokenstamp_${version}_$deb.deb
  lintian --fail-on error,warning "$package" 2>/dev/null || failed=1
  built=$(dpkg-deb -f "$package" Built-Using)
  [[ $built == "${embeds[$deb]}" ]] || {
    echo "$deb: Built-Using is '$built', not '${embeds[$deb]}'"
    failed=1
  }
  copyright=$(dpkg-deb --fsys-tarfile "$package" | tar -xOf - ./usr/share/doc/tokenstamp/copyright)
  for said in "Comment: Code from other projects" "GNU C Library" "LGPL-2.1-or-later" \
    "GCC-exception-3.1" "relink" "License: Expat"; do
    grep -qF -- "$said" <<<"$copyright" || {
      echo "$deb: the copyright file does not say '$said'"
      failed=1
    }
  done
done

# holds KIND FILE LISTING MEMBER...: the archive FILE of the release, of the KIND tarball or zip,
# lists each MEMBER under its top folder (LISTING is its list of names), and that folder, unpacked
# in $work, links only to what the archive holds.
holds() {
  local kind=$1 file=$2 listing=$3 name=${2%.*} member
  name=${name%.tar}
  shift 3
  for member; do
    grep -qx -- "$name/$member" <<<"$listing" || {
      echo "$file lacks $member"
      failed=1
    }
  done
  tools/check-links "$work/$name" || {
    echo "$file: a shipped document links to what the $kind does not hold"
    failed=1
  }
}

url=https://git.example.com/team/repo.git
for deb in "${arches[@]}"; do
  dist_arch "$deb"
  name=tokenstamp-$version-linux-$arch_uname
  tar -xzf "$first/$name.tar.gz" -C "$work"
  holds tarball "$name.tar.gz" "$(tar -tzf "$first/$name.tar.gz")" bin/tokenstamp \
    share/man/man1/tokenstamp.1 share/bash-completion/completions/tokenstamp README.md \
    CHANGELOG.md man/tokenstamp.1 docs/install.md LICENSE THIRD-PARTY
  # The notice and the package's copyright file say the same of the same binary: the comment of
  # the copyright file's first paragraph, read back as text, is THIRD-PARTY to the byte.
  dpkg-deb --fsys-tarfile "$first/tokenstamp_${version}_$deb.deb" |
    tar -xOf - ./usr/share/doc/tokenstamp/copyright |
    awk '/^$/ { exit } /^Comment: / { on = 1; print substr($0, 10); next }
         on && /^ / { line = substr($0, 2); print (line == "." ? "" : line); next } { on = 0 }' |
    cmp -s - "$work/$name/THIRD-PARTY" || {
    echo "$name: THIRD-PARTY is not the notice in the $deb package's copyright file"
    failed=1
  }
  mapfile -t run < <(dist_run_on_host "$deb")
  bash tests/release/empty_root_test.sh "$work/$name/bin/tokenstamp" "${run[@]}" || {
    echo "$name/bin/tokenstamp: the run from an empty root failed"
    failed=1
  }
  got=$(T='s3cr3t/t0ken' "${run[@]}" "$work/$name/bin/tokenstamp" --clone-url "$url" --token-env T)
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/team/repo.git ]] || {
    echo "$name/bin/tokenstamp printed '$got'"
    failed=1
  }
done

# The Windows zip as the tarballs: what it holds, its links, its notice, and its program run.
name=tokenstamp-$version-$DIST_WINDOWS
unzip -q "$first/$name.zip" -d "$work"
# What it holds is what docs/install.md lists, no more and no less: each file the page names is in
# the zip, each folder it names (ending in /) holds one of the zip's files, and every file of the
# zip is named or lies in a named folder.
mapfile -t listed < <(sed -n '/^<!-- zip:begin -->$/,/^<!-- zip:end -->$/p' docs/install.md |
  grep -o "\`[^\`]*\`" | tr -d "\`")
members=$(unzip -Z1 "$first/$name.zip" | sed -n "s|^$name/\(.*[^/]\)\$|\1|p")
mapfile -t files < <(printf '%s\n' "${listed[@]}" | grep -v '/$')
holds zip "$name.zip" "$(unzip -Z1 "$first/$name.zip")" "${files[@]}"
for entry in "${listed[@]}"; do
  [[ $entry == */ ]] || continue
  awk -v entry="$entry" 'index($0, entry) == 1 { found = 1 } END { exit !found }' <<<"$members" || {
    echo "$name.zip holds nothing in $entry, which docs/install.md lists"
    failed=1
  }
done
unlisted=$(awk 'NR == FNR { listed[$0]; next }
  { for (entry in listed) if ($0 == entry || (entry ~ /\/$/ && index($0, entry) == 1)) next; print }' \
  <(printf '%s\n' "${listed[@]}") - <<<"$members")
[[ -z $unlisted ]] || {
  echo "$name.zip holds what docs/install.md does not list:"$'\n'"$unlisted"
  failed=1
}
dist_notice . "$DIST_WINDOWS" | cmp -s - "$work/$name/THIRD-PARTY" || {
  echo "$name: THIRD-PARTY is not the Windows notice"
  failed=1
}
wine=$(command -v wine || command -v wine-stable || true)
if [[ -n $wine ]]; then
  # Without randomised addresses, as the Windows suite starts wine: a randomised layout now and
  # then takes the place wine's shared data must go, and the program dies before it writes.
  got=$(T='s3cr3t/t0ken' setarch -R "$wine" "$work/$name/bin/tokenstamp.exe" --clone-url "$url" --token-env T \
    </dev/null 2>"$work/wine.err") || cat "$work/wine.err"
  [[ $got == https://s3cr3t%2Ft0ken@git.example.com/team/repo.git ]] || {
    echo "$name/bin/tokenstamp.exe printed '$got' under wine"
    failed=1
  }
else
  echo "no wine here: the Windows program was not run"
fi
bash tests/release/authenticode_test.sh . "$tree/build/dist-work/$DIST_WINDOWS/build/tokenstamp.exe" ||
  failed=1

# The tarball's steps as the README and docs/install.md print them, with /usr/local swapped for a
# scratch prefix: the binary, the man page, the completions and the git recipe must all land.
for doc in README.md docs/install.md; do
  steps=$(awk '/^(## From the tarball|Any Linux, from the tarball)/ { on = 1 }
               on && /^```sh$/ { block = 1; next } block && /^```$/ { exit } block { print }' "$doc")
  prefix=$work/tarball-steps/${doc//\//-}
  mkdir -p "$prefix/bin" "$prefix/share"
  (cd "$first" && bash -euo pipefail -c "${steps//\/usr\/local/$prefix}") || {
    echo "$doc: the tarball's steps failed as printed"
    failed=1
  }
  for file in bin/tokenstamp share/man/man1/tokenstamp.1 \
    share/bash-completion/completions/tokenstamp share/tokenstamp/git-with-token.sh; do
    [[ -e $prefix/$file ]] || {
      echo "$doc: the tarball's steps put no $file in place"
      failed=1
    }
  done
done

bash tests/release/rpm_test.sh "$first" "$version" "$tree" || failed=1
bash tests/release/oci_test.sh "$first" "$version" "$tree" "$epoch" || failed=1

status=0
wait "$second_run" || status=$?
second_run=
cat "$work/rebuild.log"
((status == 0)) || {
  echo "tools/rebuild of the release made a release that differs, or failed"
  failed=1
}

# Signing the same files with the same key gives the same signatures, and the repositories made
# of the same packages are the same: the release is made again from what the rebuild made unsigned
# as the first run made it, in its root with its copy of the key, by tools/dist-repos.sh's
# functions: the RPMs signed, apt/ and rpm/ made of the packages and signed, and the release's
# SHA256SUMS signed. Then every file and folder must be the first run's, but the bill: it holds
# the checksums of the RPMs the rebuild made, and tools/rebuild compared it with the signed ones'
# taken for them.
# A rebuild that made nothing has failed above.
again=$chroot/srv/signed-again
if [[ -d $work/rebuilt ]]; then
  mv "$work/rebuilt" "$again"
  rm -rf "$again/apt" "$again/rpm"
  cp "$first/SHA256SUMS" "$again/"
  # shellcheck disable=SC2016 # the root's shell expands them
  root_enter "$chroot" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    GNUPGHOME=/srv/shared/gnupg SOURCE_DATE_EPOCH="$epoch" bash -c '
      cd "/srv/tokenstamp-$1" && out=/srv/signed-again && work=$(mktemp -d) &&
        source tools/dist-repos.sh && repos_sign_rpms "$2" && repos_apt "$2" && repos_rpm "$2" &&
        tools/sign-checksums "$out" "$2"
      status=$?
      gpgconf --kill all >/dev/null 2>&1
      exit "$status"' again "$version" dist@tokenstamp.invalid >"$work/again.log" 2>&1 || {
    cat "$work/again.log"
    echo "the release could not be signed and its repositories made again"
    failed=1
  }
  contents "$again" >"$work/again.contents"
  # The files and folders that only one has, then each file whose checksum differs.
  comm -3 <(grep '^[a-z] ' "$work/first.contents") <(grep '^[a-z] ' "$work/again.contents") |
    awk -F'\t' '{ path = substr($NF, 5) (substr($NF, 1, 1) == "d" ? "/" : "")
                   side = NF == 2 ? "the release made again" : "the release"
                   print "not reproducible: only " side " has " path; bad = 1 } END { exit bad }' ||
    failed=1
  awk -v bill="./tokenstamp-$version.cdx.json" 'length($1) != 64 || $2 == bill { next }
       FNR == NR { sum[$2] = $1; next }
       ($2 in sum) && sum[$2] != $1 {
         print "not reproducible: " substr($2, 3) " made again differs"; bad = 1 }
       END { exit bad }' "$work/first.contents" "$work/again.contents" || failed=1
fi

bash tests/release/rebuild_test.sh "$first" . || failed=1

rm -rf build/channels/dist
mkdir -p build/channels
mv "$first" build/channels/dist
((failed == 0)) &&
  echo "dist: rebuilt the same, signed, checksums hold, lintian and rpmlint clean, libraries named, every artifact runs"
exit "$failed"
