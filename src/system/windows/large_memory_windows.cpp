#include "system/large_memory.h"

#include <windows.h>

void* allocateLargeBlock(std::size_t bytes) {
    // Committed pages of VirtualAlloc read as zero until written.
    void* const block =
        ::VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void freeLargeBlock(void* block, std::size_t /*bytes*/) noexcept {
    if (block != nullptr) {
        ::VirtualFree(block, 0, MEM_RELEASE);
    }
}
