# bash completion for zantor-cli: its options, the device names and serial
# ports it lists itself, and S-record (.mot) files.

# The program being completed, so that a build's own copy answers for itself.
_zantor_cli_program() {
    local program=${COMP_WORDS[0]}
    program=${program/#\~/$HOME}
    if [[ $program == */* && -x $program ]] || type -P -- "$program" >/dev/null 2>&1; then
        printf '%s\n' "$program"
    else
        printf 'zantor-cli\n'
    fi
}

# Adds the lines of standard input that begin with the word being completed,
# quoted for the shell: device names hold blanks.
_zantor_cli_offer() {
    local typed=$1 line
    # What was typed, as the program would see it.
    typed=${typed//\\/}
    typed=${typed#[\"\']}
    while IFS= read -r line; do
        [[ -n $line && $line == "$typed"* ]] || continue
        if [[ ${1:0:1} == [\"\'] ]]; then
            COMPREPLY+=("$line")
        else
            COMPREPLY+=("$(printf '%q' "$line")")
        fi
    done
}

# S-record files and folders to look into; with a second argument, any file.
_zantor_cli_files() {
    local cur=$1 IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ -n ${2:-} ]]; then
        COMPREPLY+=($(compgen -f -- "$cur"))
    else
        COMPREPLY+=($(compgen -f -X '!*.[mM][oO][tT]' -- "$cur") $(compgen -d -X '*.[mM][oO][tT]' -- "$cur"))
    fi
}

# The values an option takes, into COMPREPLY; false for a word that is no
# option's value.
_zantor_cli_value() {
    local option=$1 cur=$2 program=$3
    case $option in
    -p | --port)
        # The path is the first field of each line; a name right under /dev
        # may also be given without it (a name with a slash is a path).
        local ports
        ports=$("$program" --list-ports 2>/dev/null | while read -r path _; do
            printf '%s\n' "$path"
            [[ $path == /dev/* && ${path#/dev/} != */* ]] && printf '%s\n' "${path#/dev/}"
        done)
        _zantor_cli_offer "$cur" <<<"$ports"
        # A port on the network; the host and port are the user's to type.
        if [[ -n $cur && rfc2217:// == "$cur"* ]]; then
            COMPREPLY+=(rfc2217://)
            compopt -o nospace 2>/dev/null
        fi
        # A path such as the simulator's link, relative ones too.
        [[ $cur == */* || $cur == [.~]* ]] && _zantor_cli_files "$cur" any
        ;;
    -d | --device)
        _zantor_cli_offer "$cur" < <("$program" --list-devices 2>/dev/null)
        # Any other chip of the inquiry/selection boot mode: the clock is the user's to type.
        local typed=${cur#[\"\']}
        if [[ -n $typed && auto == "${typed,,}"* ]]; then
            COMPREPLY+=('auto\ ')
            compopt -o nospace 2>/dev/null
        fi
        ;;
    --read-timeout | --chip | --clock-mode | --address) ;;
    --rate)
        _zantor_cli_offer "$cur" <<<'max'
        ;;
    --before | --after)
        # The recipes; steps such as D1|W0.1|D0 are typed out.
        _zantor_cli_offer "$cur" <<<$'reset-into-boot\nrun\nhold\nreset-into-boot-inverted\nrun-inverted\nhold-inverted'
        ;;
    --trace | --report)
        _zantor_cli_files "$cur" any
        ;;
    --check)
        _zantor_cli_files "$cur"
        ;;
    *)
        return 1
        ;;
    esac
    return 0
}

_zantor_cli() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program
    program=$(_zantor_cli_program)

    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _zantor_cli_files "$cur"
            return 0
        fi
    done

    # bash cuts "rfc2217://host:port" at each ":" as well: put it together
    # again. Such a name has nothing to offer, least of all the files of "//".
    local k=$COMP_CWORD word=$cur
    while ((k > 1)) && [[ ${COMP_WORDS[k - 1]} == *: || $word == :* ]]; do
        ((k--))
        word=${COMP_WORDS[k]}$word
    done
    [[ $word == rfc2217:* ]] && return 0

    # --port=NAME: bash cuts the word at "=" (COMP_WORDBREAKS), so the value
    # is a word of its own after "="; where it is not cut, the value is
    # offered with its option in front.
    if [[ $cur == = && $prev == --* ]]; then
        _zantor_cli_value "$prev" "" "$program"
        return 0
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        _zantor_cli_value "${COMP_WORDS[COMP_CWORD - 2]}" "$cur" "$program"
        return 0
    elif [[ $cur == --*=* ]]; then
        local option=${cur%%=*} k
        _zantor_cli_value "$option" "${cur#*=}" "$program"
        compopt +o filenames 2>/dev/null
        for k in "${!COMPREPLY[@]}"; do COMPREPLY[k]=$option=${COMPREPLY[k]}; done
        return 0
    fi
    _zantor_cli_value "$prev" "$cur" "$program" && return 0

    if [[ $cur == -* ]]; then
        # The options are those the program's --help names, so a new one is
        # offered without touching this file.
        local options
        options=$("$program" --help 2>/dev/null | sed -nE 's/^ +(-[^ ].*)$/\1/p' | sed -E 's/  .*//' |
            grep -oE -- '--?[a-zA-Z][a-zA-Z-]*')
        _zantor_cli_offer "$cur" <<<"$options"
        return 0
    fi
    _zantor_cli_files "$cur"
    # Before --, a name with a leading dash would be taken for an option.
    local kept=() candidate
    for candidate in "${COMPREPLY[@]}"; do
        [[ $candidate == -* ]] || kept+=("$candidate")
    done
    COMPREPLY=("${kept[@]}")
}

complete -F _zantor_cli zantor-cli
