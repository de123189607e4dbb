#!/usr/bin/env bash
# `make install` with a DESTDIR puts the program and its manual page under the prefix, and
# the page renders without a warning.
#   install_puts_program_and_page.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The build folder is the one the tests run from, so it is installed as it stands, not
# configured again.
DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr/local >/dev/null
test -x "$stage/usr/local/bin/contactbook"
page="$stage/usr/local/share/man/man1/contactbook.1"
test -f "$page"
cmp "$page" "$source_dir/man/contactbook.1"

warnings=$(groff -ww -z -man "$page" 2>&1)
if [[ -n "$warnings" ]]; then
    echo "$warnings" >&2
    exit 1
fi
rendered=$(MANWIDTH=80 man -l "$page" 2>"$stage/man.err")
if [[ -s "$stage/man.err" ]]; then
    cat "$stage/man.err" >&2
    exit 1
fi
for section in SYNOPSIS DESCRIPTION KEYS "THE FILE" FILES "EXIT STATUS"; do
    grep -q "^$section" <<<"$rendered" || { echo "no section $section" >&2; exit 1; }
done
# The page says first where the book is.
grep -A2 '^DESCRIPTION' <<<"$rendered" | grep -q 'Contacts.txt'
"$stage/usr/local/bin/contactbook" --version | grep -q '^contactbook '
