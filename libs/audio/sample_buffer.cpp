// The decoded samples' memory: pages of the system's own (huge pages where there are any),
// grown without a copy where the system can (platform/memory.h).
#include "audio/decode.h"

#include "platform/memory.h"

#include <algorithm>
#include <utility>

namespace audio {
namespace {
// Keeps one page mapping per buffer, its size held at whole multiples of kHugePage. Calls to
// reserve grow the mapping, then finish records the sample count and gives back the unused tail.
// Moving empties the source, so a mapping has one owner to unmap it.
constexpr size_t kHugePage = size_t(2) << 20;
}

SampleBuffer::~SampleBuffer() {
  platform::unmapPages(base, bytes);
}

SampleBuffer::SampleBuffer(SampleBuffer &&other) noexcept
    : base(std::exchange(other.base, nullptr)), bytes(std::exchange(other.bytes, 0)),
      count(std::exchange(other.count, 0)) {}

SampleBuffer &SampleBuffer::operator=(SampleBuffer &&other) noexcept {
  if (this != &other) {
    platform::unmapPages(base, bytes);
    base = std::exchange(other.base, nullptr);
    bytes = std::exchange(other.bytes, 0);
    count = std::exchange(other.count, 0);
  }
  return *this;
}

bool SampleBuffer::reserve(size_t samples) {
  // Keeps the byte count and the rounding below from wrapping around.
  if (samples > (SIZE_MAX - kHugePage) / sizeof(int16_t))
    return false;
  // Rounds up: 1,500,000 samples take 3,000,000 bytes, so 4,194,304 are asked for.
  size_t wanted = (samples * sizeof(int16_t) + kHugePage - 1) / kHugePage * kHugePage;
  if (wanted <= bytes)
    return true;
  void *grown = base ? platform::growPages(base, bytes, wanted) : platform::mapPages(wanted);
  if (!grown)
    return false;
  // Reached only on success, so a failed request leaves base and bytes as they were.
  base = static_cast<int16_t *>(grown);
  bytes = wanted;
  return true;
}

void SampleBuffer::finish(size_t samples) {
  count = std::min(samples, capacity());
  // At least one byte, so zero samples still keep one kHugePage instead of a size of 0.
  size_t kept = std::max(count * sizeof(int16_t), size_t(1));
  kept = (kept + kHugePage - 1) / kHugePage * kHugePage;
  if (base && kept < bytes) {
    if (platform::shrinkPages(base, bytes, kept))
      bytes = kept;
  }
}

} // namespace audio
