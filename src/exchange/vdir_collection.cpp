#include "exchange/vdir_collection.h"

bool isCardFileName(std::string_view name) {
    constexpr std::string_view EXTENSION = ".vcf";
    return name.size() > EXTENSION.size() &&
           name.substr(name.size() - EXTENSION.size()) == EXTENSION;
}

VdirCollection vdirCollectionOf(const FolderListing& listing) {
    VdirCollection collection;
    collection.state = listing.state;
    collection.reason = listing.reason;
    for (const FolderFile& file : listing.files) {
        if (!isCardFileName(file.name)) {
            continue;
        }
        if (file.readable) {
            collection.cards.push_back(file);
        } else {
            collection.unreadable.push_back(file.name);
        }
    }
    // vdirsyncer takes the folders of a folder without cards for its collections; one with
    // cards is itself a collection, whatever else it holds.
    if (collection.cards.empty() && collection.unreadable.empty()) {
        collection.collections = listing.folders;
    }
    return collection;
}

namespace {

constexpr std::uint64_t PRIME_1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t PRIME_2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t PRIME_3 = 0x165667B19E3779F9ull;

std::uint64_t rotateLeft(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

// Eight bytes as a little-endian word, whatever the machine's order.
std::uint64_t wordAt(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = count; i > 0; --i) {
        word = (word << 8) | bytes[i - 1];
    }
    return word;
}

std::uint64_t mix(std::uint64_t lane, std::uint64_t word) {
    return rotateLeft(lane + word * PRIME_2, 31) * PRIME_1;
}

}  // namespace

std::uint64_t cardHashOf(std::string_view bytes) {
    // Four lanes of eight bytes each take 32 bytes a round, each word multiplied, rotated
    // and multiplied again; then the lanes, the tail and the length are folded together and
    // the result's bits spread by a final avalanche, so that a change of any one byte moves
    // every bit of the hash.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::uint64_t lanes[4] = {PRIME_1 + PRIME_2, PRIME_2, 0, 0 - PRIME_1};
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            lanes[lane] = mix(lanes[lane], wordAt(data + at + 8 * lane, 8));
        }
    }
    std::uint64_t hash = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) +
                         rotateLeft(lanes[2], 12) + rotateLeft(lanes[3], 18);
    hash ^= static_cast<std::uint64_t>(size) * PRIME_3;
    for (; at < size; at += 8) {
        const std::size_t count = size - at < 8 ? size - at : 8;
        hash = rotateLeft(hash ^ mix(0, wordAt(data + at, count)), 27) * PRIME_1 + PRIME_3;
    }
    hash ^= hash >> 33;
    hash *= PRIME_2;
    hash ^= hash >> 29;
    hash *= PRIME_3;
    hash ^= hash >> 32;
    return hash;
}

bool cardFileMayHaveChanged(const LinkedCard& linked, const FileIdentity& now) {
    return !now.exists || now.modifiedSeconds != linked.modifiedSeconds ||
           now.modifiedNanoseconds != linked.modifiedNanoseconds || now.inode != linked.inode ||
           now.size != linked.size;
}

bool cardBytesChanged(const LinkedCard& linked, std::string_view bytes) {
    return cardHashOf(bytes) != linked.hash;
}

void noteCardFile(LinkedCard& linked, const FileIdentity& now, std::string_view bytes) {
    linked.modifiedSeconds = now.modifiedSeconds;
    linked.modifiedNanoseconds = now.modifiedNanoseconds;
    linked.inode = now.inode;
    linked.size = now.size;
    linked.hash = cardHashOf(bytes);
}
