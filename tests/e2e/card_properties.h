// A card's properties as a CardDAV server may hand it back: the same properties and values,
// though their order, the case of names and parameters, the line ends and the folding may
// differ. Tests compare cards through these, never their bytes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// One logical line, unfolded: "GROUP.NAME;PARAM=VALUE;...:value" with the group, the name
// and the parameters in capitals, each parameter value on its own and the parameters
// sorted; the value as it is.
std::vector<std::string> cardProperties(std::string_view card);

// The properties of `card` whose name (after any group) is `name`, in capitals.
std::vector<std::string> propertiesNamed(const std::vector<std::string>& properties,
                                         std::string_view name);

// The value of the card's only property named `name`; empty when it has none. Throws
// std::runtime_error when it has several.
std::string onlyValue(const std::vector<std::string>& properties, std::string_view name);

struct FolderCard {
    std::string file;  // the file's name in the folder
    std::string bytes;
    std::vector<std::string> properties;
};

// The cards of a vdir keyed by their UID (files ending .vcf); throws std::runtime_error
// naming the files when two hold one UID or a file holds none.
std::map<std::string, FolderCard> cardsByUid(const std::string& folder);

}  // namespace e2e
