#!/usr/bin/env bash
# `make` builds the program from a clean folder with the default settings on a machine
# without Debian's package tools (another distribution) while the test and benchmark
# libraries cannot be found at all: it needs the compiler, CMake, make, the system's
# threads and utf8proc, nothing else. Configuring with a test library's search turned off
# fails if anything looks for it, and the program must link utf8proc.
#   program_builds_alone.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
source "$(dirname "$0")/without_package_manager.bash"
bare=$(path_without_package_manager "$work/bin")

PATH=$bare make -C "$source_dir" --no-print-directory build BUILD_DIR="$build" \
    JOBS="$(nproc 2>/dev/null || echo 2)" \
    CMAKE_FLAGS="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON" >"$work/make.log" 2>&1 </dev/null || {
    tail -40 "$work/make.log"
    echo "make without the package tools and the test libraries failed" >&2
    exit 1
}
if grep -Eq '^(GTest|benchmark|PKG_CONFIG)' "$build/CMakeCache.txt"; then
    grep -E '^(GTest|benchmark|PKG_CONFIG)' "$build/CMakeCache.txt" >&2
    echo "the default configuration searched for a test or benchmark library" >&2
    exit 1
fi
if ! grep -Eq '^UTF8PROC_LIBRARY:FILEPATH=/.+' "$build/CMakeCache.txt"; then
    grep -E '^UTF8PROC' "$build/CMakeCache.txt" >&2 || true
    echo "the default configuration did not find utf8proc" >&2
    exit 1
fi
test -x "$build/contactbook"
"$build/contactbook" --version | grep -q '^contactbook '

# Without utf8proc the configuration stops at once and says what to install: the folders
# it was found in are hidden from a second configuration.
found_headers=$(sed -nE 's/^UTF8PROC_INCLUDE_DIR:PATH=(.*)$/\1/p' "$build/CMakeCache.txt")
found_library=$(sed -nE 's/^UTF8PROC_LIBRARY:FILEPATH=(.*)$/\1/p' "$build/CMakeCache.txt")
if cmake -S "$source_dir" -B "$build/without" \
    "-DCMAKE_IGNORE_PATH=$found_headers;$(dirname "$found_library")" >"$build/without.log" 2>&1; then
    echo "the configuration went on without utf8proc" >&2
    exit 1
fi
if ! grep -q "libutf8proc-dev" "$build/without.log"; then
    cat "$build/without.log" >&2
    echo "the configuration without utf8proc did not say what to install" >&2
    exit 1
fi
