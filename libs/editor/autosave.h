// Autosave: while there are unsaved changes, the project is written to a side file
// ("<project>.autosave") once a minute, never to the project file itself, so a damaged
// project that was refused is never overwritten. At the next start the side file is offered
// back when it exists; saving or discarding removes it.
#pragma once

#include <chrono>
#include <string>

#include "editor/model.h"

namespace editor {

std::string autosavePath(const std::string &projectPath);

class Autosave {
public:
  using Clock = std::chrono::steady_clock;

  explicit Autosave(std::string projectPath,
                    Clock::duration interval = std::chrono::minutes(1));

  // Call once per frame. Writes the side file when the model has unsaved changes and the
  // interval has passed since the last autosave (or since the first unsaved change). True
  // when it wrote; a failed write is reported through `error` (and retried next interval).
  bool tick(const Model &model, Clock::time_point now, std::string &error);

  // True when a side file from an earlier run exists.
  bool pending() const;
  // Loads the side file into `doc`; false with the reason (file, line, fault) otherwise.
  bool restore(Document &doc, std::string &error) const;
  // Removes the side file. Call it after every successful save of the project and when the
  // user declines the offered side file; tick() does not know about saves.
  void discard();

  const std::string &path() const { return path_; }

private:
  std::string path_;
  Clock::duration interval_;
  Clock::time_point dirtySince_{};
  bool dirty_ = false;
};

} // namespace editor
