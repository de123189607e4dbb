#include "store/contacts_format.h"
#include "store/ascii_text.h"
#include "store/contacts_format_internal.h"
#include "store/line_marks.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

void splitString(std::string_view text, std::string_view delimiters,
                 std::vector<std::string>& pieces) {
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(delimiters, start);
        pieces.emplace_back(
            text.substr(start, end == std::string_view::npos ? text.size() - start : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = text.find_first_not_of(delimiters, end);
    }
}

namespace {

bool isStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an integer as formatted stream input does: white space skipped, an optional sign,
// decimal digits, the rest ignored; nothing when there are no digits or the value does not
// fit 32 bits.
// `plain`, when given, tells whether the piece held the id in the form a save writes it:
// an optional minus, digits without a leading zero (but for 0 itself), nothing else.
bool readId(std::string_view piece, std::int32_t& id, bool* plain = nullptr) {
    std::size_t at = 0;
    while (at < piece.size() && isStreamSpace(piece[at])) {
        ++at;
    }
    const bool noSpace = at == 0;
    bool negative = false;
    bool plus = false;
    if (at < piece.size() && (piece[at] == '+' || piece[at] == '-')) {
        negative = piece[at] == '-';
        plus = !negative;
        ++at;
    }
    const std::size_t digitsStart = at;
    std::int64_t value = 0;
    while (at < piece.size() && piece[at] >= '0' && piece[at] <= '9') {
        value = value * 10 + (piece[at] - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return false;
        }
        ++at;
    }
    if (at == digitsStart) {
        return false;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
        return false;
    }
    id = static_cast<std::int32_t>(value);
    if (plain != nullptr) {
        const bool leadingZero = piece[digitsStart] == '0' && (at - digitsStart > 1 || negative);
        *plain = noSpace && !plus && at == piece.size() && !leadingZero;
    }
    return true;
}

// The next non-empty piece of `line` from `at` on, or an empty view when none is left.
std::string_view nextPiece(std::string_view line, std::size_t& at) {
    while (at < line.size() && line[at] == FIELD_SEPARATOR) {
        ++at;
    }
    const std::size_t start = at;
    const void* separator = std::memchr(line.data() + at, FIELD_SEPARATOR, line.size() - at);
    at = separator == nullptr
             ? line.size()
             : static_cast<std::size_t>(static_cast<const char*>(separator) - line.data());
    return line.substr(start, at - start);
}

// A line read so far: where its separators stand, up to a few; a line with more is read
// piece by piece instead.
constexpr std::size_t SEPARATORS_KEPT = 8;

struct LineSoFar {
    std::size_t separators[SEPARATORS_KEPT];
    std::size_t count = 0;
};

// The pieces of the line from `start` to `end`: the non-empty runs between its separators.
ContactLinePieces piecesOf(std::string_view bytes, std::size_t start, std::size_t end,
                           const LineSoFar& line, bool& asWritten) {
    std::string_view found[4];
    std::size_t pieces = 0;
    std::size_t from = start;
    for (std::size_t k = 0; k <= line.count && pieces < 4; ++k) {
        const std::size_t to = k < line.count ? line.separators[k] : end;
        if (to > from) {
            found[pieces++] = bytes.substr(from, to - from);
        }
        from = to + 1;
    }
    ContactLinePieces result{false, 0, found[1], found[2], found[3]};
    bool plainId = false;
    result.hasId = readId(found[0], result.id, &plainId);
    // Four pieces around three separators: none of them empty, none before or after.
    asWritten = asWritten && plainId && line.count == 3 && pieces == 4;
    return result;
}

void takeLine(std::string_view bytes, std::size_t start, std::size_t end, bool endsAtLineFeed,
              const LineSoFar& line, ContactTable& table, std::vector<std::size_t>& withoutId) {
    if (line.count == 0) {
        return;  // no "|": not a contact
    }
    // A carriage return before the line feed is part of the line end; no separator is one.
    bool asWritten = false;  // the line is the one a save writes, CR LF included
    if (endsAtLineFeed && end > start && bytes[end - 1] == '\r') {
        --end;
        asWritten = true;
    }
    const ContactLinePieces pieces = line.count <= SEPARATORS_KEPT
                                         ? piecesOf(bytes, start, end, line, asWritten)
                                         : readContactLine(bytes.substr(start, end - start));
    if (!pieces.hasId) {
        withoutId.push_back(table.size());
    }
    table.appendLoaded(pieces.hasId ? pieces.id : 0, pieces.firstName, pieces.lastName,
                       pieces.mobile, asWritten && line.count <= SEPARATORS_KEPT);
}

}  // namespace

ContactLinePieces readContactLine(std::string_view line) {
    ContactLinePieces pieces{false, 0, {}, {}, {}};
    std::size_t at = 0;
    pieces.hasId = readId(nextPiece(line, at), pieces.id);
    pieces.firstName = nextPiece(line, at);
    pieces.lastName = nextPiece(line, at);
    pieces.mobile = nextPiece(line, at);
    return pieces;
}

ParsedLine parseContactLine(std::string_view line) {
    const ContactLinePieces pieces = readContactLine(line);
    return ParsedLine{Contact{pieces.hasId ? pieces.id : 0, std::string(pieces.firstName),
                              std::string(pieces.lastName), std::string(pieces.mobile)},
                      pieces.hasId};
}

ParsedFile parseContactsText(std::string_view bytes) {
    ContactTable table;
    ParsedFile file;
    appendContactsFromFile(LargeBytes::copyOf(bytes), table, file.withoutId);
    file.contacts = table.toList();
    return file;
}

namespace {

// The id of the common line: digits only, the first not 0, at most nine of them (so the
// value fits), exactly as a save writes an id that is not negative. Any other piece is
// read the general way.
bool readPlainShortId(const char* piece, std::size_t length, std::int32_t& id) {
    if (length == 0 || length > 9 || piece[0] < '1' || piece[0] > '9') {
        return false;
    }
    std::int32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto digit = static_cast<unsigned char>(piece[i] - '0');
        if (digit > 9) {
            return false;
        }
        value = value * 10 + digit;
    }
    id = value;
    return true;
}

// The line from `start` to `end` read the general way: its separators found one by one.
void takeLineByPieces(std::string_view bytes, std::size_t start, std::size_t end,
                      bool endsAtLineFeed, ContactTable& table,
                      std::vector<std::size_t>& withoutId) {
    LineSoFar line;
    std::size_t at = start;
    // Only whether there are more than SEPARATORS_KEPT matters beyond them.
    while (line.count <= SEPARATORS_KEPT) {
        const void* found = std::memchr(bytes.data() + at, FIELD_SEPARATOR, end - at);
        if (found == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (line.count < SEPARATORS_KEPT) {
            line.separators[line.count] = at;
        }
        ++line.count;
        ++at;
    }
    takeLine(bytes, start, end, endsAtLineFeed, line, table, withoutId);
}

// A common line as the quick path read it: its id, where its run starts and the lengths of
// its three texts, whether a CR came before its line feed, and whether its first name is
// known to sort not before that of the common line right before it (ContactTable's
// appendLoadedRun).
struct CommonLine {
    std::int32_t id;
    std::uint32_t at;
    std::uint8_t length[3];
    bool carriageReturn : 1;
    bool afterInOrder : 1;
};

// The quick path: the common line, "id|first|last|mobile" and a line end in less than 64
// bytes, read from the marks of the 64 bytes it starts (the bytes are followed by zeros,
// so 64 of them may always be looked at): the first line feed ends it, and the separators
// before it split it. Gives where the next line starts, or 0 when the line is not such a
// line and must be read the general way.
inline std::size_t readCommonLine(const char* data, std::size_t lineStart, CommonLine& read) {
    const char* const line = data + lineStart;
    const LineMarks marks = lineMarksOf64(line);
    if (marks.lineFeeds == 0) {
        return 0;
    }
    const int lineFeed = std::countr_zero(marks.lineFeeds);
    const std::uint64_t bars = marks.separators & ((std::uint64_t{1} << lineFeed) - 1);
    // Exactly three separators: the lowest three bits taken away, none is left.
    const std::uint64_t afterFirst = bars & (bars - 1);
    const std::uint64_t afterSecond = afterFirst & (afterFirst - 1);
    if (afterSecond == 0 || (afterSecond & (afterSecond - 1)) != 0) {
        return 0;
    }
    const int first = std::countr_zero(bars);
    const int second = std::countr_zero(afterFirst);
    const int third = std::countr_zero(afterSecond);
    // A CR before the line feed is part of the line end; with it, the line is the one the
    // writer writes.
    const bool carriageReturn = line[lineFeed - 1] == '\r';
    const int mobileEnd = carriageReturn ? lineFeed - 1 : lineFeed;
    std::int32_t id = 0;
    // No piece empty.
    if (second <= first + 1 || third <= second + 1 || mobileEnd <= third + 1 ||
        !readPlainShortId(line, static_cast<std::size_t>(first), id)) {
        return 0;
    }
    read = CommonLine{id,
                      static_cast<std::uint32_t>(lineStart + first + 1),
                      {static_cast<std::uint8_t>(second - first - 1),
                       static_cast<std::uint8_t>(third - second - 1),
                       static_cast<std::uint8_t>(mobileEnd - third - 1)},
                      carriageReturn,
                      false};
    return lineStart + static_cast<std::size_t>(lineFeed) + 1;
}

inline void appendCommonLine(const CommonLine& line, ContactTable& table) {
    table.appendLoadedRun(line.id, line.at, line.length[0], line.length[1], line.length[2],
                          line.carriageReturn, line.afterInOrder);
}

// The line starting at `lineStart` read the general way; gives where the next one starts.
std::size_t takeGeneralLine(std::string_view kept, std::size_t lineStart, ContactTable& table,
                            std::vector<std::size_t>& withoutId) {
    const char* const data = kept.data();
    const void* found = std::memchr(data + lineStart, '\n', kept.size() - lineStart);
    const std::size_t end = found == nullptr
                                ? kept.size()
                                : static_cast<std::size_t>(static_cast<const char*>(found) - data);
    takeLineByPieces(kept, lineStart, end, found != nullptr, table, withoutId);
    return end + 1;
}

// Room for more records than a file of ordinary lines holds; the memory of the room that
// stays unused is never touched. Beyond it, the table grows as it goes.
std::size_t reserveForLinesOf(std::size_t bytes) {
    return bytes / 24 + 16;
}

void reserveForLines(ContactTable& table, std::size_t bytes) {
    table.reserve(table.size() + reserveForLinesOf(bytes));
}

template <bool QUICK>
void readLines(ContactTable& table, std::vector<std::size_t>& withoutId) {
    // Read from where the table keeps them: the texts stay where they are.
    const std::string_view kept = table.loadedBytes();
    const char* const data = kept.data();
    const std::size_t size = kept.size();
    reserveForLines(table, size);
    // The records keep 32-bit offsets; a larger file goes the general way throughout.
    const bool offsetsFit = size <= std::numeric_limits<std::uint32_t>::max();
    std::size_t lineStart = 0;
    while (lineStart < size) {
        if (QUICK && offsetsFit) {
            CommonLine line;
            const std::size_t next = readCommonLine(data, lineStart, line);
            if (next != 0) {
                appendCommonLine(line, table);
                lineStart = next;
                continue;
            }
        }
        lineStart = takeGeneralLine(kept, lineStart, table, withoutId);
    }
}

// Side by side: threads read the common lines of a stretch of whole lines each, and this
// thread appends what they read, in the file's order, as the quick path would have, and
// reads every line they left (one the quick path declines) the general way in its place.
// So the table gets what one reading in order gives: the same calls in the same order.

// What a thread read of its stretch: its common lines, and where a line it left starts
// (as a line whose `length` is all zero, which no common line has, at the line's start).
using StretchLines = std::vector<CommonLine>;

void readStretch(const char* data, std::size_t from, std::size_t to, StretchLines& lines) {
    lines.clear();
    std::size_t lineStart = from;
    while (lineStart < to) {
        CommonLine line;
        const std::size_t next = readCommonLine(data, lineStart, line);
        if (next != 0) {
            // Compared here, where the names were just read, rather than by the thread that
            // takes the lines into the table.
            if (!lines.empty() && lines.back().length[0] != 0) {
                const CommonLine& before = lines.back();
                line.afterInOrder = !(std::string_view(data + line.at, line.length[0]) <
                                      std::string_view(data + before.at, before.length[0]));
            }
            lines.push_back(line);
            lineStart = next;
            continue;
        }
        lines.push_back(
            CommonLine{0, static_cast<std::uint32_t>(lineStart), {0, 0, 0}, false, false});
        // The stretch ends after a line feed, or at the end of the bytes.
        const void* found = std::memchr(data + lineStart, '\n', to - lineStart);
        lineStart = found == nullptr
                        ? to
                        : static_cast<std::size_t>(static_cast<const char*>(found) - data) + 1;
    }
}

void appendStretch(const StretchLines& lines, std::string_view kept, ContactTable& table,
                   std::vector<std::size_t>& withoutId) {
    for (const CommonLine& line : lines) {
        if (line.length[0] != 0) {
            appendCommonLine(line, table);
        } else {
            takeGeneralLine(kept, line.at, table, withoutId);
        }
    }
}

// Where the stretches start: after the first line feed at or past each `stretchBytes`
// step, so every stretch holds whole lines; the last one ends with the bytes.
std::vector<std::size_t> stretchStarts(std::string_view kept, std::size_t stretchBytes) {
    std::vector<std::size_t> starts{0};
    std::size_t at = 0;
    while (kept.size() - at > stretchBytes) {
        const void* found =
            std::memchr(kept.data() + at + stretchBytes, '\n', kept.size() - at - stretchBytes);
        if (found == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(found) - kept.data()) + 1;
        if (at < kept.size()) {
            starts.push_back(at);
        }
    }
    return starts;
}

// The stretches in a ring of slots, two for each thread: thread k reads the stretches k,
// k + threads, ... each into its slot, once this thread has taken what the slot held before;
// this thread takes them in order, each once its thread has read it. A slot's two counts
// say which stretch it holds read and which it was last taken for (the stretch's number and
// one, none yet: 0); each side waits on the other's, under the slot's own lock, so that a
// handover wakes the one thread that waits for it.
struct StretchSlot {
    StretchLines lines;
    std::mutex lock;
    std::condition_variable changed;
    // Changed under the lock; read without it too, by this thread, which looks a while
    // before it sleeps: a stretch is soon read, and waking takes longer.
    std::atomic<std::size_t> read{0};
    std::size_t taken = 0;
    std::exception_ptr failure;  // what the reading threw, set with `read`
};

// How many looks this thread takes at a slot before it sleeps until the slot is read.
constexpr int LOOKS_BEFORE_SLEEP = 1 << 14;

void readLinesSideBySide(ContactTable& table, std::vector<std::size_t>& withoutId,
                         std::size_t threads, std::size_t stretchBytes) {
    const std::string_view kept = table.loadedBytes();
    reserveForLines(table, kept.size());
    const std::vector<std::size_t> starts =
        stretchStarts(kept, std::max<std::size_t>(stretchBytes, 1));
    const std::size_t stretches = starts.size();
    threads = std::min(threads, stretches);
    std::vector<StretchSlot> slots(2 * threads);
    // Made here, where the memory of each is given back once the reading is done, rather
    // than kept by the allocator of the thread that grew it.
    for (StretchSlot& slot : slots) {
        slot.lines.reserve(reserveForLinesOf(stretchBytes));
    }
    std::atomic<bool> stop{false};
    const auto readStretches = [&](std::size_t thread) {
        for (std::size_t stretch = thread; stretch < stretches; stretch += threads) {
            StretchSlot& slot = slots[stretch % slots.size()];
            const std::size_t before = stretch < slots.size() ? 0 : stretch - slots.size() + 1;
            {
                std::unique_lock<std::mutex> held(slot.lock);
                slot.changed.wait(held, [&] { return stop.load() || slot.taken == before; });
                if (stop.load()) {
                    return;
                }
            }
            std::exception_ptr failure;
            try {
                const std::size_t to = stretch + 1 < stretches ? starts[stretch + 1] : kept.size();
                readStretch(kept.data(), starts[stretch], to, slot.lines);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> held(slot.lock);
                slot.failure = failure;
                slot.read = stretch + 1;
            }
            slot.changed.notify_one();
            if (failure) {
                return;
            }
        }
    };
    std::vector<ThreadHandle> reading;
    reading.reserve(threads);
    // Whatever ends this thread's part, the reading threads are stopped before they are
    // waited for.
    struct Stopper {
        std::atomic<bool>& stop;
        std::vector<StretchSlot>& slots;
        ~Stopper() {
            stop.store(true);
            for (StretchSlot& slot : slots) {
                // Under the lock, so that no thread is between its look and its sleep.
                { const std::lock_guard<std::mutex> held(slot.lock); }
                slot.changed.notify_all();
            }
        }
    } const stopper{stop, slots};
    // A stretch whose thread the system would not start is read here, in its turn.
    for (std::size_t thread = 0; thread < threads; ++thread) {
        reading.push_back(startThread([&readStretches, thread] { readStretches(thread); }));
    }
    for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
        StretchSlot& slot = slots[stretch % slots.size()];
        if (reading[stretch % threads]) {
            const auto isRead = [&slot, stretch] { return slot.read.load() == stretch + 1; };
            for (int look = 0; look < LOOKS_BEFORE_SLEEP && !isRead(); ++look) {
            }
            if (!isRead()) {
                std::unique_lock<std::mutex> held(slot.lock);
                slot.changed.wait(held, isRead);
            }
            if (slot.failure) {
                std::rethrow_exception(slot.failure);
            }
        } else {
            const std::size_t to = stretch + 1 < stretches ? starts[stretch + 1] : kept.size();
            readStretch(kept.data(), starts[stretch], to, slot.lines);
        }
        appendStretch(slot.lines, kept, table, withoutId);
        {
            const std::lock_guard<std::mutex> held(slot.lock);
            slot.taken = stretch + 1;
        }
        slot.changed.notify_one();
    }
}

// A file this large is read side by side, by at most so many threads (this one, which takes
// the lines into the table, is the slower side), a stretch of about this many bytes at a time.
// The windows a command reads a book in (book_reading.h) are smaller, and stay on one thread.
constexpr std::size_t BYTES_A_STRETCH = std::size_t{1} << 18;
constexpr std::size_t MOST_STRETCH_THREADS = 8;
constexpr std::size_t FEWEST_BYTES_FOR_THREADS = 16 * BYTES_A_STRETCH;

}  // namespace

void appendContactsFromFileWith(LargeBytes bytes, ContactTable& table,
                                std::vector<std::size_t>& withoutId, std::size_t threads,
                                std::size_t stretchBytes) {
    table.adoptLoadedBytes(std::move(bytes));
    // The records keep 32-bit offsets; a larger file goes the general way throughout.
    if (threads > 1 && table.loadedBytes().size() <= std::numeric_limits<std::uint32_t>::max()) {
        readLinesSideBySide(table, withoutId, threads, stretchBytes);
    } else {
        readLines<true>(table, withoutId);
    }
}

void appendContactsFromFile(LargeBytes bytes, ContactTable& table,
                            std::vector<std::size_t>& withoutId, LineReading reading) {
    if (reading == LineReading::GeneralOnly) {
        table.adoptLoadedBytes(std::move(bytes));
        readLines<false>(table, withoutId);
        return;
    }
    const std::size_t threads = bytes.size() >= FEWEST_BYTES_FOR_THREADS
                                    ? std::min(processorsAvailable(), MOST_STRETCH_THREADS)
                                    : 1;
    appendContactsFromFileWith(std::move(bytes), table, withoutId, threads, BYTES_A_STRETCH);
}

void appendContactsFromFile(LargeBytes bytes, ContactTable& table,
                            std::vector<std::size_t>& withoutId) {
    appendContactsFromFile(std::move(bytes), table, withoutId, LineReading::QuickWhereItCan);
}

namespace {

struct IdText {
    char digits[12];
    std::size_t length;
};

IdText idText(std::int32_t id) {
    IdText text{};
    text.length = static_cast<std::size_t>(
        std::to_chars(text.digits, text.digits + sizeof text.digits, id).ptr - text.digits);
    return text;
}

// Bytes a joined run is copied in at once when the bytes after it may be read: one fixed
// copy instead of a call per line.
constexpr std::size_t BLOCK_COPY = 32;
constexpr std::size_t LONGEST_ID = 11;

}  // namespace

std::size_t contactLineRoom(const ContactTable& table, std::size_t position) {
    const ContactTable::FieldRun run = table.fieldRun(position);
    const std::size_t texts = run.joined ? run.size
                                         : table.firstName(position).size() +
                                               table.lastName(position).size() +
                                               table.mobile(position).size() + 2;
    return LONGEST_ID + 1 + texts + LINE_END.size() + BLOCK_COPY;
}

char* writeContactLine(char* at, const ContactTable& table, std::size_t position) {
    const IdText digits = idText(table.id(position));
    at = putBytes(at, {digits.digits, digits.length});
    *at++ = FIELD_SEPARATOR;
    const ContactTable::FieldRun run = table.fieldRun(position);
    if (run.joined && run.size <= BLOCK_COPY && run.size + run.readableAfter >= BLOCK_COPY) {
        std::memcpy(at, run.data, BLOCK_COPY);
        at += run.size;
    } else if (run.joined) {
        at = putBytes(at, {run.data, run.size});
    } else {
        at = putBytes(at, table.firstName(position));
        *at++ = FIELD_SEPARATOR;
        at = putBytes(at, table.lastName(position));
        *at++ = FIELD_SEPARATOR;
        at = putBytes(at, table.mobile(position));
    }
    *at++ = LINE_END[0];
    *at++ = LINE_END[1];
    return at;
}

std::string formatContactsText(const std::vector<Contact>& list) {
    const ContactTable table = ContactTable::fromList(list);
    std::size_t room = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        room += contactLineRoom(table, i);
    }
    std::string out(room, '\0');
    char* at = out.data();
    for (std::size_t i = 0; i < table.size(); ++i) {
        at = writeContactLine(at, table, i);
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}
