// The hand-over of read-back frames from the drawing thread to the encoding thread: a fixed
// pool of frame buffers going round, so memory stays flat and the drawing side waits when the
// encoder falls behind (and the other way round) instead of piling frames up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace video_export {

class FrameQueue {
public:
  struct Frame {
    std::vector<uint8_t> pixels;
    int64_t index = 0;
  };

  // `buffers` frames of `bytes` each.
  FrameQueue(std::size_t buffers, std::size_t bytes);

  // Drawing side: a free frame to fill, waiting for one; null once the queue is cancelled.
  Frame *takeFree();
  // Drawing side: hands a filled frame to the encoder.
  void push(Frame *frame);
  // Drawing side: no more frames will come.
  void close();

  // Encoding side: the next filled frame, waiting for one; null once closed and empty, or
  // cancelled.
  Frame *takeFilled();
  // Encoding side: gives a frame back to the pool.
  void giveBack(Frame *frame);

  // Either side: stop now; every wait returns null.
  void cancel();

private:
  std::vector<Frame> frames;
  std::vector<Frame *> free;
  std::deque<Frame *> filled;
  bool closed = false;
  bool cancelled = false;
  std::mutex lock;
  std::condition_variable changed;
};

} // namespace video_export
