#include "store/contacts_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "store/contacts_format.h"
#include "store/durable_file.h"
#include "store/file_system.h"

std::string contactsFilePath() {
    const std::string directory = currentDirectory();
    if (directory.empty()) {
        return CONTACTS_FILE_NAME;
    }
    return pathInDirectory(directory, CONTACTS_FILE_NAME);
}

bool createContactsFileIfMissing(const std::string& path) {
    return fileExists(path) || createEmptyFile(path);
}

bool readContactsFile(const std::string& path, ContactTable& list,
                      std::vector<std::size_t>& withoutId, FileIdentity& identity) {
    LargeBytes bytes;
    if (!readWholeFile(path, bytes, &identity)) {
        return false;
    }
    appendContactsFromFile(std::move(bytes), list, withoutId);
    return true;
}

namespace {

// The kernel copies written bytes into the file's pages of 4 KiB. When the source lies a
// few bytes behind its place in the page (0 < file offset - address < 64, counted within
// a page), each store of that copy waits on the load before it, and the copy takes twice
// as long; bytes from anywhere else go at full speed.
constexpr std::size_t PAGE = 4096;
constexpr std::size_t SLOW_COPY_DISTANCE = 64;

bool copiedSlowly(std::uint64_t fileOffset, const char* source) {
    const std::size_t distance =
        static_cast<std::size_t>(fileOffset - reinterpret_cast<std::uintptr_t>(source)) % PAGE;
    return distance > 0 && distance < SLOW_COPY_DISTANCE;
}

// The bytes of a save on their way to the file: lines gathered in pieces of a bounded size,
// and long runs of bytes sent as they stand. A piece starts at the same place within a page
// as its place in the file, so that its copy is never a slow one.
class PieceWriter {
  public:
    explicit PieceWriter(const ByteSink& write) : write_(write) { makeRoom(PIECE_SIZE); }

    // Room for `size` more bytes at `end()`; false when a write failed.
    bool reserve(std::size_t size) {
        if (used_ + size <= capacity_) {
            return true;
        }
        if (!flush()) {
            return false;
        }
        if (size > capacity_) {
            makeRoom(size);  // a line of long texts
        }
        return true;
    }
    char* end() { return start_ + used_; }
    void grew(char* newEnd) { used_ = static_cast<std::size_t>(newEnd - start_); }

    // Bytes from elsewhere: copied in when few, else sent as they stand, or copied in
    // piece by piece where sending them would make a slow copy.
    bool append(const char* bytes, std::size_t size) {
        if (size >= SENT_AS_THEY_STAND) {
            if (!flush()) {
                return false;
            }
            if (!copiedSlowly(sent_, bytes)) {
                sent_ += size;
                return write_({bytes, size});
            }
        }
        while (size > 0) {
            if (used_ == capacity_ && !flush()) {
                return false;
            }
            const std::size_t taken = std::min(size, capacity_ - used_);
            std::memcpy(start_ + used_, bytes, taken);
            used_ += taken;
            bytes += taken;
            size -= taken;
        }
        return true;
    }

    bool flush() {
        if (used_ == 0) {
            return true;
        }
        const bool ok = write_({start_, used_});
        sent_ += used_;
        used_ = 0;
        place();
        return ok;
    }

  private:
    static constexpr std::size_t PIECE_SIZE = 1 << 20;
    static constexpr std::size_t SENT_AS_THEY_STAND = 1 << 16;

    void makeRoom(std::size_t size) {
        buffer_.assign(size + 2 * PAGE, '\0');
        capacity_ = size;
        place();
    }
    // The next piece starts where its first byte's file offset lies within a page.
    void place() {
        const auto address = reinterpret_cast<std::uintptr_t>(buffer_.data());
        const std::size_t pageStart = (PAGE - address % PAGE) % PAGE;
        start_ = buffer_.data() + pageStart + sent_ % PAGE;
    }

    const ByteSink& write_;
    std::vector<char> buffer_;
    char* start_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::uint64_t sent_ = 0;  // bytes written to the file so far
};

}  // namespace

bool writeContactLines(const ContactTable& list, const ByteSink& write) {
    // The lines go out in pieces of a bounded size: a million contacts never need a second
    // copy of the whole file in memory. A line read from the file just as it is written
    // again is copied from the bytes read; a run of such lines that lie one after another
    // there, as the lines of a sorted file do, goes out from those bytes as it stands.
    PieceWriter out(write);
    for (std::size_t i = 0; i < list.size();) {
        const LinesAsRead kept = linesAsRead(list, i);
        if (kept.count > 0) {
            if (!out.append(kept.bytes.data(), kept.bytes.size())) {
                return false;
            }
            i += kept.count;
            continue;
        }
        // Texts of contacts sorted in lie anywhere in memory: the run a few lines on is asked
        // for now, so that it has come by the time its line is written.
        constexpr std::size_t AHEAD = 8;
        if (i + AHEAD < list.size()) {
            __builtin_prefetch(list.fieldRun(i + AHEAD).data);
        }
        if (!out.reserve(contactLineRoom(list, i))) {
            return false;
        }
        out.grew(writeContactLine(out.end(), list, i));
        ++i;
    }
    return out.flush();
}

Replacement writeContactsFile(const std::string& path, const ContactTable& list) {
    return replaceFileDurably(
        path, [&list](const ByteSink& write) { return writeContactLines(list, write); });
}
