#include "store/contact_ids.h"

#include <cstdlib>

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
