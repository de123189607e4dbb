#include "store/contacts_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "store/contacts_format.h"
#include "system/durable_file.h"
#include "system/file_system.h"
#include "system/piece_writer.h"
#include "system/worker_threads.h"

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

// Texts of contacts sorted in lie anywhere in memory: the run a few lines on is asked for
// before a line is written, so that it has come by the time its own line is.
constexpr std::size_t PREFETCH_AHEAD = 8;

bool writeLinesInOrder(const ContactTable& list, PieceWriter& out) {
    for (std::size_t i = 0; i < list.size();) {
        const LinesAsRead kept = linesAsRead(list, i);
        if (kept.count > 0) {
            if (!out.append(kept.bytes)) {
                return false;
            }
            i += kept.count;
            continue;
        }
        if (i + PREFETCH_AHEAD < list.size()) {
            __builtin_prefetch(list.fieldRun(i + PREFETCH_AHEAD).data);
        }
        char* const at = out.room(contactLineRoom(list, i));
        if (out.refused()) {
            return false;
        }
        out.wrote(writeContactLine(at, list, i));
        ++i;
    }
    return true;
}

// The lines of a stretch of contacts, made ready by a thread of its own: in order, pieces
// of lines written into `made` and runs of the bytes read that go out as they stand.
class MadeStretch {
  public:
    void make(const ContactTable& list, std::size_t from, std::size_t to) {
        pieces_.clear();
        used_ = 0;
        for (std::size_t i = from; i < to;) {
            const LinesAsRead kept = linesAsRead(list, i, to);
            if (kept.count > 0 && kept.bytes.size() >= PieceWriter::SENT_AS_IT_STANDS) {
                pieces_.push_back({kept.bytes.data(), 0, kept.bytes.size()});
                i += kept.count;
                continue;
            }
            if (kept.count > 0) {
                std::memcpy(room(kept.bytes.size()), kept.bytes.data(), kept.bytes.size());
                grow(kept.bytes.size());
                i += kept.count;
                continue;
            }
            if (i + PREFETCH_AHEAD < to) {
                __builtin_prefetch(list.fieldRun(i + PREFETCH_AHEAD).data);
            }
            char* const at = room(contactLineRoom(list, i));
            grow(static_cast<std::size_t>(writeContactLine(at, list, i) - at));
            ++i;
        }
    }

    bool send(PieceWriter& out) const {
        for (const Piece& piece : pieces_) {
            const char* const bytes =
                piece.asRead != nullptr ? piece.asRead : made_.data() + piece.at;
            if (!out.append({bytes, piece.size})) {
                return false;
            }
        }
        return true;
    }

  private:
    // A run of lines read that the writer would copy in is copied in with the lines around
    // it.
    struct Piece {
        const char* asRead;  // none: the bytes lie in `made_` from `at`
        std::size_t at;
        std::size_t size;
    };

    // Room for `size` bytes after those made; kept from one stretch to the next, so that
    // its memory is written again rather than asked for anew.
    char* room(std::size_t size) {
        if (used_ + size > made_.size()) {
            made_.resize(std::max(2 * made_.size(), used_ + size));
        }
        return made_.data() + used_;
    }
    void grow(std::size_t size) {
        if (pieces_.empty() || pieces_.back().asRead != nullptr) {
            pieces_.push_back({nullptr, used_, 0});
        }
        pieces_.back().size += size;
        used_ += size;
    }

    std::vector<char> made_;
    std::size_t used_ = 0;
    std::vector<Piece> pieces_;
};

// A large list is written by several threads: while the lines of a few stretches are sent,
// the threads make the lines of the stretches after them.
constexpr std::size_t LINES_A_STRETCH = std::size_t{1} << 15;
constexpr std::size_t MOST_STRETCH_THREADS = 8;
constexpr std::size_t FEWEST_LINES_FOR_THREADS = 4 * LINES_A_STRETCH;

bool writeLinesSideBySide(const ContactTable& list, PieceWriter& out, std::size_t threads,
                          std::size_t linesAStretch) {
    const std::size_t stretches = (list.size() + linesAStretch - 1) / linesAStretch;
    // Two sets of stretches: one being sent while the other is made.
    std::array<std::vector<MadeStretch>, 2> sets{std::vector<MadeStretch>(threads),
                                                 std::vector<MadeStretch>(threads)};
    const auto makeRound = [&list, &sets, threads, stretches, linesAStretch](std::size_t round) {
        std::vector<MadeStretch>& set = sets[round % 2];
        const std::size_t first = round * threads;
        const std::size_t count = std::min(threads, stretches - first);
        return std::make_unique<TaskThreads>(
            count, [&list, &set, first, linesAStretch](std::size_t k) {
                const std::size_t from = (first + k) * linesAStretch;
                set[k].make(list, from, std::min(list.size(), from + linesAStretch));
            });
    };
    const std::size_t rounds = (stretches + threads - 1) / threads;
    std::unique_ptr<TaskThreads> making = makeRound(0);
    for (std::size_t round = 0; round < rounds; ++round) {
        const std::size_t count = std::min(threads, stretches - round * threads);
        for (std::size_t k = 0; k < count; ++k) {
            making->waitFor(k);
        }
        std::unique_ptr<TaskThreads> next = round + 1 < rounds ? makeRound(round + 1) : nullptr;
        for (std::size_t k = 0; k < count; ++k) {
            if (!sets[round % 2][k].send(out)) {
                return false;  // `next` ends its threads before the sets go
            }
        }
        making = std::move(next);
    }
    return true;
}

// Whether enough of the list's lines are written anew, rather than sent as they were read,
// for threads to pay: a save of one change to a large book sends nearly all of it as read.
// Judged from one line in a thousand.
bool manyLinesWrittenAnew(const ContactTable& list) {
    constexpr std::size_t SAMPLE_EVERY = 1024;
    std::size_t sampled = 0;
    std::size_t anew = 0;
    for (std::size_t i = 0; i < list.size(); i += SAMPLE_EVERY) {
        ++sampled;
        anew += linesAsRead(list, i, i + 1).count == 0 ? 1 : 0;
    }
    return anew * 8 >= sampled;
}

}  // namespace

bool writeContactLines(const ContactTable& list, const ByteSink& write) {
    // The lines go out in pieces of a bounded size: a million contacts never need a second
    // copy of the whole file in memory. A line read from the file just as it is written
    // again is copied from the bytes read; a run of such lines that lie one after another
    // there, as the lines of a sorted file do, goes out from those bytes as it stands.
    const std::size_t threads = std::min(processorsAvailable(), MOST_STRETCH_THREADS);
    const bool sideBySide =
        threads > 1 && list.size() >= FEWEST_LINES_FOR_THREADS && manyLinesWrittenAnew(list);
    return writeContactLinesWith(list, write, sideBySide ? threads : 1, LINES_A_STRETCH);
}

bool writeContactLinesWith(const ContactTable& list, const ByteSink& write, std::size_t threads,
                           std::size_t linesAStretch) {
    PieceWriter out(write);
    return (threads > 1 ? writeLinesSideBySide(list, out, threads, linesAStretch)
                        : writeLinesInOrder(list, out)) &&
           out.finish();
}

Replacement writeContactsFile(const std::string& path, const ContactTable& list) {
    return replaceFileDurably(
        path, [&list](const ByteSink& write) { return writeContactLines(list, write); });
}
