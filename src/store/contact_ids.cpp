#include "store/contact_ids.h"

#include <cstdlib>

#include "store/contact_list.h"

namespace {

// One draw in the range of the classic C library's rand(): 0 to 32767.
std::int32_t drawSmall() { return std::rand() % 32768; }

}  // namespace

std::int32_t drawNewContactId() {
    // Two contacts with one id would make an edit or a delete act on the wrong one.
    for (;;) {
        const std::int32_t a = drawSmall();
        const std::int32_t b = drawSmall();
        const std::int32_t id = a * b;
        if (findContactIndex(id) == -1) {
            return id;
        }
    }
}
