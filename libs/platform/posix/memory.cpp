// Memory from the system on POSIX (Linux and glibc); see platform/memory.h.
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace platform {

void *mapPages(std::size_t bytes) {
  void *block =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    return nullptr;
  madvise(block, bytes, MADV_HUGEPAGE); // a hint; without it the pages are merely small
  return block;
}

void *growPages(void *block, std::size_t oldBytes, std::size_t newBytes) {
  void *grown = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED)
    return nullptr;
  madvise(grown, newBytes, MADV_HUGEPAGE);
  return grown;
}

bool shrinkPages(void *block, std::size_t oldBytes, std::size_t newBytes) {
  return mremap(block, oldBytes, newBytes, 0) != MAP_FAILED; // shrinking in place never moves
}

void unmapPages(void *block, std::size_t bytes) {
  if (block)
    munmap(block, bytes);
}

std::size_t usableSize(void *block) { return block ? malloc_usable_size(block) : 0; }

void keepFreedMemory(std::size_t ownPagesBytes, std::size_t keepBytes) {
  mallopt(M_MMAP_THRESHOLD, int(ownPagesBytes));
  mallopt(M_TRIM_THRESHOLD, int(keepBytes));
}

} // namespace platform
