// Asynchronous read-back of rendered frames through a small ring of pixel buffer objects: a
// frame's copy to memory is started right after it is drawn and collected a few frames later,
// so the CPU never stalls waiting for the GPU to finish the frame just drawn.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

namespace video_export {

class Readback {
public:
  Readback() = default;
  ~Readback() = default; // release() while the context is current
  Readback(const Readback &) = delete;
  Readback &operator=(const Readback &) = delete;

  // A ring of `depth` buffers (at least 1) for RGBA frames of `width` x `height`.
  // False when the buffers cannot be made.
  bool create(int width, int height, int depth);
  void release();

  // Bytes of one frame: width x height x 4, rows packed, bottom row first.
  std::size_t frameBytes() const { return bytes; }

  // True when every buffer holds a started copy: collect() before the next start().
  bool full() const { return inFlight == depth; }
  bool empty() const { return inFlight == 0; }

  // Starts copying the bound read framebuffer into the next free buffer.
  void start();
  // Waits for the oldest started copy and copies its pixels to `destination` (frameBytes()
  // long). False when the buffer cannot be mapped.
  bool collect(uint8_t *destination);

private:
  static constexpr int maxDepth = 8;
  GLuint buffers[maxDepth] = {};
  GLsync fences[maxDepth] = {};
  int depth = 0;
  int next = 0;     // the buffer the next start() uses
  int inFlight = 0; // started and not yet collected
  int width = 0;
  int height = 0;
  std::size_t bytes = 0;
};

} // namespace video_export
