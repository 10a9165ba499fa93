# Writes the RPM changelog of the package from CHANGELOG.md: one entry per heading
# "## VERSION - YYYY-MM-DD", headed "* Day Mon DD YYYY MAINTAINER - VERSION-1", whose items
# ("- " and continuation lines indented by two blanks) are kept as they are. rpmbuild expands
# macros in the changelog, so a "%" is doubled.
#
#   awk -v maintainer='NAME <ADDRESS>' -f ../changelog.awk -f changelog.awk CHANGELOG.md
/^## / {
  day = heading_date("'+%a %b %d %Y'")
  if (entries++) print ""
  printf "* %s %s - %s-1\n", day, maintainer, version
  inside = 1
  next
}
inside && /^(- |  [^ ])/ {
  line = $0
  gsub(/%/, "%%", line)
  print line
}
END { exit failed }
