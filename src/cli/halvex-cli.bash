# bash completion for halvex-cli                                  -*- shell-script -*-

# Service profiles are the *.dat files of the profiles folder beside the real program (the
# launcher in bin/ is a link to it); "sample" is the bundled service.
_halvex_cli_profiles()
{
    local program folder file
    program=$(command -v -- "$1" 2>/dev/null) || return
    program=$(readlink -f -- "$program" 2>/dev/null) || return
    folder=${program%/*}/profiles
    printf '%s\n' sample
    for file in "$folder"/*.dat; do
        [[ -f $file ]] || continue
        file=${file##*/}
        printf '%s\n' "${file%.dat}"
    done
}

# The words of standard input that begin with $1, each quoted for the command line. File names
# pass through here, never through "compgen -W", which would expand "$(...)" in them, nor
# through an unquoted "$(...)", which would split and glob them.
_halvex_cli_matching()
{
    local word quoted
    COMPREPLY=()
    while IFS= read -r word; do
        [[ $word == "$1"* ]] || continue
        printf -v quoted '%q' "$word"
        COMPREPLY+=("$quoted")
    done
}

_halvex_cli()
{
    # Plain COMP_WORDS, so that the script needs nothing from the bash-completion package.
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local words=("${COMP_WORDS[@]}") cword=$COMP_CWORD

    local commands="search get list resume service"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    case $command in
        search)
            case $prev in
                --page) return ;;
            esac
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W '--page --json --help' -- "$cur"))
            ;;
        get)
            case $prev in
                --to)
                    compopt -o filenames 2>/dev/null
                    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
                    return
                    ;;
                --bitrate)
                    COMPREPLY=($(compgen -W '64 128 192 320' -- "$cur"))
                    return
                    ;;
                --if-exists)
                    COMPREPLY=($(compgen -W 'keep skip' -- "$cur"))
                    return
                    ;;
                --id | --search | --pick | --page | --title | --artist | --album)
                    return
                    ;;
            esac
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W '--id --search --pick --page
                --bitrate --to --title --artist --album --if-exists --help' -- "$cur"))
            ;;
        list)
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W '--json --help' -- "$cur"))
            ;;
        resume)
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W '--help' -- "$cur"))
            ;;
        service)
            # service [use PROFILE [ADDRESS]]
            local args=() word
            for ((i = i + 1; i < cword; i++)); do
                word=${words[i]}
                [[ $word == -* ]] || args+=("$word")
            done
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--help' -- "$cur"))
            elif ((${#args[@]} == 0)); then
                COMPREPLY=($(compgen -W 'use' -- "$cur"))
            elif ((${#args[@]} == 1)) && [[ ${args[0]} == use ]]; then
                _halvex_cli_matching "$cur" < <(_halvex_cli_profiles "${words[0]}")
            fi
            ;;
    esac
} &&
    complete -F _halvex_cli halvex-cli

# ex: filetype=sh
