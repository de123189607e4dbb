#include "store/contact_ids.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "store/contact_list.h"
#include "store/unique_ids.h"
#include "system/random_bytes.h"
#include "system/worker_threads.h"

namespace {

// The random bytes of one thread, read from the system a batch at a time: 4 KiB give 1024
// ids, so that a million contacts imported at once ask the system some two thousand times,
// and one contact added asks once.
class RandomBatch {
  public:
    // 15 random bits: 0 to 32767, the range of the classic C library's rand().
    std::int32_t nextSmall() {
        if (used_ + 2 > BYTES) {
            refill();
        }
        const unsigned low = bytes_[used_];
        const unsigned high = bytes_[used_ + 1];
        used_ += 2;
        return static_cast<std::int32_t>((high << 8 | low) & 0x7FFF);
    }

  private:
    static constexpr std::size_t BYTES = 4096;

    void refill() {
        if (!fillRandomBytes(bytes_, BYTES)) {
            fillFromTheClocks();
        }
        used_ = 0;
    }

    // Without the system's source ids must still be drawn: the clocks in nanoseconds and
    // where this thread's batch lies, spread by SplitMix64, which at least differ from one
    // run, and one thread, to the next.
    void fillFromTheClocks() {
        constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;
        const auto steady =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto wall =
            static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        std::uint64_t state = steady ^ wall * GOLDEN ^ reinterpret_cast<std::uintptr_t>(this) ^
                              ++refillsFromTheClocks_;
        for (std::size_t at = 0; at < BYTES; at += sizeof state) {
            state += GOLDEN;
            std::uint64_t mixed = state;
            mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
            mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
            mixed ^= mixed >> 31;
            std::memcpy(bytes_ + at, &mixed, sizeof mixed);
        }
    }

    unsigned char bytes_[BYTES];
    std::size_t used_ = BYTES;
    std::uint64_t refillsFromTheClocks_ = 0;
};

thread_local RandomBatch randomBatch;

std::int32_t drawProduct() {
    const std::int32_t a = randomBatch.nextSmall();
    const std::int32_t b = randomBatch.nextSmall();
    return a * b;
}

}  // namespace

std::int32_t drawNewContactId(const std::function<bool(std::int32_t)>& taken) {
    for (;;) {
        const std::int32_t id = drawProduct();
        if (!taken(id)) {
            return id;
        }
    }
}

IdsDrawnAhead::IdsDrawnAhead() = default;

IdsDrawnAhead::~IdsDrawnAhead() = default;

void IdsDrawnAhead::drawMore(std::size_t more) {
    waitForDrawing();
    expected_ += more;
    drawing_ = std::make_unique<TaskThreads>(1, [this, count = expected_](std::size_t) {
        drawn_ = drawUnusedContactIds(count, std::move(drawn_));
    });
}

std::vector<std::int32_t> IdsDrawnAhead::take(std::size_t count) {
    waitForDrawing();
    return drawUnusedContactIds(count, std::move(drawn_));
}

std::vector<std::int32_t> IdsDrawnAhead::takeFor(std::vector<std::int32_t> brought) {
    std::vector<std::int32_t> ids;
    ids.reserve(brought.size());
    for (const std::int32_t id : brought) {
        if (id != NO_ID_BROUGHT) {
            ids.push_back(id);
        }
    }
    if (ids.empty()) {
        return take(brought.size());
    }
    // The brought ids first, so that one keeps its id unless the book or one before it has
    // it; then the drawn ones, of which those a kept id has are drawn again.
    const std::size_t broughtCount = ids.size();
    const std::vector<std::int32_t> drawn = take(brought.size() - broughtCount);
    ids.insert(ids.end(), drawn.begin(), drawn.end());
    makeIdsUnused(contacts, ids, drawNewContactId);
    std::size_t nextBrought = 0;
    std::size_t nextDrawn = broughtCount;
    for (std::int32_t& id : brought) {
        id = id != NO_ID_BROUGHT ? ids[nextBrought++] : ids[nextDrawn++];
    }
    return brought;
}

void IdsDrawnAhead::waitForDrawing() {
    if (drawing_) {
        // Gone before waitFor throws again what the drawing threw, so it is thrown once.
        const std::unique_ptr<TaskThreads> drawing = std::move(drawing_);
        drawing->waitFor(0);
    }
}
