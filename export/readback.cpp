// The read-back ring; see readback.h.
#include "readback.h"

#include <algorithm>
#include <cstring>

namespace video_export {

// Copies leave the ring in the order they entered: start() queues a GPU copy with a fence at
// `next`, and collect() waits for the oldest and maps it. `next` and `inFlight` locate both ends,
// and neither method checks them, so the caller must not start() when full or collect() when
// empty.
bool Readback::create(int frameWidth, int frameHeight, int ringDepth) {
  // Must come before `depth` changes, since release() frees by the old count.
  release();
  depth = std::max(1, std::min(ringDepth, maxDepth));
  width = frameWidth;
  height = frameHeight;
  bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  glGenBuffers(depth, buffers);
  for (int i = 0; i < depth; ++i) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[i]);
    // STREAM_READ: written by the GPU once, read by us once.
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    release();
    return false;
  }
  return true;
}

void Readback::release() {
  for (int i = 0; i < depth; ++i) {
    if (fences[i] != nullptr)
      glDeleteSync(fences[i]);
    fences[i] = nullptr;
  }
  if (depth > 0)
    glDeleteBuffers(depth, buffers);
  std::fill(buffers, buffers + maxDepth, 0u);
  depth = next = inFlight = 0;
}

void Readback::start() {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[next]);
  // With a pack buffer bound, the null pointer is offset 0 into it, so the pixels go there.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Placed after the read, the fence signals only once that copy is complete.
  fences[next] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  next = (next + 1) % depth;
  ++inFlight;
}

bool Readback::collect(uint8_t *destination) {
  // Adding `depth` keeps the remainder from going negative: depth 3, next 1, inFlight 2 gives
  // buffer 2.
  const int oldest = (next - inFlight + depth) % depth;
  // The slot is given up even if mapping fails below.
  --inFlight;
  if (fences[oldest] != nullptr) {
    // Flush on the first wait so the copy is not left queued; a second is not needed.
    glClientWaitSync(fences[oldest], GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(fences[oldest]);
    fences[oldest] = nullptr;
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[oldest]);
  const void *pixels =
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
  const bool mapped = pixels != nullptr;
  if (mapped)
    std::memcpy(destination, pixels, bytes);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return mapped;
}

} // namespace video_export
