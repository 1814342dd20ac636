// Autosave to a side file beside the project, on a timer that starts with the first unsaved
// change; the project file itself is only ever written by an explicit save.
#include "editor/autosave.h"

#include <cstdio>
#include <utility>

#include "editor/project_file.h"

namespace editor {

std::string autosavePath(const std::string &projectPath)
{
  return projectPath + ".autosave";
}

Autosave::Autosave(std::string projectPath, Clock::duration interval)
    : path_(autosavePath(projectPath)), interval_(interval)
{
}

bool Autosave::tick(const Model &model, Clock::time_point now, std::string &error)
{
  if (!model.modified()) {
    dirty_ = false;
    return false;
  }
  if (!dirty_) {
    dirty_ = true;
    dirtySince_ = now;
    return false;
  }
  if (now - dirtySince_ < interval_)
    return false;
  dirtySince_ = now; // a failed write is tried again after the next interval, not every frame
  return saveProject(path_, model.document(), error);
}

bool Autosave::pending() const
{
  return projectExists(path_);
}

bool Autosave::restore(Document &doc, std::string &error) const
{
  return loadProject(path_, doc, error);
}

void Autosave::discard()
{
  std::remove(path_.c_str());
  dirty_ = false;
}

} // namespace editor
