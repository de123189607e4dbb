#!/usr/bin/env bash
# `make install` with a DESTDIR puts the program, its manual page and its bash completion
# under the prefix, and the page renders without a warning.
#   install_puts_program_and_page.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
# The page is checked with groff and man: without them the test is skipped (status 77),
# or fails where every test must run.
for tool in groff man; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed (Debian packages groff-base and man-db)" >&2
        [[ -n "${CONTACTBOOK_REQUIRE_ALL_TESTS:-}" ]] && exit 1
        exit 77
    fi
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The build folder is the one the tests run from, so it is installed as it stands, not
# configured again, by the step of `make install` that installs.
make -C "$source_dir" --no-print-directory install-built BUILD_DIR="$build_dir" \
    DESTDIR="$stage" PREFIX=/usr/local >/dev/null
test -x "$stage/usr/local/bin/contactbook"
# The build keeps its debugging information; the installed program carries none of it.
# The listing is read whole before it is searched: grep -q would leave at its first match,
# and readelf, killed by SIGPIPE on its next write, would fail the pipeline.
has_debug_information() {
    local sections
    sections=$(readelf --sections --wide "$1")
    grep -q -E '\.(debug_[a-z]+|symtab) ' <<<"$sections"
}
if ! has_debug_information "$build_dir/contactbook"; then
    echo "the built program has no debugging information to strip" >&2
    exit 1
fi
if has_debug_information "$stage/usr/local/bin/contactbook"; then
    echo "the installed program keeps its debugging information" >&2
    exit 1
fi
# Where the bash-completion package looks for it by the program's name.
cmp "$stage/usr/local/share/bash-completion/completions/contactbook" \
    "$source_dir/completion/contactbook"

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
