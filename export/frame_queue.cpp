// The frame hand-over; see frame_queue.h.
#include "frame_queue.h"

namespace video_export {

FrameQueue::FrameQueue(std::size_t buffers, std::size_t bytes) : frames(buffers) {
  // `frames` is never resized after this loop, so the pointers handed round stay valid for as long
  // as the queue lives.
  for (Frame &frame : frames) {
    frame.pixels.resize(bytes);
    free.push_back(&frame);
  }
}

FrameQueue::Frame *FrameQueue::takeFree() {
  std::unique_lock<std::mutex> hold(lock);
  changed.wait(hold, [this] { return cancelled || !free.empty(); });
  if (cancelled)
    return nullptr;
  Frame *frame = free.back();
  free.pop_back();
  return frame;
}

void FrameQueue::push(Frame *frame) {
  {
    std::lock_guard<std::mutex> hold(lock);
    filled.push_back(frame);
  }
  // Both sides wait on this one condition variable with different predicates, so waking a single
  // thread could wake one that cannot proceed.
  changed.notify_all();
}

void FrameQueue::close() {
  {
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
  }
  changed.notify_all();
}

FrameQueue::Frame *FrameQueue::takeFilled() {
  std::unique_lock<std::mutex> hold(lock);
  // Closing lets the frames already queued drain first: null comes only once `filled` is empty.
  // Cancelling returns null at once, even with frames still waiting.
  changed.wait(hold, [this] { return cancelled || closed || !filled.empty(); });
  if (cancelled || filled.empty())
    return nullptr;
  Frame *frame = filled.front();
  filled.pop_front();
  return frame;
}

void FrameQueue::giveBack(Frame *frame) {
  {
    std::lock_guard<std::mutex> hold(lock);
    free.push_back(frame);
  }
  changed.notify_all();
}

void FrameQueue::cancel() {
  {
    std::lock_guard<std::mutex> hold(lock);
    cancelled = true;
  }
  changed.notify_all();
}

} // namespace video_export
