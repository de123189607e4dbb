#include "system/piece_writer.h"

#include <algorithm>

namespace {

constexpr std::size_t SLOW_COPY_DISTANCE = 64;

}  // namespace

bool copiedSlowly(std::uint64_t offset, const char* source) {
    const std::size_t distance =
        static_cast<std::size_t>(offset - reinterpret_cast<std::uintptr_t>(source)) %
        PieceWriter::PAGE;
    return distance > 0 && distance < SLOW_COPY_DISTANCE;
}

PieceWriter::PieceWriter(const ByteSink& sink) : sink_(sink) {
    makeRoom(PIECE_SIZE + SPARE);
}

void PieceWriter::makeRoomFor(std::size_t size) {
    sendPieces();
    if (used_ + size > capacity_) {
        makeRoom(used_ + size);
    }
}

bool PieceWriter::appendOther(std::string_view bytes) {
    if (bytes.size() >= SENT_AS_IT_STANDS) {
        sendAll();
        if (!copiedSlowly(sent_, bytes.data())) {
            send(bytes);
            place();
            return !refused_;
        }
    }
    // Piece by piece: the buffer never grows for bytes that are copied in.
    while (!bytes.empty() && !refused_) {
        char* const at = room(0);
        const std::size_t taken = std::min(bytes.size(), capacity_ - used_);
        std::memcpy(at, bytes.data(), taken);
        used_ += taken;
        bytes.remove_prefix(taken);
    }
    return !refused_;
}

bool PieceWriter::finish() {
    sendAll();
    return !refused_;
}

void PieceWriter::send(std::string_view bytes) {
    refused_ = refused_ || !sink_(bytes);
    sent_ += bytes.size();
}

// The whole pieces gathered; the bytes after them move to the start, which stays where it
// is within its page, a piece being whole pages.
void PieceWriter::sendPieces() {
    std::size_t sent = 0;
    while (used_ - sent >= PIECE_SIZE && !refused_) {
        send({start_ + sent, PIECE_SIZE});
        sent += PIECE_SIZE;
    }
    if (refused_) {
        used_ = 0;
        return;
    }
    std::memmove(start_, start_ + sent, used_ - sent);
    used_ -= sent;
}

// Everything gathered, the last piece cut short: the next one starts wherever its first
// byte's place in the output lies within a page.
void PieceWriter::sendAll() {
    sendPieces();
    if (used_ > 0) {
        send({start_, used_});
        used_ = 0;
    }
    place();
}

// Two pages more than the room: one for the start's alignment, one for its place within
// a page.
void PieceWriter::makeRoom(std::size_t capacity) {
    std::vector<char> larger(capacity + 2 * PAGE);
    const auto address = reinterpret_cast<std::uintptr_t>(larger.data());
    char* const start = larger.data() + (PAGE - address % PAGE) % PAGE + sent_ % PAGE;
    if (used_ > 0) {
        std::memcpy(start, start_, used_);
    }
    buffer_.swap(larger);
    start_ = start;
    capacity_ = capacity;
}

void PieceWriter::place() {
    const auto address = reinterpret_cast<std::uintptr_t>(buffer_.data());
    start_ = buffer_.data() + (PAGE - address % PAGE) % PAGE + sent_ % PAGE;
}
