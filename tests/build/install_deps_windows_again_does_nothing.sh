#!/usr/bin/env bash
# Once scripts/install-deps --windows has fetched the sources and built the Windows libraries,
# running it again (as every `make windows` does) downloads, unpacks and builds nothing: the
# tools it would use for that are stand-ins here that note their call and fail.
#   install_deps_windows_again_does_nothing.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in apt-get dpkg-source cmake make perl python3; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$work/called" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
# The run that the test follows; its own output is not what is looked at.
"$source_dir/scripts/install-deps" --windows >/dev/null 2>"$work/first-err" </dev/null || {
    echo "scripts/install-deps --windows failed before the run looked at:" >&2
    cat "$work/first-err" >&2
    exit 1
}
status=0
PATH=$work/bin:$PATH "$source_dir/scripts/install-deps" --windows >"$work/out" 2>&1 </dev/null ||
    status=$?
if [[ $status -ne 0 || -s "$work/out" || -e "$work/called" ]]; then
    echo "install-deps --windows run again: status $status, wanted 0 with nothing done:" >&2
    cat "$work/out" >&2
    [[ -e "$work/called" ]] && sed 's/^/called: /' "$work/called" >&2
    exit 1
fi
