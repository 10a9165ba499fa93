# Reads the headings of CHANGELOG.md for the changelog writers of both packages, which are run
# after it: `awk -f packaging/changelog.awk -f packaging/FORMAT/changelog.awk CHANGELOG.md`.
#
# heading_date(OPTIONS): for a heading "## VERSION - YYYY-MM-DD" on this line, sets `version` and
# returns the date as `date -u OPTIONS` writes it. A heading of another form, or a date that
# `date` cannot read, is reported and ends the run with status 1 (`failed` is set for END).
function heading_date(options,    command, date) {
  if (!match($0, /^## [^ ]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)) {
    print "changelog.awk: bad heading: " $0 > "/dev/stderr"
    failed = 1
    exit 1
  }
  version = $2
  command = "date -u " options " -d " $4
  if ((command | getline date) <= 0) {
    print "changelog.awk: cannot read the date " $4 > "/dev/stderr"
    failed = 1
    exit 1
  }
  close(command)
  return date
}
