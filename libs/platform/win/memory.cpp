// Memory from the system on Windows; see platform/memory.h. Pages are VirtualAlloc's; a
// block grows by a new allocation and a copy, and shrinks by decommitting its end (the
// reservation stays until the block is released).
#include "platform/memory.h"

#include <windows.h>

#include <cstring>
#include <malloc.h>

namespace platform {

void *mapPages(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void *growPages(void *block, std::size_t oldBytes, std::size_t newBytes) {
  void *grown = mapPages(newBytes);
  if (!grown)
    return nullptr;
  std::memcpy(grown, block, oldBytes);
  unmapPages(block, oldBytes);
  return grown;
}

bool shrinkPages(void *block, std::size_t oldBytes, std::size_t newBytes) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  const std::size_t kept = (newBytes + page - 1) / page * page;
  if (kept >= oldBytes)
    return true;
  return VirtualFree(static_cast<char *>(block) + kept, oldBytes - kept, MEM_DECOMMIT) != 0;
}

void unmapPages(void *block, std::size_t) {
  if (block)
    VirtualFree(block, 0, MEM_RELEASE);
}

std::size_t usableSize(void *block) { return block ? _msize(block) : 0; }

// The Windows heap keeps freed memory by itself; nothing to say.
void keepFreedMemory(std::size_t, std::size_t) {}

} // namespace platform
