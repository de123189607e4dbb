# Sourced by the build tests: a folder for PATH that holds every program of this PATH but
# Debian's package tools, as on a machine of another distribution that has all the rest.
#   path_without_package_manager FOLDER   fills FOLDER and prints it
path_without_package_manager() {
    local folder=$1 dir program name
    mkdir -p "$folder"
    local IFS=:
    for dir in $PATH; do
        [[ -d "$dir" ]] || continue
        for program in "$dir"/*; do
            name=${program##*/}
            case "$name" in
                dpkg | dpkg-* | apt | apt-*) continue ;;
            esac
            # The first of a name in PATH is the one a command finds.
            [[ -x "$program" && ! -e "$folder/$name" ]] && ln -s "$program" "$folder/$name"
        done
    done
    echo "$folder"
}
