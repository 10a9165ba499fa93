# Writes the RPM changelog of the package from CHANGELOG.md: one entry per heading
# "## VERSION - YYYY-MM-DD", headed "* Day Mon DD YYYY MAINTAINER - VERSION-1", whose items
# ("- " and continuation lines indented by two blanks) are kept as they are. rpmbuild expands
# macros in the changelog, so a "%" is doubled.
#
#   awk -v maintainer='NAME <ADDRESS>' -f changelog.awk CHANGELOG.md
/^## / {
  if (!match($0, /^## [^ ]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)) {
    print "changelog.awk: bad heading: " $0 > "/dev/stderr"
    failed = 1
    exit 1
  }
  command = "date -u '+%a %b %d %Y' -d " $4
  if ((command | getline day) <= 0) {
    print "changelog.awk: cannot read the date " $4 > "/dev/stderr"
    failed = 1
    exit 1
  }
  close(command)
  if (entries++) print ""
  printf "* %s %s - %s-1\n", day, maintainer, $2
  inside = 1
  next
}
inside && /^(- |  [^ ])/ {
  line = $0
  gsub(/%/, "%%", line)
  print line
}
END { exit failed }
