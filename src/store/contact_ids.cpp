#include "store/contact_ids.h"

#include <cstdlib>

#include "store/contact_list.h"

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

// Two contacts with one id would make an edit or a delete act on the wrong one.
std::int32_t drawNewContactId() {
    for (;;) {
        const std::int32_t id = drawProduct();
        if (findContactIndex(id) == -1) {
            return id;
        }
    }
}

std::int32_t drawNewContactId(std::unordered_set<std::int32_t>& used) {
    for (;;) {
        const std::int32_t id = drawProduct();
        if (used.insert(id).second) {
            return id;
        }
    }
}
