#include "system/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// The size of the large pages a block is laid out for: blocks start on one and fill whole
// ones, so that every page of them can be a large one.
constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;

std::size_t wholePages(std::size_t bytes) {
    return (bytes + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
}

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * LARGE_PAGE) {
        throw std::bad_alloc();
    }
    const std::size_t used = wholePages(bytes);
    // One page more than used, so that an aligned start lies within; the ends are cut off.
    const std::size_t mapped = used + LARGE_PAGE;
    void* const block =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (start + LARGE_PAGE - 1) & ~(std::uintptr_t{LARGE_PAGE} - 1);
    if (aligned > start) {
        ::munmap(block, aligned - start);
    }
    const std::uintptr_t end = start + mapped;
    if (end > aligned + used) {
        ::munmap(reinterpret_cast<void*>(aligned + used), end - (aligned + used));
    }
#if defined(MADV_HUGEPAGE)
    // Advice only: where the system declines, the block works all the same.
    ::madvise(reinterpret_cast<void*>(aligned), used, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void freeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        ::munmap(block, wholePages(bytes));
    }
}
