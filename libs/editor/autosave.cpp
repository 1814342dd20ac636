// Autosave to a side file beside the project, written in the background from a copy of the
// document a moment after each edit; the project file itself is only ever written by an
// explicit save. Threads: tick, keepNow, finish and discard run on the model's thread; the
// writer thread only reads its own copy and sets the result before `done_`.
#include "editor/autosave.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "editor/project_file.h"

namespace editor {

namespace {

// Tracks hold their keys in malloc'ed sync records and cannot be copied; this makes a copy
// the writer thread can own. False when memory runs out.
bool copyDocument(const Document &from, Document &to)
{
  to.bpm = from.bpm;
  to.rpb = from.rpb;
  to.soundtrack = from.soundtrack;
  to.bookmarks = from.bookmarks;
  to.given = from.given;
  to.transport = from.transport;
  to.tracks.reserve(from.tracks.size());
  for (const Track &t : from.tracks) {
    to.tracks.emplace_back(t.name());
    to.tracks.back().setMuted(t.muted());
    const sync_track &keys = t.keys();
    if (!to.tracks.back().assign(std::vector<track_key>(keys.keys, keys.keys + keys.key_count)))
      return false;
  }
  return true;
}

} // namespace

std::string autosavePath(const std::string &projectPath)
{
  return projectPath + ".autosave";
}

Autosave::Autosave(std::string projectPath, Clock::duration delay)
    : path_(autosavePath(projectPath)), delay_(delay)
{
}

Autosave::~Autosave()
{
  join();
}

void Autosave::join()
{
  if (!writer_.joinable())
    return;
  writer_.join();
  if (writeOk_) {
    writtenRevision_ = writingRevision_;
    writtenTransport_ = writingTransport_;
    wroteFile_ = true;
  } else {
    unreported_ = writeError_;
  }
  writingRevision_ = kNone;
}

bool Autosave::finish()
{
  join();
  return unreported_.empty();
}

bool Autosave::tick(const Model &model, Clock::time_point now, std::string &error)
{
  if (writer_.joinable() && done_.load(std::memory_order_acquire))
    join();
  if (!unreported_.empty()) {
    error = std::move(unreported_);
    unreported_.clear();
    return false;
  }
  if (writer_.joinable())
    return true; // one write at a time; the next one takes what changed meanwhile
  if (!model.modified()) {
    // Back at the saved state (undone, or saved): the side file holds nothing to keep.
    if (wroteFile_)
      discard();
    return true;
  }
  if (model.revision() == writtenRevision_ || (started_ && now - lastStart_ < delay_))
    return true;
  started_ = true;
  lastStart_ = now;
  auto copy = std::make_shared<Document>();
  if (!copyDocument(model.document(), *copy)) {
    error = path_ + ": out of memory for the autosave's copy";
    return false;
  }
  writingRevision_ = model.revision();
  writingTransport_ = copy->transport;
  done_.store(false, std::memory_order_relaxed);
  writer_ = std::thread([this, copy] {
    std::string why;
    writeOk_ = saveProject(path_, *copy, why);
    writeError_ = why;
    done_.store(true, std::memory_order_release);
  });
  return true;
}

bool Autosave::keepNow(const Model &model, std::string &error)
{
  join();
  unreported_.clear();
  if (!model.modified())
    return true;
  const Document::Transport &now = model.document().transport;
  if (model.revision() == writtenRevision_ && now.playing == writtenTransport_.playing &&
      now.row == writtenTransport_.row && pending())
    return true;
  if (!saveProject(path_, model.document(), error))
    return false;
  writtenRevision_ = model.revision();
  writtenTransport_ = now;
  wroteFile_ = true;
  return true;
}

bool Autosave::keepTransport(const Model &model, const Document::Transport &saved, std::string &error)
{
  const Document::Transport &now = model.document().transport;
  if (model.modified())
    return keepNow(model, error);
  if (now.playing == saved.playing && now.row == saved.row)
    return true;
  join();
  unreported_.clear();
  if (!saveProject(path_, model.document(), error))
    return false;
  writtenRevision_ = model.revision();
  writtenTransport_ = now;
  wroteFile_ = true;
  return true;
}

bool takesOnlyTransport(const Document &kept, const Document &project)
{
  Document copy;
  if (!copyDocument(kept, copy))
    return false;
  copy.transport = project.transport;
  copy.bpm = project.bpm;
  copy.rpb = project.rpb;
  copy.soundtrack = project.soundtrack;
  return projectText(copy) == projectText(project);
}

bool Autosave::pending() const
{
  return projectExists(path_);
}

bool Autosave::restore(Document &doc, std::string &error) const
{
  return loadProject(path_, doc, error);
}

void Autosave::retarget(const std::string &projectPath)
{
  join();
  unreported_.clear();
  path_ = autosavePath(projectPath);
  started_ = false;
  wroteFile_ = false;
  writtenRevision_ = kNone;
}

void Autosave::discard()
{
  join();
  unreported_.clear();
  std::remove(path_.c_str());
  wroteFile_ = false;
  writtenRevision_ = kNone;
}

} // namespace editor
