#!/usr/bin/env bash
# The Windows program needs only the DLLs every Windows has: it is linked statically, so
# neither the compiler's runtime nor the C++ library has to be shipped beside it.
#   windows_program_imports.sh PROGRAM.exe
set -euo pipefail
program=$1
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
imports=$("$objdump" -p "$program" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p' | tr 'A-Z' 'a-z' | sort -u)
if [[ -z "$imports" ]]; then
    echo "no import table read from $program" >&2
    exit 1
fi
failed=0
for dll in $imports; do
    case "$dll" in
        kernel32.dll | msvcrt.dll) ;;
        *) echo "$program needs $dll, which Windows does not have by itself" >&2; failed=1 ;;
    esac
done
echo "imports:" $imports
exit $failed
