# git_with_token URL VARIABLE GIT_ARGUMENT...
#
# Runs `git GIT_ARGUMENT...` with the token in the environment variable VARIABLE as the user name
# of URL, without the token reaching .git/config, a credential helper, a prompt, a trace or the
# git command line. git keeps only the plain URL, so every later command that reaches the
# repository (fetch, pull, push) needs the same call:
#
#   git_with_token "$repo" REPO_TOKEN clone "$repo" work
#   git_with_token "$repo" REPO_TOKEN -C work fetch origin
#
# POSIX sh; the body runs in a subshell, so nothing it sets is left behind.
git_with_token() (
  # Shell tracing would print the URL with the token.
  set +x
  url=$1 variable=$2
  shift 2
  # tokenstamp fails without a word when the variable is unset or empty, and the caller would
  # then see only git's complaint about an empty repository at its next step. The name is shown
  # only when a variable of that name exists: a caller who passed the token instead of its name
  # would otherwise find the token in the log.
  case $variable in
    '' | [0-9]* | *[!A-Za-z0-9_]*) ;; # not a name the shell can read; tokenstamp judges it
    *)
      if eval "[ -z \"\${$variable+set}\" ]"; then
        echo "git_with_token: the variable its second argument names is unset;" \
          "the argument is the variable's name, not the token" >&2
        exit 1
      fi
      if eval "[ -z \"\${$variable}\" ]"; then
        echo "git_with_token: $variable is empty" >&2
        exit 1
      fi
      ;;
  esac
  authed=$(tokenstamp --clone-url "$url" --token-env "$variable") || exit 1
  # git refuses a user name with a line break in it, and says so with the whole URL, token
  # included; so such a token stops here.
  case ${authed%%@*} in
    *%0A* | *%0D*)
      echo "git_with_token: the value of $variable holds a line break" >&2
      exit 1
      ;;
  esac
  # When the server refuses the token, fail at once rather than ask on a terminal, and answer
  # git's password question with nothing, which keeps the token out of its failure message.
  GIT_TERMINAL_PROMPT=0 GIT_ASKPASS=true
  # Every trace of git shows the token: in the command line of its HTTP helper, or in the URL of
  # a repeated request. "0" also overrides a trace target set in a configuration file; the verbose
  # HTTP trace is on whenever its variable is set at all.
  GIT_TRACE=0 GIT_TRACE_CURL=0 GIT_TRACE2=0 GIT_TRACE2_EVENT=0 GIT_TRACE2_PERF=0
  unset GIT_CURL_VERBOSE
  # Configuration given in the environment reaches no file and no command line. The printed URL
  # stands in for URL while git runs; the empty credential.helper drops every helper configured on
  # the machine, which git would otherwise ask for a password and tell the token to.
  n=${GIT_CONFIG_COUNT:-0}
  export GIT_TERMINAL_PROMPT GIT_ASKPASS GIT_TRACE GIT_TRACE_CURL GIT_TRACE2 GIT_TRACE2_EVENT \
    GIT_TRACE2_PERF \
    "GIT_CONFIG_KEY_$n=url.$authed.insteadOf" "GIT_CONFIG_VALUE_$n=$url" \
    "GIT_CONFIG_KEY_$((n + 1))=credential.helper" "GIT_CONFIG_VALUE_$((n + 1))=" \
    "GIT_CONFIG_COUNT=$((n + 2))"
  status=0
  git "$@" || status=$?
  # The printed URL writes a colon of the token as %3A. A server splits the credential it is sent
  # at its first colon, so it reads such a token as a user name and a password and refuses it,
  # and git then says only that authentication failed.
  if [ "$status" -ne 0 ]; then
    case ${authed%%@*} in
      *%3A*)
        echo "git_with_token: the value of $variable holds a colon, and servers that split the" \
          "credential at its first colon refuse it: the likely cause of this failure" >&2
        ;;
    esac
  fi
  exit "$status"
)
