# shellcheck shell=bash
# Sourced by the tests of the install channels, after tests/needs.sh and tests/faults.sh.
#
#   serve DIR            serves DIR over HTTP on 127.0.0.1 at a port the kernel picks, sets
#                        `served` to its address (http://127.0.0.1:PORT) and `served_log` to its
#                        log (a line for each request) and stops the server as the script ends
#   unanswering          listens on 127.0.0.1 at a port the kernel picks, accepts every connection
#                        and never answers; sets `silent` to its address and `silent_pid` to the
#                        listener's, for the caller to stop (before `serve`, in `stop_also`)
#   misbehaving DIR      serves on 127.0.0.1 at a port the kernel picks, for any file name F:
#                        /endless/F, a body with no length that never ends; /trickle/F, one byte
#                        a second of a long body; /ftp/F, a redirect to ftp://127.0.0.1:1/F;
#                        /moved/F, a redirect to /files/F, which is DIR/F; sets `misbehaving` to
#                        its address and `misbehaving_pid` to its id, for the caller to stop as
#                        `unanswering`'s
#   other_key FILE       makes the key other@tokenstamp.invalid in GNUPGHOME and exports its
#                        binary keyring to FILE
#   expired_key FILE     makes the key expired@tokenstamp.invalid in GNUPGHOME, made 3 days ago
#                        and expired 2 days ago as FILE, its exported keyring, says; in GNUPGHOME
#                        it is then made never to expire, so that it still signs. Sets
#                        `key_made` to when it was made, in seconds since the epoch
#   expired_subkey FILE  the same for subkey@tokenstamp.invalid, whose primary key certifies
#                        only and never expires, and whose signing subkey expired so
#   tricks DIR           serves DIR over HTTP on 127.0.0.1 as serve does, with the paths below
#                        answered otherwise, and sets `tricked` to its address; its log (one line
#                        for each endless answer, the bytes it sent) is `tricks_log`:
#                          /endless/NAME   NAME of DIR, but SHA256SUMS.asc an endless stream of
#                                          bytes with no length given; /trickle/NAME the same,
#                                          16 kB every 10 ms
#                          /moved/NAME     a redirect to /NAME; /relative/NAME one to NAME beside
#                                          it (../NAME), /twice/NAME one to /moved/NAME
#                          /ftp/NAME       a redirect to ftp://127.0.0.1:9/NAME
#                          /loop/NAME      a redirect to itself
#   repack TARBALL CHANGE
#                        in a copy of a release (the current folder), runs CHANGE (shell code) in
#                        the top folder of TARBALL unpacked, packs it again and signs it anew, as
#                        signed_again does
#   signed_again FILE... writes SHA256SUMS over FILE... and signs it, SHA256SUMS.asc, with the
#                        other key: a release that a caller trusting that key takes as genuine
#   signed_by KEY FILE...
#                        as signed_again, with the key KEY of GNUPGHOME (a user id), with `at`
#                        set (seconds since the epoch) dated then, and with `lasting` set (as
#                        1d) expiring that long after
#   revoked_key NAME FILE
#                        makes the key NAME@tokenstamp.invalid in GNUPGHOME, where it still signs,
#                        and writes to FILE its binary keyring with the key's revocation in it,
#                        and to FILE.asc the same armoured
#   aged_key NAME        makes the key NAME@tokenstamp.invalid in GNUPGHOME, dated 30 days ago
#                        and without expiry, and sets `born` to that date
#   expire_key NAME FILE sets the expiry of NAME's aged key to one day and an hour after `born`,
#                        as made an hour after it (so what it signed later was made after it
#                        expired), and exports its binary keyring to FILE
#   hard_linked TARBALL MEMBER TARGET
#                        in TARBALL (of the current folder), makes MEMBER (a name under its top
#                        folder) a hard link to TARGET, as it is written, and signs it with
#                        install.sh as signed_again does
#   zipped TARBALL [CHANGE]
#                        in a copy of a release (the current folder), makes the Windows zip,
#                        tokenstamp-VERSION-windows-x86_64.zip, of TARBALL's files with
#                        bin/tokenstamp renamed bin/tokenstamp.exe and CHANGE (shell code) run in
#                        its top folder, links kept as links, and signs it with TARBALL and
#                        install.sh as signed_again does
#   fake_windows DIR     puts in DIR a uname that names the system and the machine as Git Bash
#                        on x86-64 Windows does, and a cygpath that names /x/y W:\x\y and back
#   runner_machine       prints this machine as the runners' tool caches name it (x64, arm64,
#                        arm), or nothing for a machine they have no name for
#   debian_mirror        prints the URI of this machine's own Debian package source for bookworm
#   printed_block FILE FENCE MARK
#                        prints the first fenced block of FILE (a Markdown file) whose fence is
#                        ```FENCE and whose text holds MARK, as the page prints it
#   placeholder          the address the documents and the installer give the project's
#                        releases, which a test puts its own server in place of
#   reader_with DIR FILE makes a user's folders for a page's block: `reader` (DIR) with an empty
#                        home/ and a folder/ that holds a copy of FILE, all nobody's
#   as_reader BLOCK [COMMAND...]
#                        runs BLOCK (shell code) by `sh -e` in the reader's folder as nobody, with
#                        a bare environment whose home is the reader's, under COMMAND... (such
#                        as `unshare --net`) when given
#   token_repo DIR TOKEN makes a repository under DIR and serves it over HTTP to TOKEN alone;
#                        sets `repo_url` to its address and `repo_pid` to the server's
#   token_cloned NAME DIR LOG
#                        fails (as tests/faults.sh does, with LOG shown) unless DIR is a clone
#                        of that repository whose .git/config does not hold the token s3cr3t/t0ken

serve() {
  local log
  log=$(mktemp)
  python3 -m http.server --bind 127.0.0.1 --directory "$1" 0 >"$log" 2>&1 &
  server=$!
  # shellcheck disable=SC2064 # the server and the log are the ones started here
  trap "kill $server 2>/dev/null; rm -f '$log'; ${stop_also:-:}" EXIT
  local port='' tries
  for ((tries = 0; tries < 100; tries++)); do
    port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$log")
    [[ -n $port ]] && break
    sleep 0.05
  done
  [[ -n $port ]] || {
    echo "FAIL: python3 -m http.server did not start:"
    cat "$log"
    exit 1
  }
  # shellcheck disable=SC2034 # read by the sourcing test
  served=http://127.0.0.1:$port served_log=$log
}

unanswering() {
  local log
  log=$(mktemp)
  python3 -c '
import socket, sys
listener = socket.create_server(("127.0.0.1", 0), backlog=64)
print(listener.getsockname()[1], flush=True)
held = []
while True:
    held.append(listener.accept()[0])
' >"$log" 2>&1 &
  silent_pid=$!
  local port
  port=$(listening "$log" "$silent_pid" "the listener that never answers") || exit 1
  # shellcheck disable=SC2034 # read by the sourcing test
  silent=http://127.0.0.1:$port
}

# listening LOG PID WHAT: the port that the server PID, started as WHAT, writes as the first line
# of LOG, once it does; LOG is removed. A server that does not start is stopped, and the test
# fails.
listening() {
  local port='' tries
  for ((tries = 0; tries < 100; tries++)); do
    port=$(head -n 1 "$1")
    [[ $port =~ ^[0-9]+$ ]] && break
    sleep 0.05
  done
  [[ $port =~ ^[0-9]+$ ]] || {
    # The caller reads the port from what it prints: the failure goes to stderr.
    {
      echo "FAIL: $3 did not start:"
      cat "$1"
    } >&2
    kill "$2" 2>/dev/null
    return 1
  }
  rm -f "$1"
  echo "$port"
}

misbehaving() {
  local log fifo port=''
  log=$(mktemp) fifo=$(mktemp -u)
  mkfifo "$fifo"
  python3 -c '
import http.server, os, sys, time
files = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        kind, _, name = self.path.lstrip("/").partition("/")
        if kind in ("ftp", "moved"):
            self.send_response(302)
            self.send_header("Location", ("ftp://127.0.0.1:1/" if kind == "ftp" else "/files/") + name)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "files":
            try:
                with open(os.path.join(files, os.path.basename(name)), "rb") as file:
                    body = file.read()
            except OSError:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_response(200)
        if kind == "trickle":
            self.send_header("Content-Length", "1000000")
        self.end_headers()
        try:
            while True:
                self.wfile.write(b"x" if kind == "trickle" else b"x" * 65536)
                self.wfile.flush()
                if kind == "trickle":
                    time.sleep(1)
        except OSError:
            pass
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
' "$1" >"$fifo" 2>"$log" &
  misbehaving_pid=$!
  # The server's first line is its port: reading waits for it, or for the server's end.
  read -r port <"$fifo" || :
  rm -f "$fifo"
  if [[ $port =~ ^[0-9]+$ ]]; then
    # shellcheck disable=SC2034 # read by the sourcing test
    misbehaving=http://127.0.0.1:$port
    rm -f "$log"
    return
  fi
  kill "$misbehaving_pid" 2>/dev/null
  echo "FAIL: the misbehaving server did not start: $(<"$log")"
  exit 1
}

other_key() {
  gpg --batch --quiet --passphrase '' --quick-generate-key 'other <other@tokenstamp.invalid>' \
    ed25519 sign never 2>/dev/null && gpg --batch --export other@tokenstamp.invalid >"$1"
}

expired_key() {
  key_made=$(($(date +%s) - 3 * 86400))
  gpg --batch --quiet --faked-system-time "$key_made" --passphrase '' \
    --quick-generate-key 'expired <expired@tokenstamp.invalid>' ed25519 sign 1d 2>/dev/null &&
    gpg --batch --export expired@tokenstamp.invalid >"$1" || return
  local fingerprint
  fingerprint=$(gpg --batch --with-colons --list-keys expired@tokenstamp.invalid 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }')
  gpg --batch --quiet --faked-system-time "$((key_made + 7200))" --quick-set-expire \
    "$fingerprint" never 2>/dev/null
}

expired_subkey() {
  key_made=$(($(date +%s) - 3 * 86400))
  gpg --batch --quiet --faked-system-time "$key_made" --passphrase '' \
    --quick-generate-key 'subkey <subkey@tokenstamp.invalid>' ed25519 cert never 2>/dev/null || return
  local fingerprint subkey
  fingerprint=$(gpg --batch --with-colons --list-keys subkey@tokenstamp.invalid 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }')
  gpg --batch --quiet --faked-system-time "$key_made" --passphrase '' \
    --quick-add-key "$fingerprint" ed25519 sign 1d 2>/dev/null &&
    gpg --batch --export subkey@tokenstamp.invalid >"$1" || return
  subkey=$(gpg --batch --with-colons --list-keys subkey@tokenstamp.invalid 2>/dev/null |
    awk -F: '$1 == "sub" { on = 1 } on && $1 == "fpr" { print $10; exit }')
  gpg --batch --quiet --faked-system-time "$((key_made + 7200))" --quick-set-expire \
    "$fingerprint" never "$subkey" 2>/dev/null
}

tricks() {
  local log
  log=$(mktemp)
  tricks_log=$(mktemp)
  python3 - "$1" "$tricks_log" >"$log" 2>&1 <<'EOF' &
import http.server, sys, time
root, log = sys.argv[1], sys.argv[2]
class Tricks(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def log_message(self, *args):
        pass
    def moved(self, where):
        self.send_response(302)
        self.send_header("Location", where)
        self.end_headers()
    def do_GET(self):
        route, _, name = self.path.lstrip("/").partition("/")
        if route in ("endless", "trickle") and name.endswith("SHA256SUMS.asc"):
            self.protocol_version = "HTTP/1.0"
            self.send_response(200)
            self.end_headers()
            sent, block = 0, b"x" * (16384 if route == "trickle" else 65536)
            try:
                while True:
                    self.wfile.write(block)
                    sent += len(block)
                    if route == "trickle":
                        time.sleep(0.01)
            except OSError:
                with open(log, "a") as out:
                    print(f"endless {sent}", file=out)
        elif route in ("endless", "trickle"):
            self.path = "/" + name
            super().do_GET()
        elif route == "moved":
            self.moved("/" + name)
        elif route == "relative":
            self.moved("../" + name)
        elif route == "twice":
            self.moved("/moved/" + name)
        elif route == "ftp":
            self.moved("ftp://127.0.0.1:9/" + name)
        elif route == "loop":
            self.moved(self.path)
        else:
            super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Tricks)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
  tricks_pid=$!
  local port
  port=$(listening "$log" "$tricks_pid" "the server of redirects and endless files") || exit 1
  # shellcheck disable=SC2034 # read by the sourcing test
  tricked=http://127.0.0.1:$port
}

hard_linked() {
  python3 - "$1" "${1%.tar.gz}/$2" "$3" <<'EOF' && signed_again "$1" install.sh
import io, sys, tarfile
path, member, target = sys.argv[1:]
with tarfile.open(path) as tarball:
    entries = [(info, tarball.extractfile(info).read() if info.isfile() else None) for info in tarball]
with tarfile.open(path, "w:gz", format=tarfile.GNU_FORMAT) as tarball:
    for info, data in entries:
        if info.name == member:
            info.type, info.linkname, info.size, data = tarfile.LNKTYPE, target, 0, None
        tarball.addfile(info, None if data is None else io.BytesIO(data))
EOF
}

repack() {
  local top=${1%.tar.gz}
  rm -rf unpacked && mkdir unpacked && tar -xzf "$1" -C unpacked &&
    (cd "unpacked/$top" && eval "$2") && tar -czf "$1" -C unpacked "$top" && rm -rf unpacked &&
    signed_again "$1" install.sh
}

signed_again() {
  sha256sum -- "$@" >SHA256SUMS && rm -f SHA256SUMS.asc &&
    gpg --batch --quiet --local-user other@tokenstamp.invalid --armor --detach-sign \
      -o SHA256SUMS.asc SHA256SUMS
}

signed_by() {
  local key=$1
  shift
  sha256sum -- "$@" >SHA256SUMS && rm -f SHA256SUMS.asc &&
    gpg --batch --quiet ${at:+--faked-system-time "$at!"} \
      ${lasting:+--default-sig-expire "$lasting"} --local-user "$key" --armor --detach-sign \
      -o SHA256SUMS.asc SHA256SUMS 2>/dev/null
}

revoked_key() {
  local fpr home
  gpg --batch --quiet --passphrase '' --quick-generate-key "$1 <$1@tokenstamp.invalid>" \
    ed25519 sign never 2>/dev/null || return 1
  fpr=$(gpg --with-colons --list-keys "$1@tokenstamp.invalid" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
  home=$(mktemp -d) || return 1
  # The revocation gpg keeps for every key it makes, applied to a copy of the public key only.
  gpg --batch --export "$1@tokenstamp.invalid" | gpg --homedir "$home" --batch --quiet --import &&
    sed 's/^:-----BEGIN/-----BEGIN/' "$GNUPGHOME/openpgp-revocs.d/$fpr.rev" |
    gpg --homedir "$home" --batch --quiet --import 2>/dev/null &&
    gpg --homedir "$home" --batch --export "$1@tokenstamp.invalid" >"$2" &&
    gpg --homedir "$home" --batch --armor --export "$1@tokenstamp.invalid" >"$2.asc"
  local made=$?
  gpgconf --homedir "$home" --kill all >/dev/null 2>&1
  rm -rf "$home"
  return "$made"
}

aged_key() {
  born=$(($(date +%s) - 30 * 86400))
  gpg --batch --quiet --faked-system-time "$born!" --passphrase '' \
    --quick-generate-key "$1 <$1@tokenstamp.invalid>" ed25519 sign never 2>/dev/null
}

expire_key() {
  local fpr
  fpr=$(gpg --with-colons --list-keys "$1@tokenstamp.invalid" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
  gpg --batch --quiet --faked-system-time "$((born + 3600))!" --passphrase '' \
    --quick-set-expire "$fpr" 1d 2>/dev/null && gpg --batch --export "$1@tokenstamp.invalid" >"$2"
}

zipped() {
  local top=${1%.tar.gz} version
  version=${top#tokenstamp-} version=${version%-linux-*}
  local windows=tokenstamp-$version-windows-x86_64
  rm -rf unpacked && mkdir unpacked && tar -xzf "$1" -C unpacked &&
    mv "unpacked/$top" "unpacked/$windows" &&
    mv "unpacked/$windows/bin/tokenstamp" "unpacked/$windows/bin/tokenstamp.exe" &&
    (cd "unpacked/$windows" && eval "${2:-:}") && rm -f "$windows.zip" &&
    (cd unpacked && zip -q -r -y "../$windows.zip" "$windows") && rm -rf unpacked &&
    signed_again "$1" "$windows.zip" install.sh
}

fake_windows() {
  cat >"$1/uname" <<'EOF'
#!/bin/sh
case $1 in
  -s) echo MINGW64_NT-10.0-19045 ;;
  -m) echo x86_64 ;;
  -sm) echo MINGW64_NT-10.0-19045 x86_64 ;;
  *) exit 1 ;;
esac
EOF
  cat >"$1/cygpath" <<'EOF'
#!/bin/sh
case $1 in
  -w) case $2 in /*) printf 'W:%s\n' "$2" | tr / '\\' ;; *) printf '%s\n' "$2" | tr / '\\' ;; esac ;;
  -u) case $2 in W:*) printf '%s\n' "${2#W:}" | tr '\\' / ;; *) printf '%s\n' "$2" | tr '\\' / ;; esac ;;
  *) exit 1 ;;
esac
EOF
  chmod +x "$1/uname" "$1/cygpath"
}

runner_machine() {
  local -A spelt=([x86_64]=x64 [aarch64]=arm64 [armv7l]=arm)
  echo "${spelt[$(uname -m)]:-}"
}

debian_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    if [[ $file == *.sources ]]; then
      awk 'BEGIN { RS = ""; FS = "\n" }
        /(^|\n)Suites:[^\n]*[[:space:]]bookworm([[:space:]]|$)/ {
          for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, w, /[[:space:]]+/); print w[2]; exit }
        }' "$file"
    else
      awk '$1 == "deb" && $0 ~ /[[:space:]]bookworm[[:space:]]/ {
        for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' "$file"
    fi
  done | head -n 1
}

printed_block() {
  awk -v fence="$2" -v mark="$3" '
    !on && $0 == "```" fence { on = 1; block = ""; next }
    on && $0 == "```" { on = 0; if (index(block, mark)) { printf "%s", block; exit } next }
    on { block = block $0 "\n" }' "$1"
}

placeholder() {
  echo https://tokenstamp.invalid
}

reader_with() {
  reader=$1
  mkdir -p "$reader/home" "$reader/folder"
  cp "$2" "$reader/folder/"
  chown -R nobody "$reader"
}

as_reader() {
  local block=$1
  shift
  (cd "$reader/folder" && "$@" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i HOME="$reader/home" PATH=/usr/bin:/bin sh -e -c "$block")
}

# token_repo DIR TOKEN: makes the repository DIR/repo.git, whose one file README says "cloned",
# and serves it over HTTP on 127.0.0.1 to a request that carries TOKEN as the user name with an
# empty password, and to no other; sets `repo_url` to its address and `repo_pid` to the server's,
# for the caller to stop (before `serve`, in `stop_also`).
token_repo() {
  local seed=$1/seed tries
  git init --quiet --bare "$1/repo.git"
  git init --quiet "$seed"
  echo cloned >"$seed/README"
  git -C "$seed" add README
  git -C "$seed" -c user.name=test -c user.email=test@tokenstamp.invalid commit --quiet -m seed
  git -C "$seed" push --quiet "$1/repo.git" HEAD:refs/heads/main
  git -C "$1/repo.git" symbolic-ref HEAD refs/heads/main
  git -C "$1/repo.git" update-server-info
  python3 - "$1" "$2" >"$1/repo.port" 2>"$1/repo.log" <<'PY' &
import base64, functools, http.server, sys
root, token = sys.argv[1], sys.argv[2]
want = "Basic " + base64.b64encode((token + ":").encode()).decode()
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.headers.get("Authorization") != want:
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="repo"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
PY
  repo_pid=$!
  for ((tries = 0; tries < 100; tries++)); do
    [[ -s $1/repo.port ]] && break
    sleep 0.05
  done
  [[ -s $1/repo.port ]] || {
    echo "FAIL: the repository's server did not start:"
    cat "$1/repo.log"
    kill "$repo_pid" 2>/dev/null
    exit 1
  }
  # shellcheck disable=SC2034 # read by the sourcing test
  repo_url=http://127.0.0.1:$(cat "$1/repo.port")/repo.git
}

token_cloned() {
  if [[ $(cat "$2/README" 2>&1) != cloned ]]; then
    fail "$1: no clone in $2:"$'\n'"$(cat "$3")"
  elif grep -qF -e s3cr3t -e t0ken "$2/.git/config"; then
    fail "$1: the clone's .git/config holds the token"
  fi
}
