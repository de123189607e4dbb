/*
 * Keeps contacts as small records whose texts lie elsewhere: in the bytes of a file (loaded_) or
 * in the table's own buffer (added_), where apart_ lists those that could not be joined into one
 * run. recordFor and appendLoaded choose the place, and textOf turns a record back into texts.
 * Once added_ holds anything it ends in ADDED_SLACK zero bytes, which the next text overwrites.
 * adoptLoadedBytes must come before the appendLoaded calls that point into its bytes. sorted_
 * tells whether the order by first name is known, and changes that may break that order clear it.
 */
#include "store/contact_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

constexpr char JOIN = '|';
// A record keeps each length in one byte, so a text of 255 bytes can still be joined and one of
// 256 is kept apart.
constexpr std::size_t LONGEST_JOINED_TEXT = std::numeric_limits<std::uint8_t>::max();
// A record's `at` has 32 bits, so the start of a run, or an index into apart_, may be 4294967295
// at the most.
constexpr std::uint64_t LARGEST_OFFSET = std::numeric_limits<std::uint32_t>::max();

bool holdsJoin(std::string_view text) {
    return text.find(JOIN) != std::string_view::npos;
}

bool fitsJoined(std::string_view firstName, std::string_view lastName, std::string_view mobile) {
    return firstName.size() <= LONGEST_JOINED_TEXT && lastName.size() <= LONGEST_JOINED_TEXT &&
           mobile.size() <= LONGEST_JOINED_TEXT;
}

}  // namespace

ContactTable::ContactTable(std::initializer_list<Contact> list) {
    *this = fromList(std::vector<Contact>(list));
}

ContactTable ContactTable::fromList(const std::vector<Contact>& list) {
    ContactTable fresh;
    std::size_t textBytes = 0;
    for (const Contact& contact : list) {
        // The 2 is for the marks between the three texts. With all the room taken at once, added_
        // does not have to grow while the records are made.
        textBytes += contact.firstName.size() + contact.lastName.size() + contact.mobile.size() + 2;
    }
    fresh.added_.reserve(textBytes + ADDED_SLACK);
    fresh.records_.reserve(list.size());
    for (const Contact& contact : list) {
        fresh.records_.push_back(
            fresh.recordFor(contact.id, contact.firstName, contact.lastName, contact.mobile));
    }
    return fresh;
}

std::vector<Contact> ContactTable::toList() const {
    std::vector<Contact> list;
    list.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        list.push_back(Contact{id(i), std::string(firstName(i)), std::string(lastName(i)),
                               std::string(mobile(i))});
    }
    return list;
}

// The texts are copied out, so the contact stays whole when the table is changed or read again
// afterwards.
const Contact ContactTable::contactAt(std::size_t position) const {
    return Contact{id(position), std::string(firstName(position)), std::string(lastName(position)),
                   std::string(mobile(position))};
}

// The view points into loaded_ or added_, so it must not be used after that buffer is replaced or
// emptied, or after added_ has grown.
std::string_view ContactTable::text(std::size_t position, int field) const {
    return textOf(records_[position], field);
}

std::string_view ContactTable::firstNameOf(const Record& record) const {
    return textOf(record, 0);
}

std::string_view ContactTable::textOf(const Record& record, int field) const {
    const auto index = static_cast<std::size_t>(field);
    // Here record.at is an index into apart_, not an offset, and the record's own lengths are 0.
    if (record.where == Apart) {
        const ApartTexts& texts = apart_[record.at];
        return {added_.data() + texts.at[index], static_cast<std::size_t>(texts.length[index])};
    }
    // The lengths alone find the texts, without a search for the mark: with Ann|Lee|555 at offset
    // 40, the last name starts at 44 and the mobile at 48.
    const char* run = (record.where == InLoaded ? loaded_.data() : added_.data()) + record.at;
    switch (field) {
        case 0:
            return {run, record.length[0]};
        case 1:
            return {run + record.length[0] + 1, record.length[1]};
        default:
            return {run + record.length[0] + 1 + record.length[1] + 1, record.length[2]};
    }
}

// Writes the bytes over the old slack, puts a new slack behind them and gives the offset where
// they start: with 100 bytes used, 20 more start at 100 and leave 120 used.
std::uint64_t ContactTable::appendAdded(std::string_view bytes) {
    // An empty buffer has no slack yet, and taking the slack off its size would wrap around.
    const std::size_t used = added_.empty() ? 0 : added_.size() - ADDED_SLACK;
    added_.resize(used + bytes.size() + ADDED_SLACK);
    if (!bytes.empty()) {
        std::memcpy(added_.data() + used, bytes.data(), bytes.size());
    }
    std::memset(added_.data() + used + bytes.size(), 0, ADDED_SLACK);
    return used;
}

// Stores the texts in added_ and gives a record that points at them; the caller puts it into
// records_. The texts form one run unless one of them is too long or holds the mark, or the run
// would start beyond a 32-bit offset; then each is stored by itself and listed in apart_. The
// views must not point into added_ itself, since the resize may move it.
ContactTable::Record ContactTable::recordFor(std::int32_t id, std::string_view firstName,
                                             std::string_view lastName, std::string_view mobile) {
    const std::size_t used = added_.empty() ? 0 : added_.size() - ADDED_SLACK;
    if (fitsJoined(firstName, lastName, mobile) && used <= LARGEST_OFFSET &&
        !holdsJoin(firstName) && !holdsJoin(lastName) && !holdsJoin(mobile)) {
        const std::size_t size = firstName.size() + lastName.size() + mobile.size() + 2;
        added_.resize(used + size + ADDED_SLACK);
        char* at = added_.data() + used;
        const auto put = [&at](std::string_view text) {
            // An empty view may have a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (!text.empty()) {
                std::memcpy(at, text.data(), text.size());
            }
            at += text.size();
        };
        put(firstName);
        *at++ = JOIN;
        put(lastName);
        *at++ = JOIN;
        put(mobile);
        std::memset(at, 0, ADDED_SLACK);
        return Record{
            id,
            static_cast<std::uint32_t>(used),
            {static_cast<std::uint8_t>(firstName.size()),
             static_cast<std::uint8_t>(lastName.size()), static_cast<std::uint8_t>(mobile.size())},
            InAdded,
            false};
    }
    // Checked before any text is stored, so a throw here leaves the table as it was.
    if (apart_.size() > LARGEST_OFFSET) {
        throw std::length_error("ContactTable: too many long texts");
    }
    ApartTexts texts{};
    const std::string_view fields[CONTACT_TEXTS] = {firstName, lastName, mobile};
    for (std::size_t i = 0; i < CONTACT_TEXTS; ++i) {
        texts.at[i] = appendAdded(fields[i]);
        texts.length[i] = fields[i].size();
    }
    apart_.push_back(texts);
    return Record{id, static_cast<std::uint32_t>(apart_.size() - 1), {0, 0, 0}, Apart, false};
}

void ContactTable::clear() {
    // Swapped with empty ones: moving an empty (short) string into a long one keeps the
    // long one's memory.
    decltype(records_)().swap(records_);
    std::vector<ApartTexts>().swap(apart_);
    loaded_ = LargeBytes();
    std::string().swap(added_);
    sorted_ = false;
}

// Empties the table but keeps the capacity of records_, apart_ and added_ for the next contacts,
// and hands the loaded bytes to the caller. No record is left to point into them by then.
LargeBytes ContactTable::emptyKeepingRoom() {
    records_.clear();
    apart_.clear();
    added_.clear();
    sorted_ = false;
    return std::exchange(loaded_, LargeBytes());
}

void ContactTable::reserve(std::size_t count) {
    records_.reserve(count);
}

// A full table grows by an eighth, not by doubling: a million contacts then never hold
// room for a second million, and the copy happens once in many additions.
void ContactTable::growRecords() {
    // The 16 lets a small table grow too, where an eighth rounds down to 0: 5 records get room for
    // 21, a million for 1,125,016.
    records_.reserve(records_.size() + records_.size() / 8 + 16);
}

void ContactTable::push_back(const Contact& contact) {
    makeRoomForOne();
    records_.push_back(recordFor(contact.id, contact.firstName, contact.lastName, contact.mobile));
    // The new contact is not compared with the one before it, so the order counts as unknown even
    // if it happens to fit.
    sorted_ = false;
}

void ContactTable::push_back(std::int32_t id, std::string_view firstName, std::string_view lastName,
                             std::string_view mobile) {
    makeRoomForOne();
    records_.push_back(recordFor(id, firstName, lastName, mobile));
    sorted_ = false;
}

// Copies each contact's texts through recordFor, so it does not matter where the other table keeps
// them, and each contact may end up joined or apart here.
void ContactTable::append(const ContactTable& other) {
    records_.reserve(records_.size() + other.size());
    for (std::size_t i = 0; i < other.size(); ++i) {
        records_.push_back(
            recordFor(other.id(i), other.firstName(i), other.lastName(i), other.mobile(i)));
    }
    sorted_ = sorted_ && other.empty();
}

// Takes over the other's records and its added texts as one block, and leaves the other empty. If
// the moved offsets or indexes could pass 32 bits, the contacts are copied one by one instead, and
// the other table keeps its own.
void ContactTable::append(ContactTable&& other) {
    const std::size_t base = added_.empty() ? 0 : added_.size() - ADDED_SLACK;
    const std::size_t otherUsed = other.added_.empty() ? 0 : other.added_.size() - ADDED_SLACK;
    const std::size_t apartBase = apart_.size();
    if (&other == this || base + otherUsed > LARGEST_OFFSET ||
        apartBase + other.apart_.size() > LARGEST_OFFSET) {
        append(static_cast<const ContactTable&>(other));
        return;
    }
    // The added texts come over in one piece, after this table's own: offsets into them
    // move by what this table held, indexes into the side table by its length. A table
    // with no texts of its own and no room for the other's takes the other's buffer.
    if (added_.empty() && added_.capacity() < other.added_.size()) {
        added_ = std::move(other.added_);
    } else if (!other.added_.empty()) {
        // Cuts off this table's slack, so that the other's first text lands exactly at base.
        added_.resize(base);
        added_.append(other.added_);  // the slack's zeros come with it
    }
    apart_.reserve(apartBase + other.apart_.size());
    for (ApartTexts texts : other.apart_) {
        for (std::uint64_t& at : texts.at) {
            // These are offsets into added_ as well, so they move by base and not by apartBase.
            at += base;
        }
        apart_.push_back(texts);
    }
    records_.reserve(records_.size() + other.size());
    for (std::size_t i = 0; i < other.size(); ++i) {
        const Record& record = other.records_[i];
        if (record.where == InLoaded) {
            // The other's loaded_ does not come over, so texts that stand in it are copied into
            // this table's added_.
            records_.push_back(recordFor(record.id, other.textOf(record, 0),
                                         other.textOf(record, 1), other.textOf(record, 2)));
            continue;
        }
        Record moved = record;
        // With base 100 and 3 entries already in apart_, a run at 20 moves to 120, and a record
        // for entry 2 now names entry 5.
        moved.at += static_cast<std::uint32_t>(record.where == Apart ? apartBase : base);
        moved.lineAsRead = false;
        records_.push_back(moved);
    }
    sorted_ = sorted_ && other.empty();
    other.clear();
}

void ContactTable::reserveTexts(std::size_t bytes) {
    added_.reserve(added_.size() + bytes + ADDED_SLACK);
}

void ContactTable::insert(std::size_t position, const Contact& contact) {
    makeRoomForOne();
    const Record record =
        recordFor(contact.id, contact.firstName, contact.lastName, contact.mobile);
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(position), record);
    sorted_ = false;
}

// The old texts stay in their buffer with no record pointing at them, so repeated edits make
// added_ longer.
void ContactTable::replace(std::size_t position, const Contact& contact) {
    records_[position] = recordFor(contact.id, contact.firstName, contact.lastName, contact.mobile);
    sorted_ = false;
}

// The others keep their order, so sorted_ stays as it is.
void ContactTable::erase(std::size_t position) {
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(position));
}

// `positions` must ascend without repeats, since each record is compared with the next awaited
// position alone: {1, 3} of five records keeps 0, 2 and 4, but {3, 1} would remove 3 and leave 1.
void ContactTable::eraseEach(const std::vector<std::uint32_t>& positions) {
    std::size_t kept = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (next < positions.size() && positions[next] == i) {
            ++next;
            continue;
        }
        // `kept` never passes i, so no record is overwritten before it has been read.
        records_[kept++] = records_[i];
    }
    records_.resize(kept);
}

// `to` is the position the contact has afterwards, counted with the contact already taken out of
// its old place.
void ContactTable::move(std::size_t from, std::size_t to) {
    // The records are plain bytes: the ones between shift in one block move.
    const Record moving = records_[from];
    const auto begin = records_.begin();
    const auto at = [&begin](std::size_t position) {
        return begin + static_cast<std::ptrdiff_t>(position);
    };
    if (from < to) {
        std::copy(at(from + 1), at(to + 1), at(from));
    } else if (to < from) {
        // Shifting up has to start at the back: for a move from 3 to 1, record 2 goes to 3 before
        // record 1 goes to 2, or it would be lost.
        std::copy_backward(at(to), at(from), at(from + 1));
    }
    records_[to] = moving;
    sorted_ = false;
}

void ContactTable::adoptLoadedBytes(LargeBytes bytes) {
    // Contacts that still point into the bytes read before get copies of their texts.
    for (Record& record : records_) {
        if (record.where == InLoaded) {
            // The run is copied in one piece with its marks, so the record's lengths still hold
            // and just its offset changes.
            const std::uint64_t at = appendAdded({loaded_.data() + record.at, runSize(record)});
            if (at > LARGEST_OFFSET) {
                throw std::length_error("ContactTable: texts too large");
            }
            record.at = static_cast<std::uint32_t>(at);
            record.where = InAdded;
            record.lineAsRead = false;
        }
    }
    loaded_ = std::move(bytes);
    // The contacts appended from the bytes keep a sorted table known to be sorted as long
    // as they come in order.
    if (records_.empty()) {
        sorted_ = true;
    }
}

// Expects views into the bytes last given to adoptLoadedBytes; a contact can then be kept as an
// offset and three lengths, with no text copied.
void ContactTable::appendLoaded(std::int32_t id, std::string_view firstName,
                                std::string_view lastName, std::string_view mobile,
                                bool lineAsWritten) {
    makeRoomForOne();
    // A file that this program wrote is sorted: knowing it now lets the first change move
    // one contact instead of sorting them all.
    if (sorted_ && !records_.empty() && firstName < firstNameOf(records_.back())) {
        sorted_ = false;
    }
    const char* const begin = loaded_.data();
    const char* const first = firstName.data();
    // Kept in place when the three texts stand in the bytes one "|" apart, as in a line
    // the program wrote.
    if (!loaded_.empty() && first >= begin && fitsJoined(firstName, lastName, mobile) &&
        lastName.data() == first + firstName.size() + 1 &&
        mobile.data() == lastName.data() + lastName.size() + 1 &&
        mobile.data() + mobile.size() <= begin + loaded_.size() &&
        static_cast<std::uint64_t>(first - begin) <= LARGEST_OFFSET && !firstName.empty() &&
        !lastName.empty() && !mobile.empty()) {
        records_.push_back(Record{
            id,
            static_cast<std::uint32_t>(first - begin),
            {static_cast<std::uint8_t>(firstName.size()),
             static_cast<std::uint8_t>(lastName.size()), static_cast<std::uint8_t>(mobile.size())},
            InLoaded,
            lineAsWritten});
        return;
    }
    // Any other contact, such as one with an empty text or one over 255 bytes, has its texts
    // copied, and lineAsWritten is dropped.
    records_.push_back(recordFor(id, firstName, lastName, mobile));
}

// Gives the index the contact will have after the move. Its record still holds the old name and
// may be out of order, so the parts before and after it are searched separately; both must be
// sorted.
std::size_t ContactTable::sortedPlaceForChanged(std::size_t position,
                                                std::string_view firstName) const {
    // The others stay in order; the changed one goes among those with its name where it
    // stood relative to them, since a stable sort never exchanges equal names.
    const auto nameLess = [this](const Record& record, std::string_view name) {
        return firstNameOf(record) < name;
    };
    const auto nameGreater = [this](std::string_view name, const Record& record) {
        return name < firstNameOf(record);
    };
    const auto begin = records_.begin();
    const auto split = begin + static_cast<std::ptrdiff_t>(std::min(position, size()));
    const auto rest = split == records_.end() ? split : split + 1;
    // When A at position 0 of A, B, B, D becomes C, the others are B, B, D: two are less and two
    // are not greater, so the place is 2.
    const auto countLess = (std::lower_bound(begin, split, firstName, nameLess) - begin) +
                           (std::lower_bound(rest, records_.end(), firstName, nameLess) - rest);
    const auto countNotGreater =
        (std::upper_bound(begin, split, firstName, nameGreater) - begin) +
        (std::upper_bound(rest, records_.end(), firstName, nameGreater) - rest);
    // Each place between the two bounds keeps the order, and the nearest to the old one is taken:
    // when D at position 3 of A, B, B, D becomes B, the bounds are 1 and 3 and it stays at 3.
    return std::clamp(position, static_cast<std::size_t>(countLess),
                      static_cast<std::size_t>(countNotGreater));
}

std::size_t ContactTable::sortedPlaceForNew(std::string_view firstName) const {
    // With size() as the position no contact is left out, and the clamp gives the upper bound, so
    // a new contact goes behind those with the same name.
    return sortedPlaceForChanged(size(), firstName);
}

std::size_t ContactTable::insertSorted(const Contact& contact) {
    const std::size_t place = sortedPlaceForNew(contact.firstName);
    // insert clears sorted_ although this place keeps the order. The old value is put back, not
    // true, because a place searched for in an unsorted table proves nothing.
    const bool wasSorted = sorted_;
    insert(place, contact);
    sorted_ = wasSorted;
    return place;
}

std::size_t ContactTable::replaceSorted(std::size_t position, const Contact& contact) {
    // Found before anything changes; replace and move then clear sorted_, which is put back as in
    // insertSorted.
    const std::size_t place = sortedPlaceForChanged(position, contact.firstName);
    const bool wasSorted = sorted_;
    replace(position, contact);
    move(position, place);
    sorted_ = wasSorted;
    return place;
}

std::size_t ContactTable::memoryBytes() const {
    // Counts the room taken, not the room in use, so texts no longer pointed at and spare capacity
    // are included.
    return records_.capacity() * sizeof(Record) + apart_.capacity() * sizeof(ApartTexts) +
           loaded_.memoryBytes() + added_.capacity();
}

// Equal means the same contacts in the same order, ids included; where the texts are kept and
// whether the order is known play no part.
bool operator==(const ContactTable& table, const std::vector<Contact>& list) {
    if (table.size() != list.size()) {
        return false;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (table.id(i) != list[i].id || table.firstName(i) != list[i].firstName ||
            table.lastName(i) != list[i].lastName || table.mobile(i) != list[i].mobile) {
            return false;
        }
    }
    return true;
}

// Texts are compared by content, so a table pointing into loaded bytes can equal one whose texts
// were all added.
bool operator==(const ContactTable& a, const ContactTable& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.id(i) != b.id(i) || a.firstName(i) != b.firstName(i) ||
            a.lastName(i) != b.lastName(i) || a.mobile(i) != b.mobile(i)) {
            return false;
        }
    }
    return true;
}
