// Memory straight from the system, where the C++ allocator is not what the program needs:
// large blocks of whole pages that grow without a copy where the system can move pages
// (the decoded soundtrack), the usable size of a malloc'd block (the sync tracks' key arrays
// grow into their slack), and the C library's habit of handing freed memory back at once
// (a software OpenGL frees and refaults frame-sized buffers every frame). POSIX (glibc) in
// posix/memory.cpp, Windows in win/memory.cpp.
#pragma once

#include <cstddef>

namespace platform {

// `bytes` of zeroed pages, asked for as huge pages where there are any; null on failure.
void *mapPages(std::size_t bytes);
// The block of `oldBytes` grown to `newBytes`, moved if need be (its contents kept); null,
// and the old block kept, on failure.
void *growPages(void *block, std::size_t oldBytes, std::size_t newBytes);
// Gives back the end of the block past `newBytes`, in place; false when it cannot.
bool shrinkPages(void *block, std::size_t oldBytes, std::size_t newBytes);
void unmapPages(void *block, std::size_t bytes);

// The bytes a block from malloc can hold, at least as many as were asked for.
std::size_t usableSize(void *block);

// Freed memory up to `keepBytes` stays with the process, and blocks below `ownPagesBytes`
// come from the heap rather than pages of their own, where the C library lets one say so.
void keepFreedMemory(std::size_t ownPagesBytes, std::size_t keepBytes);

} // namespace platform
