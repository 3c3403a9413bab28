#include "pages.h"

#include <cstdlib>
#include <sys/mman.h>

// A sanitizer checks the bounds of its allocator's blocks, not those of
// mapped pages: its builds take the blocks from the allocator.
#if defined(__SANITIZE_ADDRESS__)
#define VARNEX_CHECKED_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEX_CHECKED_BLOCKS 1
#endif
#endif

void* AllocatePages(size_t size) {
#if VARNEX_CHECKED_BLOCKS
    return std::malloc(size);
#else
    void* const block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
#endif
}

void FreePages(void* block, size_t size) {
    if (block == nullptr) return;
#if VARNEX_CHECKED_BLOCKS
    (void)size;
    std::free(block);
#else
    munmap(block, size);
#endif
}
