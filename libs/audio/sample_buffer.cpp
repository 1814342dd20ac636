// The decoded samples' memory: an anonymous mapping with huge pages, grown by remapping.
#include "audio/decode.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace audio {
namespace {
// Mappings are sized in whole multiples of this, 2 MiB: reserve grows one, finish trims it, and
// the destructor or a move assignment unmaps it using the length in bytes.
constexpr size_t kHugePage = size_t(2) << 20;
}

SampleBuffer::~SampleBuffer() {
  if (base)
    munmap(base, bytes);
}

SampleBuffer::SampleBuffer(SampleBuffer &&other) noexcept
    : base(std::exchange(other.base, nullptr)), bytes(std::exchange(other.bytes, 0)),
      count(std::exchange(other.count, 0)) {}

SampleBuffer &SampleBuffer::operator=(SampleBuffer &&other) noexcept {
  // Without this check a self-move would unmap its own samples.
  if (this != &other) {
    if (base)
      munmap(base, bytes);
    base = std::exchange(other.base, nullptr);
    bytes = std::exchange(other.bytes, 0);
    count = std::exchange(other.count, 0);
  }
  return *this;
}

bool SampleBuffer::reserve(size_t samples) {
  if (samples > (SIZE_MAX - kHugePage) / sizeof(int16_t))
    return false;
  // Rounds up: 1,500,000 samples take 3,000,000 bytes, so two pages, 4,194,304 bytes. Zero samples
  // on an empty buffer succeed with data() still null.
  size_t wanted = (samples * sizeof(int16_t) + kHugePage - 1) / kHugePage * kHugePage;
  if (wanted <= bytes)
    return true;
  void *grown = base ? mremap(base, bytes, wanted, MREMAP_MAYMOVE)
                     : mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                            -1, 0);
  // The old mapping survives a failed growth, so base and bytes stay as they were.
  if (grown == MAP_FAILED)
    return false;
  madvise(grown, wanted, MADV_HUGEPAGE); // a hint; without it the pages are merely small
  base = static_cast<int16_t *>(grown);
  bytes = wanted;
  return true;
}

void SampleBuffer::finish(size_t samples) {
  count = std::min(samples, capacity());
  // At least one byte, hence one page, since mremap rejects a new length of zero.
  size_t kept = std::max(count * sizeof(int16_t), size_t(1));
  kept = (kept + kHugePage - 1) / kHugePage * kHugePage;
  if (base && kept < bytes) {
    void *shrunk = mremap(base, bytes, kept, 0); // shrinking in place never moves
    if (shrunk != MAP_FAILED)
      bytes = kept;
  }
}

} // namespace audio
