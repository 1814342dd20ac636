// Autosave: while there are unsaved changes, the project is written to a side file
// ("<project>.autosave") a moment after each edit, never to the project file itself, so a
// damaged project that was refused is never overwritten. The write runs on a thread of its
// own from a copy of the document, so a large project never holds up a frame, and it is
// atomic like a save. At the next start the side file is offered back; saving or discarding
// removes it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "editor/model.h"

namespace editor {

std::string autosavePath(const std::string &projectPath);

// True when `kept` (a side file's document) differs from `project` in nothing but the
// transport (the tempo and soundtrack, which a start keeps as they are, aside): the side file
// then only kept where the players were left, and a start takes it back without asking.
bool takesOnlyTransport(const Document &kept, const Document &project);

class Autosave {
public:
  using Clock = std::chrono::steady_clock;

  // `delay`: the least time between two background writes (edits made meanwhile go out
  // with the next one), so an edit reaches the side file within about that time.
  explicit Autosave(std::string projectPath,
                    Clock::duration delay = std::chrono::seconds(2));
  ~Autosave(); // waits for a write still running
  Autosave(const Autosave &) = delete;
  Autosave &operator=(const Autosave &) = delete;

  // Call once per frame. Starts a background write when the model holds changes the side
  // file does not have and `delay` has passed since the last write began; once the model
  // is back at its saved state, removes the side file this run wrote. False when a write
  // that finished since the last call failed: `error` says why (it is tried again after
  // `delay`).
  bool tick(const Model &model, Clock::time_point now, std::string &error);

  // Writes the unsaved changes now and waits (quitting, a signal). True when the side file
  // holds them (with the document's transport) or there is nothing unsaved; false with the
  // reason otherwise.
  bool keepNow(const Model &model, std::string &error);

  // Quitting with nothing unsaved while the transport is not the one the project file keeps
  // (`saved`): the side file keeps the document with the transport now, so the next start
  // gives the players the transport they were left with (see takesOnlyTransport). True when
  // written or when there is nothing to keep.
  bool keepTransport(const Model &model, const Document::Transport &saved, std::string &error);

  // Waits for a background write still running; its result is then reported by the next
  // tick(). True when the side file holds the model's revision it last started.
  bool finish();

  // True when a side file exists (from an earlier run, or this run's).
  bool pending() const;
  // Loads the side file into `doc`; false with the reason (file, line, fault) otherwise.
  bool restore(Document &doc, std::string &error) const;
  // Removes the side file (after waiting for a write still running). Call it after every
  // successful save of the project and when the user declines the offered side file.
  void discard();

  // From now on the side file of another project (File > Open, New, Save as): a write still
  // running finishes first; the old side file is left as it is.
  void retarget(const std::string &projectPath);

  const std::string &path() const { return path_; }

private:
  void join();

  std::string path_;
  Clock::duration delay_;
  Clock::time_point lastStart_{};
  bool started_ = false;         // a write was ever started (lastStart_ is meaningful)
  bool wroteFile_ = false;       // this run wrote the side file
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t writtenRevision_ = kNone; // the model revision the side file holds
  uint64_t writingRevision_ = kNone;
  Document::Transport writtenTransport_, writingTransport_; // of the side file, of the write
  std::thread writer_;
  std::atomic<bool> done_{false};
  bool writeOk_ = false;         // set by the writer before done_
  std::string writeError_;       // set by the writer before done_
  std::string unreported_;       // a failure not yet given to tick()
};

} // namespace editor
