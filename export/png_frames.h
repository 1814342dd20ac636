// A directory of PNG images, one per frame: frame_000000.png, frame_000001.png...
#pragma once

#include "frame_sink.h"

#include <vector>

namespace video_export {

class PngFrames : public FrameSink {
public:
  // Makes `directory` if it is missing (its parent must exist) and checks that it is writable,
  // then removes the temporaries a killed export left there under the names of the `frames`
  // frames about to be written ("frame_000042.png.part"); other files stay. False with the
  // reason.
  bool open(const std::string &directory, int width, int height, int64_t frames,
            std::string &error);

  bool write(const uint8_t *rgba, int64_t index, std::string &error) override;
  bool finish(std::string &error) override;
  void abandon() override;

  // The file name of frame `index`, within the directory.
  static std::string name(int64_t index);

private:
  std::string directory;
  int width = 0;
  int height = 0;
  std::vector<std::string> written;
  std::vector<unsigned char> rgb;
};

} // namespace video_export
