// Memory for the window buffers, straight from the system: a block takes
// its size in address space, rounded up to whole pages, and nothing more,
// and it goes back to the system when it is freed. A general allocator
// keeps freed blocks and pads its heap by its own rules, so that a run of
// many windows could need more room than a run of one. One implementation
// per platform: pages_posix.cpp and pages_windows.cpp.
#pragma once

#include <cstddef>

// A block of at least `size` bytes, aligned to a page; null when the
// system has no room for it. Pages never touched cost no memory.
void* AllocatePages(size_t size);

// Frees a block that AllocatePages returned for the same `size`; null is
// ignored.
void FreePages(void* block, size_t size);
