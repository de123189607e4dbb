/*
 * Splits paths and judges temporary names by their text alone, without asking the file system.
 */
#include "system/folder_files.h"

FileInFolder fileInFolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) {
        return {".", path};
    }
    return {cut == 0 ? path.substr(0, 1) : path.substr(0, cut), path.substr(cut + 1)};
}

bool isFolderTemporaryName(std::string_view name, std::string_view extension) {
    constexpr std::string_view ENDING = ".tmp";
    // For ".vcf" the shortest length let through is 1 + 4 + 1 + 1 + 4 = 11; the check also keeps
    // the subtraction below from wrapping.
    if (name.size() < 1 + extension.size() + 1 + 1 + ENDING.size() || name.front() != '.' ||
        name.substr(name.size() - ENDING.size()) != ENDING) {
        return false;
    }
    // ".a.vcf.12.tmp" leaves "a.vcf.12", split at its last dot into "a.vcf" and "12".
    std::string_view middle = name.substr(1, name.size() - 1 - ENDING.size());
    const std::size_t dot = middle.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == middle.size()) {
        return false;
    }
    for (const char c : middle.substr(dot + 1)) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    const std::string_view file = middle.substr(0, dot);
    // Strictly longer, so a bare ".vcf" with no name before it is refused.
    return file.size() > extension.size() &&
           file.substr(file.size() - extension.size()) == extension;
}
