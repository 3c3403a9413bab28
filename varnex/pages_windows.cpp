/*
 * Backs the window buffers with memory from VirtualAlloc.
 */
#include "pages.h"

#include <windows.h>

void* AllocatePages(size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* block, size_t) {
    // MEM_RELEASE requires size 0 and frees the whole reservation.
    if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}
