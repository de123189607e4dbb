// Bytes on their way to a sink (a file being written, an export's output), gathered in one
// buffer and handed on in pieces of PIECE_SIZE bytes, so that output of any size needs no
// more memory than the buffer, and the same buffer, used again and again, stays in the cache.
//
// The kernel copies written bytes into the file's pages of 4 KiB; when the source lies a few
// bytes behind its place in the page (0 < offset in the output - address < 64, counted
// within a page), each store of that copy waits on the load before it and the copy takes
// twice as long. So every piece lies at the same place within a page as its first byte in
// the output, and a long run sent as it stands is sent so only where its copy is not a slow
// one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "system/byte_sink.h"

// Whether the kernel's copy of bytes at `source` to `offset` in a file is a slow one.
bool copiedSlowly(std::uint64_t offset, const char* source);

class PieceWriter {
  public:
    static constexpr std::size_t PAGE = 4096;
    static constexpr std::size_t PIECE_SIZE = std::size_t{256} << 10;
    // A run of bytes from elsewhere at least this long is sent as it stands, not copied in.
    static constexpr std::size_t SENT_AS_IT_STANDS = std::size_t{1} << 16;

    explicit PieceWriter(const ByteSink& sink);
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // Where the next bytes go, with room for `size` of them; the pieces filled go to the
    // sink first. The room grows for a `size` larger than a piece (a contact of long texts).
    // Nothing counts as written until wrote() says how far it reaches.
    char* room(std::size_t size) {
        if (used_ >= PIECE_SIZE || used_ + size > capacity_) {
            makeRoomFor(size);
        }
        return start_ + used_;
    }
    void wrote(const char* end) { used_ = static_cast<std::size_t>(end - start_); }

    // Bytes from elsewhere: copied in when few; a long run is sent as it stands, after
    // what was gathered before it, unless its copy would be a slow one. Gives !refused().
    bool append(std::string_view bytes) {
        if (bytes.size() < SENT_AS_IT_STANDS && used_ < PIECE_SIZE &&
            used_ + bytes.size() <= capacity_) {
            std::memcpy(start_ + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return !refused_;
        }
        return appendOther(bytes);
    }

    // Whether the sink refused a piece. It is asked nothing more then, and what follows is
    // dropped.
    bool refused() const { return refused_; }

    // Sends what is left; false when the sink refused any of it.
    bool finish();

  private:
    // Room past a piece for the rest of what filled it.
    static constexpr std::size_t SPARE = 16 * PAGE;

    void makeRoomFor(std::size_t size);
    bool appendOther(std::string_view bytes);
    void send(std::string_view bytes);
    void sendPieces();
    void sendAll();
    void makeRoom(std::size_t capacity);
    void place();

    const ByteSink& sink_;
    std::vector<char> buffer_;
    char* start_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::uint64_t sent_ = 0;  // bytes handed to the sink so far
    bool refused_ = false;
};
