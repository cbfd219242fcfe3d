#!/usr/bin/env bash
# Makes the Debian package from a finished build, has lintian look at it,
# unpacks it into a throwaway root and checks what a user gets: the programs
# run from there, their manual pages name every option, the window's files
# are in place, and settings go to each user's configuration folder, also
# for root, so that the program folder holds only what the package put there
# (and `dpkg -r` leaves no /usr/lib/zantor behind).
# Arguments: build folder, project version, ON/OFF for the window, cpack.
set -uo pipefail
build=$1 version=$2 window=$3 cpack=$4

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is needed ($2)"; exit 1; }; }
need dpkg-deb "the dpkg package"
need setpriv "util-linux"
need lintian "bash scripts/install-deps installs it"

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# Readable for the unprivileged user the settings check runs as.
chmod 755 "$work"

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == zantor ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version-1" ]] || fail "Version is '$(field Version)', not $version-1"
[[ $(field Section) == electronics ]] || fail "Section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
depends=$(field Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "Depends lacks the C/C++ libraries: $depends"
if [[ $window == ON ]]; then
    for package in libqt6widgets6 libqt6svg6 qt6-qpa-plugins; do
        [[ $depends == *"$package"* ]] || fail "Depends lacks $package: $depends"
    done
fi

# Debian's own checks: no error and no warning. The notes it keeps, each for
# a reason:
kept_notes=(
    # The programs are built with the project's own flags (CMake's build
    # types), not with dpkg-buildflags: lazy binding, and _FORTIFY_SOURCE
    # not defined.
    hardening-no-bindnow
    hardening-no-fortify-functions
    # cpack's strip keeps the compiler's version note; it costs some bytes.
    binary-has-unneeded-section
    # "whe", "mor" and "openened" only: the compiler builds texts such as
    # " where ", " more " and "be opened" from four-byte pieces in the code,
    # which lintian's string scan reads as words.
    spelling-error-in-binary:whe
    spelling-error-in-binary:mor
    spelling-error-in-binary:openened
)
# Overridden in the package (usr/share/lintian/overrides/zantor), with its
# reason there: initial-upload-closes-no-bugs, as no Debian bug tracks a
# package made outside Debian.
lintian_out=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1)
echo "$lintian_out"
while IFS= read -r line; do
    case $line in
    E:* | W:*) fail "lintian: $line" ;;
    I:*)
        tag=$(awk '{print $3}' <<<"$line")
        [[ $tag == spelling-error-in-binary ]] && tag+=":$(awk '{print $4}' <<<"$line")"
        [[ " ${kept_notes[*]} " == *" $tag "* ]] || fail "lintian, a note not listed with its reason: $line"
        ;;
    esac
done <<<"$lintian_out"

root=$work/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }

programs=(zantor-cli zantor-sim)
[[ $window == ON ]] && programs+=(zantor)
expected=(
    usr/share/man/man1/zantor-cli.1.gz
    usr/share/man/man1/zantor-sim.1.gz
    usr/share/bash-completion/completions/zantor-cli
    usr/share/doc/zantor/copyright
    usr/share/doc/zantor/changelog.Debian.gz
    usr/share/doc/zantor/examples/labgrid/zantordriver.py
    usr/share/doc/zantor/examples/labgrid/example-env.yaml
    usr/lib/zantor/zantor.installed
)
[[ $window == ON ]] && expected+=(
    usr/share/man/man1/zantor.1.gz
    usr/share/applications/zantor.desktop
    usr/share/icons/hicolor/scalable/apps/zantor.svg
    usr/share/mime/packages/zantor-srecord.xml
)
for program in "${programs[@]}"; do
    [[ -L $root/usr/bin/$program && -x $root/usr/bin/$program ]] || fail "usr/bin/$program is no link to a program"
    [[ -x $root/usr/lib/zantor/$program ]] || fail "usr/lib/zantor/$program missing"
done
for file in "${expected[@]}"; do
    [[ -s $root/$file ]] || fail "$file missing"
done
# The labgrid driver is an example, not a module on Python's path.
[[ -z $(find "$root" -path '*/python3*') ]] || fail "files on Python's path: $(find "$root" -path '*/python3*')"

if [[ $window == ON ]]; then
    desktop=$root/usr/share/applications/zantor.desktop
    grep -qx 'Exec=/usr/bin/zantor %f' "$desktop" || fail "the desktop entry does not start /usr/bin/zantor"
    grep -qx 'Icon=zantor' "$desktop" || fail "the desktop entry names no icon zantor"
    grep -qx 'MimeType=text/x-srecord;' "$desktop" || fail "the desktop entry opens no S-record files"
    grep -q 'type="text/x-srecord"' "$root/usr/share/mime/packages/zantor-srecord.xml" ||
        fail "the MIME package defines no text/x-srecord"
    grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/zantor.svg" || fail "the icon is no SVG"
fi

cli=$root/usr/bin/zantor-cli
out=$("$cli" --version) || fail "zantor-cli --version exit $?"
[[ $out == "zantor-cli "* && $version == "${out#zantor-cli }"* ]] || fail "zantor-cli --version says '$out'"
devices=$("$cli" --list-devices) || fail "zantor-cli --list-devices exit $?"
[[ $devices == "$("$build/zantor-cli" --list-devices)" && $(wc -l <<<"$devices") -eq 7 ]] ||
    fail "the packaged zantor-cli lists other devices: $devices"
# Read whole: grep -q leaving early would end the writer with SIGPIPE.
sim_help=$("$root/usr/bin/zantor-sim" --help) || fail "zantor-sim --help exit $?"
[[ $sim_help == "usage: zantor-sim "* ]] || fail "zantor-sim --help says: ${sim_help:0:80}"

# Every option that --help names is in the manual page, and the page reads
# without groff's warnings.
options_of() {
    "$1" --help | sed -nE 's/^ +(-[^ ].*)$/\1/p' | sed -E 's/  .*//' | grep -oE -- '--?[a-zA-Z][a-zA-Z0-9-]*' | sort -u
}
for program in zantor-cli zantor-sim; do
    page=$root/usr/share/man/man1/$program.1.gz
    gzip -t "$page" || { fail "$program.1.gz is no gzip file"; continue; }
    text=$(gzip -dc "$page")
    count=0
    for option in $(options_of "$root/usr/bin/$program"); do
        count=$((count + 1))
        grep -qF -- "${option//-/\\-}" <<<"$text" || fail "$program.1 does not name $option"
    done
    ((count >= 8)) || fail "only $count options read from $program --help"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
        grep -q "^\.SH \"\?$section" <<<"$text" || fail "$program.1 has no $section section"
    done
    if command -v groff >/dev/null; then
        warnings=$(groff -man -Tutf8 -ww -z <<<"$text" 2>&1)
        [[ -z $warnings ]] || fail "$program.1: $warnings"
    fi
done
if [[ $window == ON ]]; then
    text=$(gzip -dc "$root/usr/share/man/man1/zantor.1.gz") || fail "zantor.1.gz is no gzip file"
    for section in NAME SYNOPSIS DESCRIPTION FILES "SEE ALSO"; do
        grep -q "^\.SH \"\?$section" <<<"$text" || fail "zantor.1 has no $section section"
    done
    warnings=$(groff -man -Tutf8 -ww -z <<<"$text" 2>&1)
    [[ -z $warnings ]] || fail "zantor.1: $warnings"
fi

# Settings: under /usr the program folder is not the user's, so zantor.ini is
# read from (and by the window written to) the configuration folder. Root may
# write anywhere, so as root this runs as nobody.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod -R a+rX "$root"
fi
chmod a-w "$root/usr/lib/zantor"
home=$work/home
mkdir -p "$home/.config/zantor"
printf '[Port]\r\n/nonexistent\r\n[Processor]\r\nNoSuchChip\r\n' >"$home/.config/zantor/zantor.ini"
chmod -R a+rwX "$home"
ini=$home/.config/zantor/zantor.ini
# The file's device as the command line takes it: the file's bytes (as for
# printf), the exit status, and what it says.
settings_cases=(
    '[Port]\r\n/nonexistent\r\n[Processor]\r\nNoSuchChip\r\n|2|unknown device "NoSuchChip" (from '"$ini)"
    '[Port]\r\n/nonexistent\r\n|2|'"$ini names no device"
    '[Port]\r\n/nonexistent\r\n[Processor]\r\n\r\n|2|'"$ini names no device"
    '[Port]\r\n/nonexistent\r\n[Processor]\r\nSH/7706A \r\n|1|File open error!'
)
for case in "${settings_cases[@]}"; do
    IFS='|' read -r bytes want_status want_text <<<"$case"
    # shellcheck disable=SC2059 # the bytes are the format
    printf "$bytes" >"$ini"
    out=$(env -i PATH=/usr/bin:/bin HOME="$home" "${as_user[@]}" "$cli" none.mot 2>&1)
    status=$?
    [[ $status -eq $want_status && $out == *"$want_text"* ]] ||
        fail "zantor-cli with '$bytes' in ~/.config/zantor: exit $status, not $want_status: $out"
done

if [[ $window == ON ]]; then
    rm -f "$home/.config/zantor/zantor.ini"
    rmdir "$home/.config/zantor"
    env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$home" \
        ZANTOR_CLOSE_AFTER_MS=200 timeout 30 "${as_user[@]}" "$root/usr/bin/zantor" >"$work/window.log" 2>&1 ||
        fail "the packaged window did not start and close: $(cat "$work/window.log")"
    [[ $(cat "$home/.config/zantor/zantor.ini" 2>/dev/null) == $'[Port]\r\ncom1\r\n[Processor]\r\nH8/3052F\r' ]] ||
        fail "the packaged window kept no zantor.ini in ~/.config/zantor"
    [[ ! -e $root/usr/lib/zantor/zantor.ini ]] || fail "zantor.ini was written beside the program"
fi

# Root may write the program folder: an installed copy still keeps its
# settings per user, and leaves the folder as the package made it.
if [[ $window == ON && $(id -u) -eq 0 ]]; then
    chmod u+w "$root/usr/lib/zantor"
    roothome=$work/roothome
    mkdir -p "$roothome"
    env -i PATH=/usr/bin:/bin HOME="$roothome" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$roothome" \
        ZANTOR_CLOSE_AFTER_MS=200 timeout 30 "$root/usr/bin/zantor" >"$work/window-root.log" 2>&1 ||
        fail "the packaged window did not start and close as root: $(cat "$work/window-root.log")"
    [[ -s $roothome/.config/zantor/zantor.ini ]] || fail "as root the packaged window kept no ~/.config/zantor/zantor.ini"
    packaged=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed -n 's|^\./usr/lib/zantor/||p' | sed '/^$/d' | sort)
    present=$(cd "$root/usr/lib/zantor" && find . -mindepth 1 | sed 's|^\./||' | sort)
    [[ $present == "$packaged" ]] ||
        fail "usr/lib/zantor holds files the package did not put there: $(comm -13 <(echo "$packaged") <(echo "$present") | tr '\n' ' ')"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the package holds and runs what it should"
