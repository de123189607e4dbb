#include "store/contact_ids.h"

#include <cstdlib>
#include <utility>

#include "store/contact_list.h"
#include "system/worker_threads.h"

namespace {

// One draw in the range of the classic C library's rand(): 0 to 32767.
std::int32_t drawSmall() {
    return std::rand() % 32768;
}

std::int32_t drawProduct() {
    const std::int32_t a = drawSmall();
    const std::int32_t b = drawSmall();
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

unsigned seedForAnotherThread() {
    // Two draws, so that the seed takes more than the 15 bits of one.
    return static_cast<unsigned>(drawSmall()) << 15 ^ static_cast<unsigned>(drawProduct());
}

void seedThisThread(unsigned seed) {
    std::srand(seed);
}

IdsDrawnAhead::IdsDrawnAhead() = default;

IdsDrawnAhead::~IdsDrawnAhead() = default;

void IdsDrawnAhead::drawMore(std::size_t more) {
    waitForDrawing();
    expected_ += more;
    drawing_ = std::make_unique<TaskThreads>(
        1, [this, count = expected_, seed = seedForAnotherThread()](std::size_t) {
            seedThisThread(seed);
            drawn_ = drawUnusedContactIds(count, std::move(drawn_));
        });
}

std::vector<std::int32_t> IdsDrawnAhead::take(std::size_t count) {
    waitForDrawing();
    return drawUnusedContactIds(count, std::move(drawn_));
}

void IdsDrawnAhead::waitForDrawing() {
    if (drawing_) {
        // Gone before waitFor throws again what the drawing threw, so it is thrown once.
        const std::unique_ptr<TaskThreads> drawing = std::move(drawing_);
        drawing->waitFor(0);
    }
}
