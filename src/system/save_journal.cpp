#include "system/save_journal.h"

#include <algorithm>
#include <cstring>

#include "system/durable_file.h"

namespace {

// "CBJOURN1", then device, inode, old size, new size, old checksum, new checksum and the
// checksum of those seven words, each a 64-bit little-endian word; then the old and the new
// bytes.
constexpr char MAGIC[8] = {'C', 'B', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr std::size_t WORDS = 7;
constexpr std::size_t HEADER_SIZE = sizeof MAGIC + (WORDS + 1) * 8;

void putWord(std::string& out, std::uint64_t word) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
    }
}

std::uint64_t wordAt(std::string_view bytes, std::size_t at) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) {
        word = (word << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return word;
}

std::size_t commonPrefix(std::string_view a, std::string_view b) {
    const std::size_t limit = std::min(a.size(), b.size());
    std::size_t at = 0;
    constexpr std::size_t BLOCK = 4096;
    while (at + BLOCK <= limit && std::memcmp(a.data() + at, b.data() + at, BLOCK) == 0) {
        at += BLOCK;
    }
    while (at < limit && a[at] == b[at]) {
        ++at;
    }
    return at;
}

}  // namespace

std::uint64_t checksumOf(std::string_view bytes) {
    // Eight bytes at a time, each word mixed in by a multiply; the length goes in too, so a
    // copy cut after zero bytes differs.
    constexpr std::uint64_t PRIME = 0x9E3779B97F4A7C15ull;
    std::uint64_t sum = 0x243F6A8885A308D3ull ^ (bytes.size() * PRIME);
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        sum = (sum ^ word) * PRIME;
        sum ^= sum >> 31;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    sum = (sum ^ tail ^ 0xff) * PRIME;
    return sum ^ (sum >> 29);
}

std::string saveJournalHeader(std::uint64_t device, std::uint64_t inode, std::string_view oldBytes,
                              std::string_view newBytes) {
    std::string out(MAGIC, sizeof MAGIC);
    for (const std::uint64_t word :
         {device, inode, std::uint64_t{oldBytes.size()}, std::uint64_t{newBytes.size()},
          checksumOf(oldBytes), checksumOf(newBytes), std::uint64_t{0}}) {
        putWord(out, word);  // the last one is room kept for later use
    }
    putWord(out, checksumOf({out.data() + sizeof MAGIC, WORDS * 8}));
    return out;
}

std::string encodeSaveJournal(const SaveJournal& journal) {
    std::string out =
        saveJournalHeader(journal.device, journal.inode, journal.oldBytes, journal.newBytes);
    out += journal.oldBytes;
    out += journal.newBytes;
    return out;
}

std::optional<SaveJournal> decodeSaveJournal(std::string_view bytes) {
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) {
        return std::nullopt;
    }
    if (wordAt(bytes, sizeof MAGIC + WORDS * 8) !=
        checksumOf(bytes.substr(sizeof MAGIC, WORDS * 8))) {
        return std::nullopt;
    }
    const std::uint64_t oldSize = wordAt(bytes, sizeof MAGIC + 16);
    const std::uint64_t newSize = wordAt(bytes, sizeof MAGIC + 24);
    const std::uint64_t room = bytes.size() - HEADER_SIZE;
    if (oldSize > room || newSize != room - oldSize) {
        return std::nullopt;
    }
    SaveJournal journal;
    journal.device = wordAt(bytes, sizeof MAGIC);
    journal.inode = wordAt(bytes, sizeof MAGIC + 8);
    journal.oldBytes.assign(bytes.substr(HEADER_SIZE, oldSize));
    journal.newBytes.assign(bytes.substr(HEADER_SIZE + oldSize));
    if (checksumOf(journal.oldBytes) != wordAt(bytes, sizeof MAGIC + 32) ||
        checksumOf(journal.newBytes) != wordAt(bytes, sizeof MAGIC + 40)) {
        return std::nullopt;
    }
    return journal;
}

JournalVerdict judgeSaveJournal(const SaveJournal& journal, std::uint64_t device,
                                std::uint64_t inode, std::string_view file) {
    if (device != journal.device || inode != journal.inode) {
        return JournalVerdict::Unrelated;
    }
    const std::string_view oldBytes = journal.oldBytes;
    const std::string_view newBytes = journal.newBytes;
    if (file == oldBytes || file == newBytes) {
        return JournalVerdict::Done;
    }
    // The write goes from the start of the file on, and the file is cut to the new length
    // only after the last byte: what a kill leaves is the new bytes up to some point and the
    // old ones after it, the file as long as the old one or as far as the write came.
    const std::size_t written = commonPrefix(file, newBytes);
    const std::size_t length = std::max(oldBytes.size(), written);
    if (file.size() != length) {
        return JournalVerdict::Unrelated;
    }
    if (written < oldBytes.size() && file.substr(written) != oldBytes.substr(written)) {
        return JournalVerdict::Unrelated;
    }
    return JournalVerdict::Torn;
}

GuardedRead readAfterInterruptedSave(const std::string& path, const std::function<bool()>& read) {
    bool exclusive = interruptedSaveMayBeLeft(path);
    for (;;) {
        const FileChangeLock lock(path, exclusive);
        if (exclusive && !finishInterruptedSave(path)) {
            return GuardedRead::JournalInTheWay;
        }
        // A journal that came after the first look was left by a save that a kill cut off
        // meanwhile: it is looked at under the exclusive lock, as one found at once.
        if (!exclusive && interruptedSaveMayBeLeft(path)) {
            exclusive = true;
            continue;
        }
        return read() ? GuardedRead::Read : GuardedRead::ReadFailed;
    }
}
