#!/usr/bin/env bash
# The version is set once, by project(VERSION) in CMakeLists.txt, which --version prints;
# the Debian changelog (whose first entry names the package's version) and the manual
# page's title line repeat it, and must say the same.
#   versions_agree.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1
version=$2
failed=0

# "contactbook (1.0.0-1) unstable; urgency=medium": the version before the Debian revision.
changelog=$(head -n 1 "$source_dir/debian/changelog")
if [[ ! $changelog =~ ^contactbook\ \(([^\)]+)-[^-\)]+\)\  ]]; then
    echo "debian/changelog does not start with an entry for contactbook: '$changelog'" >&2
    failed=1
elif [[ ${BASH_REMATCH[1]} != "$version" ]]; then
    echo "debian/changelog's first entry is for ${BASH_REMATCH[1]}, the program is $version:" \
        "add an entry (dch -v $version-1)" >&2
    failed=1
fi

# .TH CONTACTBOOK 1 DATE "contactbook VERSION" "User Commands"
title=$(grep -m 1 '^\.TH ' "$source_dir/man/contactbook.1")
if [[ $title != *"\"contactbook $version\""* ]]; then
    echo "the manual page's title line does not name contactbook $version: '$title'" >&2
    failed=1
fi
exit "$failed"
