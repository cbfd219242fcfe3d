#!/usr/bin/env bash
# The bash completion of zantor-cli, called the way bash calls it.
# Arguments: the completion script, the zantor-cli to complete.
set -uo pipefail
script=$1 cli=$2

# shellcheck source=/dev/null
source "$script" || { echo "FAIL: the script does not load"; exit 1; }
[[ $(complete -p zantor-cli 2>/dev/null) == "complete -F _zantor_cli zantor-cli" ]] ||
    { echo "FAIL: zantor-cli is not bound to _zantor_cli"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.mot B.MOT notes.txt -- -odd.mot
mkdir sub
touch sub/line

failures=0
# The candidates for the last word of the given line, one a line, sorted.
candidates() {
    COMP_WORDS=("$cli" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _zantor_cli
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}
expect() {
    local what=$1 want=$2 got=$3
    if [[ $got != "$want" ]]; then
        echo "FAIL: $what"
        diff <(echo "$want") <(echo "$got") | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
sorted() { LC_ALL=C sort; }

devices=$("$cli" --list-devices)
[[ $(wc -l <<<"$devices") -eq 7 ]] || { echo "FAIL: $cli --list-devices: $devices"; exit 1; }
expect "-d offers every device, quoted for the shell" \
    "$(while IFS= read -r d; do printf '%q\n' "$d"; done <<<"$devices" | sorted)" "$(candidates -d '')"
expect "--device H8/3069F\\ 2 offers both clocks" \
    "$(printf '%s\n' 'H8/3069F\ 20MHz' 'H8/3069F\ 25MHz')" "$(candidates --device 'H8/3069F\ 2')"
expect "-d \"H8/30 inside quotes offers names as they are" \
    "$(grep '^H8/30' <<<"$devices" | sorted)" "$(candidates -d '"H8/30')"
expect "-d SH/77 completes the one name" 'SH/7706A' "$(candidates -d SH/77)"
expect "-d Au offers the form of any other chip, its clock left to type" 'auto\ ' "$(candidates -d Au)"

expect "-- offers the long options" \
    "$(printf '%s\n' --address --after --before --check --chip --clock-mode --device --help --info --list-devices --list-ports --port --rate --read-timeout --report --trace --verify --version | sorted)" \
    "$(candidates --)"
expect "--after r offers the recipes" \
    "$(printf '%s\n' reset-into-boot reset-into-boot-inverted run run-inverted | sorted)" "$(candidates --after r)"
# Every recipe offered is one the program takes (a refused one is wrong usage, 2).
for recipe in $(candidates --before ''); do
    "$cli" --before "$recipe" --check a.mot >/dev/null 2>&1
    [[ $? -ne 2 ]] || { echo "FAIL: --before $recipe is offered but refused"; failures=$((failures + 1)); }
done
[[ $(candidates --before '' | wc -l) -eq 6 ]] || { echo "FAIL: --before offers $(candidates --before '')"; failures=$((failures + 1)); }
expect "--trace offers any file, not only .mot" "$(printf '%s\n' notes.txt)" "$(candidates --trace n)"
expect "--list offers both lists" "$(printf '%s\n' --list-devices --list-ports)" "$(candidates --list)"
short=$(candidates -)
for option in -p -d --port; do
    grep -qx -- "$option" <<<"$short" || { echo "FAIL: - does not offer $option"; failures=$((failures + 1)); }
done

# The ports of this machine, as --list-ports gives them; the short name only
# for a port right under /dev, since a name with a slash is a path.
ports=$("$cli" --list-ports 2>/dev/null | while read -r path _; do
    echo "$path"
    [[ $path == /dev/* && ${path#/dev/} != */* ]] && echo "${path#/dev/}"
done | sorted)
expect "-p offers the ports from --list-ports" "$ports" "$(candidates -p '')"
expect "--port= offers them too" "$ports" "$(candidates --port =)"

# --option=value as bash splits it: the value is a word of its own after "=".
expect "--device=H8/3069F\\ 2 offers both clocks" \
    "$(printf '%s\n' 'H8/3069F\ 20MHz' 'H8/3069F\ 25MHz')" "$(candidates --device = 'H8/3069F\ 2')"
expect "--trace=n offers any file" "notes.txt" "$(candidates --trace = n)"
expect "--check= offers .mot files" "$(printf '%s\n' -odd.mot B.MOT a.mot sub | sorted)" "$(candidates --check =)"
expect "--read-timeout= takes a number: nothing to offer" "" "$(candidates --read-timeout =)"
expect "--trace=n unsplit keeps the option in front" "--trace=notes.txt" "$(candidates --trace=n)"
expect "-p sub/ offers the files of a relative path" "sub/line" "$(candidates -p sub/)"

# A network port: bash cuts it at each ":" too.
expect "-p rf offers a network port's start" "rfc2217://" "$(candidates -p rf)"
expect "-p rfc2217:// offers nothing, no folders of //" "" "$(candidates -p rfc2217 : //)"
expect "--port=rfc2217://host:3 offers nothing" "" "$(candidates --port = rfc2217 : //rack1 : 3)"
expect "a file after a network port is offered as always" "$(printf '%s\n' B.MOT a.mot sub)" \
    "$(candidates -p rfc2217 : //rack1 : 3001 '')"

expect "a file word offers .mot files and folders, none that reads as an option" "$(printf '%s\n' B.MOT a.mot sub)" "$(candidates '')"
expect "--check takes any .mot file, a leading dash too" "$(printf '%s\n' -odd.mot B.MOT a.mot sub | sorted)" \
    "$(candidates --check '')"
expect "after --, a dash begins a file name" "-odd.mot" "$(candidates -- -)"
expect "--read-timeout takes a number: nothing to offer" "" "$(candidates --read-timeout '')"
expect "-p ./ offers any file, for a link to a line" \
    "$(printf '%s\n' ./-odd.mot ./B.MOT ./a.mot ./notes.txt ./sub | sorted)" "$(candidates -p ./)"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "completion offers what it should"
