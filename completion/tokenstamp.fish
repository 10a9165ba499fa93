# fish completion for tokenstamp

# Where the words before the cursor leave the program's parser: "options" while it still reads
# options, "value-clone-url" or "value-token-env" when the word under the cursor is the value of
# that option given as the word before, "positional" after "--", "help" after the help command,
# "topic" after "--" that follows it, and "finished" when nothing can follow.
function __tokenstamp_state
    set -l words (commandline -opc)
    set -e words[1]
    set -l state options
    set -l owed 0
    for word in $words
        if test $owed = 1
            set owed 0
            continue
        end
        switch $state
            case options help
                if string match -qr -- '^-.' $word; and test $word != --
                    if test $state = options; and string match -qr -- '^--?(clone-url|token-env)$' $word
                        set owed 1
                    end
                else if test $word = --
                    if test $state = options
                        set state positional
                    else
                        set state topic
                    end
                else if test $state = options; and contains -- $word help h
                    set state help
                else
                    set state finished
                end
            case positional
                if contains -- $word help h
                    set state help
                else
                    set state finished
                end
            case topic
                set state finished
        end
    end
    if test $owed = 1
        echo value-(string replace -r -- '^-+' '' $words[-1])
    else
        echo $state
    end
end

function __tokenstamp_in
    contains -- (__tokenstamp_state) $argv
end

function __tokenstamp_variables
    set --names --export | string replace -r -- '$' \t'exported variable'
end

# The program reads no file, so none is offered anywhere.
complete -c tokenstamp -f
complete -c tokenstamp -n '__tokenstamp_in options' -l clone-url -x \
    -d 'URL the repository has been cloned from'
# The program looks in its own environment, which holds what this shell exports.
complete -c tokenstamp -n '__tokenstamp_in options' -l token-env -x -a '(__tokenstamp_variables)' \
    -d 'Environment variable the secret is in'
complete -c tokenstamp -n '__tokenstamp_in value-token-env' -a '(__tokenstamp_variables)'
complete -c tokenstamp -n '__tokenstamp_in options help' -s h -l help -d 'show help'
complete -c tokenstamp -n '__tokenstamp_in options positional help topic' -a 'help h' \
    -d 'Shows a list of commands or help for one command'
