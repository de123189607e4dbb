#!/usr/bin/env bash
# scripts/install-deps on a machine where it cannot ask Debian's package manager says so in
# one line and lets the build go on (status 0), for every kind of build: without dpkg-query
# it cannot tell what is installed; without apt-get it cannot install what is missing.
#   install_deps_without_package_manager.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/without_package_manager.bash"
bare=$(path_without_package_manager "$work/bin")
# A dpkg-query that knows no package, so that everything is missing, with apt-get still
# hidden.
mkdir "$work/nothing-installed"
printf '#!/bin/sh\nexit 1\n' >"$work/nothing-installed/dpkg-query"
chmod +x "$work/nothing-installed/dpkg-query"

failed=0
check() {
    local path=$1 hidden=$2 option=$3
    local status=0
    PATH=$path "$source_dir/scripts/install-deps" $option >"$work/out" 2>"$work/err" </dev/null ||
        status=$?
    local lines
    lines=$(wc -l <"$work/err")
    if [[ $status -ne 0 || $lines -ne 1 || -s "$work/out" ]] || ! grep -q "$hidden" "$work/err"; then
        echo "install-deps ${option:-(no option)} without $hidden: status $status, $lines" \
            "line(s) on standard error, wanted status 0 and one line naming $hidden:" >&2
        cat "$work/out" "$work/err" >&2
        failed=1
    fi
}
for option in "" --program --fuzz --format --windows --deb; do
    check "$bare" dpkg-query "$option"
    check "$work/nothing-installed:$bare" apt-get "$option"
done
exit $failed
