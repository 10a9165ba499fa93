# shellcheck shell=bash
# Sourced by tools/dist. `dist_rpm TREE STAGE NOTICES RPM_ARCH VERSION` builds
# tokenstamp-VERSION-1.RPM_ARCH.rpm into build/dist from STAGE, the architecture's
# `cmake --install --strip` tree, and the notices in NOTICES, with packaging/rpm/tokenstamp.rpmbuild.
# rpmbuild works in TREE/rpm and compiles nothing: the package holds the binary tools/dist built.
# $out is tools/dist's output directory.
# shellcheck disable=SC2154
dist_rpm() {
  local tree=$1 stage=$2 notices=$3 rpmArch=$4 version=$5
  local top=$PWD/$tree/rpm
  rm -rf "$top"
  mkdir -p "$top/tmp"
  # The maintainer is the Debian package's, as the build's package settings name it.
  local maintainer
  maintainer=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' \
    "$tree/build/CPackConfig.cmake")
  [[ -n $maintainer ]] || {
    echo "dist: $tree/build/CPackConfig.cmake names no package contact" >&2
    return 1
  }
  awk -v "maintainer=$maintainer" -f packaging/rpm/changelog.awk CHANGELOG.md >"$top/changelog"
  echo "== $rpmArch: rpm"
  # HOME keeps a maintainer's ~/.rpmmacros out of the package.
  HOME=$top rpmbuild -bb --target "$rpmArch" \
    --define "_topdir $top" \
    --define "_tmppath $top/tmp" \
    --define "_rpmdir $top/out" \
    --define "_rpmfilename %{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm" \
    --define "tokenstamp_version $version" \
    --define "tokenstamp_packager $maintainer" \
    --define "tokenstamp_stage $PWD/$stage" \
    --define "tokenstamp_notices $PWD/$notices" \
    --define "tokenstamp_changelog $top/changelog" \
    --define "tokenstamp_url $TOKENSTAMP_SOURCE_URL" \
    packaging/rpm/tokenstamp.rpmbuild >"$top.log" 2>&1 || {
    cat "$top.log"
    return 1
  }
  cp "$top/out/tokenstamp-$version-1.$rpmArch.rpm" "$out/"
}
