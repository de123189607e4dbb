#!/usr/bin/env bash
# The source folders depend on each other one way only, and the platform stays in its own
# folders. Every file below src/ is looked at, at any depth:
# - each folder of src/ is a library known here, and its files include headers of its own
#   library and of the libraries below it, no others: app -> ui -> search -> store, app, ui
#   -> console, app -> exchange -> search, exchange -> store, and store, search, exchange,
#   console and app -> system, which includes no other;
# - utf8proc's header is included only by the libraries that link it, the console and the
#   search;
# - a platform's files lie in a posix/ or windows/ folder of a library, judged by that
#   folder: only they include a system header of a platform, a header of a platform's
#   folder is included by files of that platform alone, and a file named for a platform
#   (*_posix.cpp, *_windows.h) lies in that platform's folder;
# - no source tests which platform it is built for.
#   layering_holds.sh SOURCE_DIR
set -euo pipefail
src=$1/src
failed=0

declare -A allowed=(
    [system]="system"
    [console]="console system"
    [store]="store system"
    [search]="search store system"
    [exchange]="exchange search store system"
    [ui]="ui search store console"
    [app]="app ui search store console exchange system"
)

utf8proc_users="console search"

platform_headers='unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|sys/[a-z_]+\.h|windows\.h|io\.h|conio\.h|direct\.h|dlfcn\.h|pthread\.h|sched\.h|dirent\.h|grp\.h|pwd\.h'
platform_tests='^\s*#\s*(if|ifdef|ifndef|elif).*(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|_POSIX|__MINGW)'

fail() {
    echo "$*" >&2
    failed=1
}

# Sets `platform` to the platform whose folder holds a path below src/ ("posix",
# "windows"), or to nothing for a portable one.
platform_of() {
    case "/$1" in
        */posix/*) platform=posix ;;
        */windows/*) platform=windows ;;
        *) platform="" ;;
    esac
}

for directory in "$src"/*/; do
    folder=$(basename "$directory")
    if [[ -z ${allowed[$folder]+known} ]]; then
        fail "src/$folder is a folder the layering does not know"
    fi
done

while IFS= read -r file; do
    path=${file#"$src"/}
    library=${path%%/*}
    platform_of "$path"
    own_platform=$platform

    while IFS=: read -r line included; do
        used=${included%%/*}
        if [[ " ${allowed[$library]:-} " != *" $used "* ]]; then
            fail "$path:$line includes a header of $used: $library may use only ${allowed[$library]:-nothing}"
        fi
        platform_of "$included"
        if [[ -n $platform && $platform != "$own_platform" ]]; then
            fail "$path:$line includes $included, which only the $platform files may include"
        fi
    done < <(grep -nE '^\s*#\s*include\s*"[^"]*/' "$file" |
        sed -E 's/^([0-9]+):\s*#\s*include\s*"([^"]+)".*/\1:\2/' || true)

    if [[ " $utf8proc_users " != *" $library "* ]]; then
        while IFS= read -r line; do
            fail "$path:$line includes utf8proc, which only the $utf8proc_users libraries link"
        done < <(grep -nE '^\s*#\s*include\s*<utf8proc\.h>' "$file" | cut -d: -f1 || true)
    fi

    if [[ -z $own_platform ]]; then
        while IFS= read -r line; do
            fail "$path:$line: a platform's system header outside a posix/ or windows/ folder"
        done < <(grep -nE "^\s*#\s*include\s*<($platform_headers)>" "$file" || true)
    fi

    if [[ ${path##*/} =~ _(posix|windows)\.(cpp|h)$ && ${BASH_REMATCH[1]} != "$own_platform" ]]; then
        fail "$path is named for ${BASH_REMATCH[1]} but lies outside a ${BASH_REMATCH[1]}/ folder"
    fi

    while IFS= read -r line; do
        fail "$path:$line: a source that tests which platform it is built for"
    done < <(grep -nE "$platform_tests" "$file" || true)
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

exit $failed
