#!/usr/bin/env bash
# The bash completion of contactbook, driven as bash drives it: the file is sourced, the
# function that `complete -p contactbook` names is called with COMP_WORDS and COMP_CWORD
# set as bash sets them for a command line, and the words it puts in COMPREPLY are compared
# with those wanted, for commands, options, option values, directories and files.
#   completes_command_line.sh COMPLETION_FILE
set -o pipefail
completion=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# A folder to complete in: two cards files, a directory, and a file whose name looks like
# an option.
mkdir phone
touch cards.vcf old.csv -- -odd.vcf

# shellcheck source=/dev/null
source "$completion" || exit 1
registered=$(complete -p contactbook 2>&1)
if [[ ! $registered =~ ^complete\ -F\ ([^ ]+)\ contactbook$ ]]; then
    echo "contactbook is not completed by a function: '$registered'" >&2
    exit 1
fi
complete_function=${BASH_REMATCH[1]}

failed=0
# Completes LINE, its words split where bash splits them (at blanks, and before and after
# a "=": "--format=" is the words "--format" and "="), the last being completed (an empty
# word when LINE ends in a blank), and checks that the replies, sorted, are WANTED.
check() {
    local line=$1 wanted=$2 got
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$complete_function" contactbook "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
    if [[ "$got" != "$wanted" ]]; then
        echo "'$line': wanted '$wanted', got '$got'" >&2
        failed=1
    fi
}

# The line completed                       the replies wanted
cases=(
    "contactbook "                         "export find import list lookup merge-cards sync"
    "contactbook l"                        "list lookup"
    "contactbook -"                        "--help --version -C -V -h"
    "contactbook -C "                      "phone"
    "contactbook -C phone im"              "import"
    "contactbook --version "               ""
    "contactbook find "                    ""
    "contactbook lookup -"                 "-- --region"
    "contactbook lookup --region "         ""
    "contactbook export -"                 "--format --output"
    "contactbook export --format "         "csv vcard vcard4"
    "contactbook export --format = v"      "vcard vcard4"
    "contactbook export --format ="        "csv vcard vcard4"
    "contactbook export --output o"        "old.csv"
    "contactbook import -"                 "-- --charset --dry-run --region"
    "contactbook import --charset koi"     "koi8-r koi8-u"
    "contactbook import --charset = iso-8859-1" "iso-8859-1 iso-8859-10 iso-8859-13 iso-8859-14 iso-8859-15"
    "contactbook import "                  "-odd.vcf cards.vcf old.csv phone"
    "contactbook import --dry-run c"       "cards.vcf"
    "contactbook import -- -"              "-odd.vcf"
    "contactbook -C phone import o"        "old.csv"
    "contactbook merge-cards cards.vcf "   "-odd.vcf cards.vcf old.csv phone"
    "contactbook sync -"                   "-- --dry-run --force-delete --unlink"
    "contactbook sync --unlink "           "phone"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    check "${cases[i]}" "${cases[i + 1]}"
done
exit "$failed"
