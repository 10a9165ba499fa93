# Writes the Debian changelog of the package from CHANGELOG.md: one entry per heading
# "## VERSION - YYYY-MM-DD", whose items ("- " and continuation lines indented by two blanks)
# become the entry's "  * " items. The entry's time is midnight UTC of its date.
#
#   awk -v package=NAME -v maintainer='NAME <ADDRESS>' -f ../changelog.awk -f changelog.awk \
#     CHANGELOG.md
function finish() {
  if (version == "") return
  printf "\n -- %s  %s\n\n", maintainer, stamp
  version = ""
}
/^## / {
  finish()
  stamp = heading_date("-R")
  printf "%s (%s) unstable; urgency=medium\n\n", package, version
  next
}
version != "" && /^- / { print "  * " substr($0, 3); next }
version != "" && /^  [^ ]/ { print "    " substr($0, 3); next }
END {
  if (!failed) finish()
  exit failed
}
