// The contacts kept compactly. Every text lies in one of two byte buffers: the bytes of
// the contacts file as it was read (so loading makes no object per field) and a buffer for
// the texts added or edited since. Each contact is a record of 12 bytes: its id, where its
// texts start and their lengths. The three texts of most contacts lie in one run,
// "first|last|mobile", just as the file's line holds them; a contact whose texts cannot
// (a text of more than 255 bytes, or one holding "|") keeps them apart, through a side
// table.
//
// Outwardly the table is an ordered list of Contact values: positions, the contact at a
// position, iteration and comparison with a std::vector<Contact>. A contact read from it is
// a const copy, so that a change written as if into the table fails to compile instead of
// changing a copy; changing it goes through the operations below. Lists go in and out by
// name (fromList, toList), never by a conversion the reader cannot see.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "store/contact.h"
#include "system/large_memory.h"

class ContactTable {
  public:
    ContactTable() = default;
    ContactTable(std::initializer_list<Contact> list);
    static ContactTable fromList(const std::vector<Contact>& list);
    ContactTable(ContactTable&&) noexcept = default;
    ContactTable& operator=(ContactTable&&) noexcept = default;
    ContactTable(const ContactTable&) = default;
    ContactTable& operator=(const ContactTable&) = default;

    // A copy as plain records.
    std::vector<Contact> toList() const;

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

    // A copy of the contact at `position`, which is below size().
    const Contact contactAt(std::size_t position) const;

    std::int32_t id(std::size_t position) const { return records_[position].id; }
    std::string_view firstName(std::size_t position) const { return text(position, 0); }
    std::string_view lastName(std::size_t position) const { return text(position, 1); }
    std::string_view mobile(std::size_t position) const { return text(position, 2); }

    // The texts as the table packs them, for the few passes that read a million contacts
    // (the file's reader and writer, the search filter, find, list and the import's duplicate
    // check): contact_table_runs.h holds these and says what they give.
    struct FieldRun;
    struct LoadedRun;
    FieldRun fieldRun(std::size_t position) const;
    template <typename Visit>
    void forEachFieldRun(Visit visit) const;
    void appendLoadedRun(std::int32_t id, std::uint32_t at, std::uint8_t firstLength,
                         std::uint8_t lastLength, std::uint8_t mobileLength, bool lineAsWritten,
                         bool afterInOrder = false);
    LoadedRun loadedRun(std::size_t position) const;

    // Empties the table and gives its memory back.
    void clear();
    // Empties the table but keeps its room, giving back the bytes it was loaded from (none
    // when it was not), so that a file read a window at a time reuses both.
    LargeBytes emptyKeepingRoom();
    // Room for this many contacts without a move of the records.
    void reserve(std::size_t count);

    void push_back(const Contact& contact);
    // The same from texts held elsewhere, copied in.
    void push_back(std::int32_t id, std::string_view firstName, std::string_view lastName,
                   std::string_view mobile);
    // Every contact of `other` after the last one, ids and all. From a table given up, the
    // texts added to it come over in one piece (their buffer itself, where this table has
    // neither texts nor room of its own), not a contact at a time.
    void append(const ContactTable& other);
    void append(ContactTable&& other);
    // Room for this many more bytes of added texts without a move.
    void reserveTexts(std::size_t bytes);
    void insert(std::size_t position, const Contact& contact);
    void replace(std::size_t position, const Contact& contact);
    void erase(std::size_t position);
    // Erases the contacts at these positions, given rising, in one pass.
    void eraseEach(const std::vector<std::uint32_t>& positions);
    void setId(std::size_t position, std::int32_t id) {
        records_[position].id = id;
        records_[position].lineAsRead = false;
    }
    // Moves the contact at `from` to `to`, the ones between shifting by one place.
    void move(std::size_t from, std::size_t to);

    // Loading: the table, when empty, keeps `bytes` as its first buffer, and
    // appendLoaded then takes texts that lie in them without a copy (texts elsewhere are
    // copied). loadedBytes() gives them back for the reader.
    void adoptLoadedBytes(LargeBytes bytes);
    std::string_view loadedBytes() const { return loaded_.view(); }
    // The texts are pieces of a line split at "|", so none of them holds one.
    // `lineAsWritten`: the reader found them in a line that is, line end included, exactly
    // the one the writer writes for this contact (contacts_format.h); loadedRun tells it.
    void appendLoaded(std::int32_t id, std::string_view firstName, std::string_view lastName,
                      std::string_view mobile, bool lineAsWritten = false);

    // The order by first name, comparing unsigned bytes. `knownSorted` holds only while
    // the table is certainly in that order: after sortByFirstName, after loading bytes
    // whose lines came in that order, and after the changes that keep it (erase,
    // insertSorted, replaceSorted); push_back, insert, replace, move and assignment clear
    // it.
    bool knownSorted() const { return sorted_; }
    // Stable: equal first names keep their order. The front that is already in order is
    // kept, the rest sorted and merged in.
    // Gives whether any contact moved.
    bool sortByFirstName();
    // In a sorted table: the contact added at the end and sorted stably would stand here.
    std::size_t sortedPlaceForNew(std::string_view firstName) const;
    // In a sorted table: where the contact at `position`, given this first name, stands
    // after a stable sort (among equal names it keeps its place relative to them).
    std::size_t sortedPlaceForChanged(std::size_t position, std::string_view firstName) const;
    // Keep a sorted table sorted; each moves only the records between the old and the new
    // place. They give the contact's position.
    std::size_t insertSorted(const Contact& contact);
    std::size_t replaceSorted(std::size_t position, const Contact& contact);

    // Bytes held: records, side table and both buffers, with their spare room.
    std::size_t memoryBytes() const;

    // A contact is made from the table's texts when it is read, so what the iterator gives
    // is a value, not a reference into the table (const, so that a change to it, which would
    // be lost, does not compile): that makes it a random-access iterator as C++20 defines
    // one, and to the algorithms of before C++20 an input iterator.
    class const_iterator {
      public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = Contact;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = const Contact;

        const_iterator() = default;
        const_iterator(const ContactTable* table, std::size_t position)
            : table_(table), position_(position) {}
        const Contact operator*() const { return table_->contactAt(position_); }
        const Contact operator[](difference_type n) const {
            return table_->contactAt(position_ + static_cast<std::size_t>(n));
        }
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++position_;
            return before;
        }
        const_iterator& operator--() {
            --position_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --position_;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            position_ += static_cast<std::size_t>(n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            position_ -= static_cast<std::size_t>(n);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.position_) -
                   static_cast<difference_type>(b.position_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.position_ == b.position_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.position_ <=> b.position_;
        }

      private:
        const ContactTable* table_ = nullptr;
        std::size_t position_ = 0;
    };
    using iterator = const_iterator;
    using value_type = Contact;
    using size_type = std::size_t;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const ContactTable& table, const std::vector<Contact>& list);
    friend bool operator==(const ContactTable& a, const ContactTable& b);

  private:
    // Where a record's texts lie.
    enum Where : std::uint8_t { InLoaded, InAdded, Apart };

    struct Record {
        std::int32_t id;
        std::uint32_t at;  // joined: offset of the run in its buffer; Apart: index
        std::uint8_t length[CONTACT_TEXTS];  // of the texts, when joined
        Where where : 7;
        // InLoaded: the reader marked the line the run stands in as the one the writer
        // writes for the contact.
        bool lineAsRead : 1;
    };
    static_assert(sizeof(Record) == 12, "a contact costs 12 bytes beside its texts");

    // The bytes of a joined record's run: its texts and the two bars between them.
    static std::size_t runSize(const Record& record) {
        return std::size_t{record.length[0]} + record.length[1] + record.length[2] + 2;
    }

    // The texts of an Apart record, each somewhere in `added_`.
    struct ApartTexts {
        std::uint64_t at[CONTACT_TEXTS];
        std::uint64_t length[CONTACT_TEXTS];
    };

    // Bytes kept readable after the last text in `added_`.
    static constexpr std::size_t ADDED_SLACK = 32;

    // Whether the first name `name` sorts before `previous`, both in the bytes read, whose
    // zeros after the end let 8 bytes be read from anywhere in them: the first 8 bytes are
    // compared as one number, most names differ there or end there.
    static bool loadedNameBefore(const char* name, std::size_t nameLength, const char* previous,
                                 std::size_t previousLength) {
        const std::uint64_t a = nameKey(name, nameLength);
        const std::uint64_t b = nameKey(previous, previousLength);
        return a != b ? a < b
                      : std::string_view{name, nameLength} <
                            std::string_view{previous, previousLength};
    }

    // The first eight bytes of a name as one number that orders as the bytes do, the bytes
    // past its end as zeros; names that agree in it are compared whole. Eight bytes are read
    // from `name`: zeros follow the last text of either buffer.
    static std::uint64_t nameKey(const char* name, std::size_t length) {
        std::uint64_t key = 0;
        std::memcpy(&key, name, sizeof key);
        if constexpr (std::endian::native == std::endian::little) {
            key = __builtin_bswap64(key);  // the first byte weighs most
        }
        if (length < sizeof key) {
            key &= length == 0 ? 0 : ~std::uint64_t{0} << (8 * (sizeof key - length));
        }
        return key;
    }

    // nameKey of a record's first name.
    std::uint64_t firstNameKey(const Record& record) const;
    bool firstNameBefore(const Record& a, std::uint64_t aKey, const Record& b,
                         std::uint64_t bKey) const;
    // sortByFirstName where the records before `start` are in order: the rest are sorted
    // and merged in.
    void sortByFirstNameFrom(std::size_t start);
    struct Keyed;
    void sortPileStretch(Keyed* piled, const std::uint32_t* pileStarts, std::size_t firstPile,
                         std::size_t endPile, const Record* records) const;

    std::string_view text(std::size_t position, int field) const;
    std::string_view firstNameOf(const Record& record) const;
    // Field 0, 1 or 2 of the contact the record describes: first name, last name, mobile.
    std::string_view textOf(const Record& record, int field) const;
    Record recordFor(std::int32_t id, std::string_view firstName, std::string_view lastName,
                     std::string_view mobile);
    std::uint64_t appendAdded(std::string_view bytes);
    void makeRoomForOne() {
        if (records_.size() == records_.capacity()) {
            growRecords();
        }
    }
    void growRecords();

    std::vector<Record, LargeBlockAllocator<Record>> records_;
    std::vector<ApartTexts> apart_;
    LargeBytes loaded_;
    std::string added_;  // ADDED_SLACK zero bytes after what is used
    bool sorted_ = false;
};
static_assert(std::random_access_iterator<ContactTable::const_iterator>);
