// Where rendered frames go: a video file or a directory of PNG images. Frames arrive in order
// as RGBA rows, bottom row first (as OpenGL reads them), on the exporter's encoding thread.
#pragma once

#include <cstdint>
#include <string>

namespace video_export {

class FrameSink {
public:
  virtual ~FrameSink() = default;
  // Takes frame `index` (0, 1, 2...). False with the reason in `error`; the sink is then
  // abandoned by the caller.
  virtual bool write(const uint8_t *rgba, int64_t index, std::string &error) = 0;
  // After the last frame: flushes and puts the result in place. False with the reason.
  virtual bool finish(std::string &error) = 0;
  // Stops and removes whatever this sink wrote; safe after a failure, not after finish().
  virtual void abandon() = 0;
};

} // namespace video_export
