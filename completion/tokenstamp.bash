# bash completion for tokenstamp; needs the bash-completion package, whose helpers it uses.

# Options are read up to the first word that is not one, as the program itself reads them, so
# that after a positional word only the help command and its topics are offered.
_tokenstamp() {
  # _init_completion sets all four; prev is not needed here, but must not leak out.
  # shellcheck disable=SC2034
  local cur prev words cword
  # Loaded by hand without that package, offer nothing rather than an error at every Tab.
  declare -F _init_completion >/dev/null || return 1
  # Bash cuts the line at every character of COMP_WORDBREAKS, ":", "=" and "@" among them, so a
  # clone URL like https://user@host:8443/r or an attached "--token-env=NAME" would arrive in
  # pieces. Join them back into the words that the program will receive.
  _init_completion -n '=:@' || return

  # Follow the words before the cursor through the parser: still among the options, past "--",
  # after the help command, or past a word that leaves nothing to complete. `value` is set when
  # the word under the cursor is the value of the option it names.
  local i word state=options value=
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    case $state in
      options | help)
        if [[ $word == -?* && $word != -- ]]; then
          if [[ $state == options && $word =~ ^--?(clone-url|token-env)$ ]]; then
            ((i + 1 == cword)) && value=${BASH_REMATCH[1]}
            ((i += 1))
          fi
          continue
        fi
        if [[ $word == -- ]]; then
          [[ $state == options ]] && state=positional || state=topic
        elif [[ $state == options && ($word == help || $word == h) ]]; then
          state=help
        else
          state=finished
        fi
        ;;
      positional)
        if [[ $word == help || $word == h ]]; then
          state=help
        else
          state=finished
        fi
        ;;
      topic) state=finished ;;
    esac
  done

  # An option with its value attached: only the value is completed. When "=" splits words (bash's
  # default) bash replaces just the text after it; otherwise the whole word, option included.
  local prefix=
  if [[ -z $value && ($state == options || $state == help) && $cur == -?*=* ]]; then
    [[ $state == options && $cur =~ ^--?token-env= ]] || return 0
    value=token-env
    [[ $COMP_WORDBREAKS == *=* ]] || prefix=${cur%%=*}=
    cur=${cur#*=}
  fi

  case $value in
    token-env)
      mapfile -t COMPREPLY < <(compgen -P "$prefix" -e -- "$cur")
      return 0
      ;;
    clone-url) return 0 ;;
  esac

  local candidates
  case $state in
    options | help)
      if [[ $cur == -* ]]; then
        candidates='--help -h'
        [[ $state == options ]] && candidates='--clone-url --token-env --help -h'
      else
        candidates='help h'
      fi
      ;;
    positional | topic) candidates='help h' ;;
    *) return 0 ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$candidates" -- "$cur")
  return 0
}

complete -F _tokenstamp tokenstamp
