// Memory for the few arrays that grow with the number of contacts: the bytes of the file,
// the contacts' records, the id check's table. A large block comes straight from the
// system, already zero-filled, and asks for large pages where the system has them: a
// million contacts then cost a few dozen page faults where 4 KiB pages would cost some
// fifteen thousand, and nothing is written only to be overwritten.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

// Blocks this large or larger come from allocateLargeBlock; smaller ones from the heap.
inline constexpr std::size_t LARGE_BLOCK_MINIMUM = std::size_t{1} << 20;

// `bytes` of zero-filled memory, aligned for any type; std::bad_alloc when there is none.
void* allocateLargeBlock(std::size_t bytes);
// Gives back a block from allocateLargeBlock, with the size it was asked for.
void freeLargeBlock(void* block, std::size_t bytes) noexcept;

// A standard allocator that takes large arrays from allocateLargeBlock.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}  // NOLINT: rebinding

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        if (count * sizeof(T) >= LARGE_BLOCK_MINIMUM) {
            return static_cast<T*>(allocateLargeBlock(count * sizeof(T)));
        }
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* block, std::size_t count) noexcept {
        if (count * sizeof(T) >= LARGE_BLOCK_MINIMUM) {
            freeLargeBlock(block, count * sizeof(T));
        } else {
            std::allocator<T>().deallocate(block, count);
        }
    }
    // A value made without arguments is left as the memory holds it, as `new T` leaves it:
    // the users of these arrays write what they make room for, and a resize before a pass
    // that writes every place (the filter's, on every key) then writes nothing twice.
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }
};

// `count` values of a type whose zero bytes are a value, never written before they are
// used: a large array's zeros are the system's own, a small one's come from calloc.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t count) : count_(count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        if (bytes() >= LARGE_BLOCK_MINIMUM) {
            data_ = static_cast<T*>(allocateLargeBlock(bytes()));
        } else if (count > 0) {
            data_ = static_cast<T*>(std::calloc(count, sizeof(T)));
            if (data_ == nullptr) {
                throw std::bad_alloc();
            }
        }
    }
    ZeroedArray(ZeroedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    ~ZeroedArray() { release(); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return count_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    std::size_t bytes() const { return count_ * sizeof(T); }
    void release() noexcept {
        if (data_ == nullptr) {
            return;
        }
        if (bytes() >= LARGE_BLOCK_MINIMUM) {
            freeLargeBlock(data_, bytes());
        } else {
            std::free(data_);
        }
        data_ = nullptr;
        count_ = 0;
    }

    T* data_ = nullptr;
    std::size_t count_ = 0;
};

// The bytes of a file as read: a size and, after them, at least TRAILING_ZEROS zero bytes
// that a reader may look at (a scan of 64 bytes at a time never needs a second way for the
// end).
class LargeBytes {
  public:
    static constexpr std::size_t TRAILING_ZEROS = 64;

    LargeBytes() = default;
    // Room for `capacity` bytes; the size is 0.
    explicit LargeBytes(std::size_t capacity) : room_(capacity + TRAILING_ZEROS) {}
    static LargeBytes copyOf(std::string_view text) {
        LargeBytes bytes(text.size());
        if (!text.empty()) {
            std::memcpy(bytes.data(), text.data(), text.size());
        }
        bytes.size_ = text.size();
        return bytes;
    }

    LargeBytes(LargeBytes&&) noexcept = default;
    LargeBytes& operator=(LargeBytes&& other) noexcept {
        room_ = std::move(other.room_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    LargeBytes(const LargeBytes& other) : LargeBytes(copyOf(other.view())) {}
    LargeBytes& operator=(const LargeBytes& other) {
        if (this != &other) {
            *this = copyOf(other.view());
        }
        return *this;
    }
    ~LargeBytes() = default;

    char* data() { return room_.data(); }
    const char* data() const { return room_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const {
        return room_.size() < TRAILING_ZEROS ? 0 : room_.size() - TRAILING_ZEROS;
    }
    std::string_view view() const { return {room_.data(), size_}; }
    // Bytes held, spare room included.
    std::size_t memoryBytes() const { return room_.size(); }

    // The first `size` bytes (at most the capacity) are the ones filled; the ones after
    // them are made zero again.
    void setSize(std::size_t size) {
        if (size < size_) {
            std::memset(room_.data() + size, 0, size_ - size);
        }
        size_ = size;
    }
    // Appends what `readSome(into, room)` reads until it reads nothing, with more room each
    // time the room is used up; false when it fails (gives less than 0). The caller that
    // knows the size to come makes room for one byte more, so that the end shows as a read
    // of nothing without a move. The room grows by half at a time, so that bytes beyond
    // what was expected (a file that grows while it is read) cost few moves.
    template <typename ReadSome>
    bool appendAll(ReadSome readSome) {
        for (;;) {
            if (size_ == capacity()) {
                reserve(capacity() + std::max(capacity() / 2, std::size_t{1} << 16));
            }
            const long long got = readSome(data() + size_, capacity() - size_);
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                return true;
            }
            size_ += static_cast<std::size_t>(got);
        }
    }

    // More room, the bytes kept.
    void reserve(std::size_t capacity) {
        if (capacity <= this->capacity()) {
            return;
        }
        ZeroedArray<char> larger(capacity + TRAILING_ZEROS);
        if (size_ > 0) {
            std::memcpy(larger.data(), room_.data(), size_);
        }
        room_ = std::move(larger);
    }

  private:
    ZeroedArray<char> room_;
    std::size_t size_ = 0;
};
