#!/usr/bin/env bash
# Every relative link of the README and the pages in docs/ leads to a file
# that is there: a page moved or renamed must take its links along. And no
# page holds what a merge left half done.
#   links_test.sh SOURCE_FOLDER
set -uo pipefail
cd "$1" || exit 2

broken=0
checked=0
for page in README.md docs/*.md; do
  folder=$(dirname "$page")
  # [text](target) and ![alt](target); a target ends at ")" or a blank.
  while IFS= read -r target; do
    case $target in
      http://* | https://* | mailto:* | '#'*) continue ;;
    esac
    file=${target%%#*}
    checked=$((checked + 1))
    if [[ ! -e $folder/$file ]]; then
      echo "$page: the link to $target leads nowhere" >&2
      broken=1
    fi
  done < <(grep -o '\]([^) ]*' "$page" | sed 's/^](//')
done
if grep -n -E '^(<<<<<<<|>>>>>>>)( |$)|^=======$' README.md docs/*.md >&2; then
  echo "a merge left its conflict markers in the lines above" >&2
  broken=1
fi
echo "$checked relative links checked"
((checked > 0)) || { echo "no link found: the pattern no longer matches" >&2; exit 1; }
exit $broken
