#!/usr/bin/env bash
# The Windows zip as a user meets it: read by another unpacker than the one that packed it,
# it holds the program and the two texts, the texts whole with CR LF line ends, and the
# program unpacked from it runs under wine: it tells its version and lists a small book.
#   windows_zip_unpacks_and_runs.sh ZIP VERSION RELEASE_DATE SOURCE_DIR
set -euo pipefail
zip=$1
version=$2
release_date=$3
source_dir=$4
if [[ ! -f "$zip" ]]; then
    echo "$zip is missing; make windows-zip packs it" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$zip" "$work/unpacked" "$release_date" "$source_dir" <<'PYTHON'
import pathlib, re, sys, zipfile

zip_path, folder, release_date, source_dir = sys.argv[1:]
source = pathlib.Path(source_dir)
failures = []

with zipfile.ZipFile(zip_path) as archive:
    names = archive.namelist()
    if sorted(names) != ["LICENSE.txt", "README.txt", "contactbook.exe"]:
        failures.append(f"the zip holds {names}")
    broken = archive.testzip()
    if broken is not None:
        failures.append(f"{broken} does not match its check sum")
    # Packed with the release date, when it is a date, not the time of the build.
    shape = re.fullmatch(r"(\d{4})-(\d\d)-(\d\d)(?: (\d\d):(\d\d))?", release_date)
    if shape:
        wanted = tuple(int(part or 0) for part in shape.groups()) + (0,)
        for entry in archive.infolist():
            if entry.date_time != wanted:
                failures.append(f"{entry.filename} is dated {entry.date_time}, not {wanted}")
    archive.extractall(folder)

def crlf_text(name):
    data = (pathlib.Path(folder) / name).read_bytes()
    if not data.endswith(b"\r\n"):
        failures.append(f"{name} does not end with CR LF")
    if data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
        failures.append(f"{name} has a line end that is not CR LF")
    return data.replace(b"\r\n", b"\n")

if (pathlib.Path(folder) / "LICENSE.txt").exists():
    if crlf_text("LICENSE.txt") != (source / "LICENSE").read_bytes():
        failures.append("LICENSE.txt is not the licence")
if (pathlib.Path(folder) / "README.txt").exists():
    readme = crlf_text("README.txt")
    # The README's beginning, whole, with what a user needs and without how to test it.
    if not (source / "README.md").read_bytes().startswith(readme):
        failures.append("README.txt is not the beginning of README.md")
    for heading in (b"## Installing\n", b"## Commands\n"):
        if heading not in readme:
            failures.append(f"README.txt has no {heading!r}")
    if b"## Building and testing" in readme:
        failures.append("README.txt goes on into the building and testing")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
PYTHON

program=$work/unpacked/contactbook.exe
# Stripped: the build's debugging information is not shipped.
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
sections=$("$objdump" -h "$program")
if grep -q -E ' \.debug_[a-z]+ ' <<<"$sections"; then
    echo "contactbook.exe keeps its debugging information" >&2
    exit 1
fi

wine_run=$source_dir/scripts/wine-run
told=$("$wine_run" "$program" --version)
if [[ "$told" != "contactbook $version" ]]; then
    echo "--version told \"$told\", not \"contactbook $version\"" >&2
    exit 1
fi

mkdir "$work/book"
printf '731|Ann|Lee|5550101\r\n52210|Bob|Smith|5550199\r\n7|Zo\303\253|Ng|5550123\r\n' \
    >"$work/book/Contacts.txt"
listed=$(cd "$work" && "$wine_run" "$program" -C "$work/book" list)
expected=$(printf 'Ann\tLee\t5550101\nBob\tSmith\t5550199\nZo\303\253\tNg\t5550123')
if [[ "$listed" != "$expected" ]]; then
    echo "list gave:" >&2
    printf '%s\n' "$listed" >&2
    exit 1
fi
echo "contactbook $version unpacked from $(basename "$zip") runs"
