#!/usr/bin/env bash
# The source folders depend on each other one way only, and the platform stays in its own
# files:
# - a folder includes headers of the folders below it and no others: app -> ui -> search ->
#   store, app, ui -> console, and app -> exchange -> store;
# - only files named for a platform (*_posix.cpp, *_windows.cpp) include a system header of
#   a platform, and no source tests which platform it is built for.
#   layering_holds.sh SOURCE_DIR
set -euo pipefail
src=$1/src
failed=0

declare -A allowed=(
    [system]="system"
    [console]="console system"
    [store]="store system"
    [search]="search store system"
    [exchange]="exchange store system"
    [ui]="ui search store console"
    [app]="app ui search store console exchange system"
)

for folder in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        included=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
        if [[ " ${allowed[$folder]} " != *" $included "* ]]; then
            echo "$file includes a header of $included: $folder may use only ${allowed[$folder]}" >&2
            failed=1
        fi
    done < <(grep -HE '^#include "[^/"]+/' "$src/$folder"/*.cpp "$src/$folder"/*.h || true)
done

platform_headers='unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|sys/[a-z_]+\.h|windows\.h|io\.h|conio\.h|direct\.h|dlfcn\.h|pthread\.h'
while IFS= read -r line; do
    echo "$line: a platform's system header outside that platform's files" >&2
    failed=1
done < <(grep -HnE "^#include <($platform_headers)>" "$src"/*/*.cpp "$src"/*/*.h |
    grep -vE '_(posix|windows)\.cpp:' || true)

while IFS= read -r line; do
    echo "$line: a platform test in a portable file" >&2
    failed=1
done < <(grep -HnE '^\s*#\s*(if|ifdef|ifndef|elif).*(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|_POSIX|__MINGW)' \
    "$src"/*/*.cpp "$src"/*/*.h || true)

exit $failed
