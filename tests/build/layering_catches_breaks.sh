#!/usr/bin/env bash
# The layering check (layering_holds.sh) passes the sources as they are and rejects each
# kind of break, at any depth of the folders: a copy of src/ gets one break at a time, and
# the check must fail naming the file.
#   layering_catches_breaks.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
check=$(dirname "$0")/layering_holds.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$check" "$source_dir" 2>"$work/clean.err"; then
    cat "$work/clean.err" >&2
    echo "the sources as they are fail the layering check" >&2
    exit 1
fi

# Each case: a name, the file (below src/) that gets a line, the line, and what the check's
# message must hold when that is not the file's path. A file that does not exist yet is made
# with the line alone.
cases=(
    "portable file deep down takes a platform's system header|system/worker_threads.cpp|#include <unistd.h>"
    "platform file includes a library above its own|system/posix/durable_file_posix.cpp|#include \"store/contact.h\""
    "screens include the system library|ui/list_view.cpp|#include \"system/durable_file.h\""
    "search includes the exchange that uses it|search/phone_numbers.cpp|#include \"exchange/seen_contacts.h\""
    "portable file includes a platform folder's header|store/contacts_file.cpp|#include \"system/posix/posix_file_calls.h\""
    "Windows file includes a POSIX folder's header|system/windows/durable_file_windows.cpp|#include \"system/posix/posix_file_calls.h\""
    "file named for POSIX outside a posix folder|system/extra_posix.cpp|// nothing"
    "file named for Windows in the posix folder|console/posix/extra_windows.cpp|// nothing"
    "file in a folder below a platform folder tests the platform|app/posix/more/extra.cpp|#ifdef _WIN32"
    "library folder the check does not know|extra/extra.h|// nothing|src/extra is a folder"
    "the store includes utf8proc, which it does not link|store/contact_table.cpp|#include <utf8proc.h>"
)

failed=0
for each in "${cases[@]}"; do
    IFS='|' read -r name file line expected <<<"$each"
    expected=${expected:-$file}
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    cp -R "$source_dir/src" "$work/tree/src"
    mkdir -p "$(dirname "$work/tree/src/$file")"
    printf '%s\n' "$line" >>"$work/tree/src/$file"
    if "$check" "$work/tree" 2>"$work/err"; then
        echo "not caught: $name ($file)" >&2
        failed=1
    elif ! grep -qF "$expected" "$work/err"; then
        cat "$work/err" >&2
        echo "caught, but the message does not say \"$expected\": $name" >&2
        failed=1
    fi
done
exit $failed
