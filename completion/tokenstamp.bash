# bash completion for tokenstamp

# Options are read up to the first word that is not one, as the program itself reads them, so
# that after a positional word only the help command and its topics are offered.
_tokenstamp() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local before=
  ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
  # What a candidate must carry in front when "=" does not split words and the option stands
  # in the word being completed.
  local prefix=
  COMPREPLY=()

  # With "=" among the word breaks (bash's default), "--token-env=PA" arrives as the three words
  # "--token-env" "=" "PA"; without it, as one.
  if [[ $prev == = ]]; then
    prev=$before
  elif [[ $cur == = ]]; then
    cur=
  elif [[ $cur == -?*=* ]]; then
    prev=${cur%%=*}
    prefix=$prev=
    cur=${cur#*=}
  fi

  case $prev in
    --token-env | -token-env)
      mapfile -t COMPREPLY < <(compgen -P "$prefix" -e -- "$cur")
      return 0
      ;;
    --clone-url | -clone-url)
      return 0
      ;;
  esac
  # Any other option with an attached value: nothing to offer for the value.
  [[ -n $prefix ]] && return 0

  # Follow the words before the cursor through the parser: still among the options, past "--",
  # after the help command, or past a word that leaves nothing to complete.
  local i word state=options
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $state in
      options | help)
        if [[ $word == -?* && $word != -- ]]; then
          if [[ ${COMP_WORDS[i + 1]} == = ]]; then
            ((i += 2))
          elif [[ $state == options && $word =~ ^--?(clone-url|token-env)$ ]]; then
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
