// The document's tracks (a sync_track record owned per track) and the tempo arithmetic and
// grouping that every view of the document shares.
#include "editor/document.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace editor {

namespace {
// Atomic, so tracks constructed on different threads still get distinct ids.
std::atomic<int> nextTrackId{1};
}

Track::Track(const std::string &name) : name_(name), id_(nextTrackId++)
{
  // The sync library's writer and reader take the name from the record itself.
  track_.name = strdup(name_.c_str());
}

Track::~Track()
{
  free(track_.name);
  free(track_.keys);
}

// The id travels with the track, so it survives the vector moving its elements. The source's
// record is zeroed because both destructors would otherwise free the same name and keys.
Track::Track(Track &&other) noexcept
    : name_(std::move(other.name_)), id_(other.id_), muted_(other.muted_), track_(other.track_)
{
  other.track_ = sync_track{};
}

Track &Track::operator=(Track &&other) noexcept
{
  // Without this test a self-move would free the storage and then keep pointers to it.
  if (this != &other) {
    free(track_.name);
    free(track_.keys);
    name_ = std::move(other.name_);
    id_ = other.id_;
    muted_ = other.muted_;
    track_ = other.track_;
    other.track_ = sync_track{};
  }
  return *this;
}

// Copies first, so when memory runs out both the record's name and name_ keep the old text.
bool Track::rename(const std::string &name)
{
  char *copy = strdup(name.c_str());
  if (!copy)
    return false;
  free(track_.name);
  track_.name = copy;
  name_ = name;
  return true;
}

const track_key *Track::find(int row) const
{
  int i = sync_find_key(&track_, row);
  return i >= 0 ? &track_.keys[i] : nullptr;
}

// A missing row comes back as the complement of its insertion index. With keys at rows 0, 8 and
// 16, row 10 gives ~2, which is -3, and ~ turns it back into 2.
int Track::lowerBound(int row) const
{
  int i = sync_find_key(&track_, row);
  return i >= 0 ? i : ~i;
}

bool Track::set(const track_key &key)
{
  return sync_set_key(&track_, &key) == 0;
}

bool Track::erase(int row)
{
  return sync_del_key(&track_, row) == 0;
}

// Uses malloc because the destructor releases keys with free. The old array goes only once the new
// one exists; an empty list leaves a null array and a count of 0.
bool Track::assign(const std::vector<track_key> &keys)
{
  track_key *storage = nullptr;
  if (!keys.empty()) {
    storage = static_cast<track_key *>(malloc(sizeof(track_key) * keys.size()));
    if (!storage)
      return false;
    memcpy(storage, keys.data(), sizeof(track_key) * keys.size());
  }
  free(track_.keys);
  track_.keys = storage;
  track_.key_count = static_cast<int>(keys.size());
  return true;
}

void Document::reindexTracks() const
{
  index_.clear();
  indexed_ = 0;
  for (; indexed_ < tracks.size(); ++indexed_)
    index_.emplace(tracks[indexed_].name(), static_cast<int>(indexed_));
}

// Const, yet it updates the mutable index, so two threads must not call it on one document at the
// same time. If names repeat, emplace keeps the first, lowest index.
int Document::findTrack(const std::string &name) const
{
  if (indexed_ > tracks.size())
    reindexTracks(); // tracks were removed
  for (; indexed_ < tracks.size(); ++indexed_)
    index_.emplace(tracks[indexed_].name(), static_cast<int>(indexed_));
  auto it = index_.find(name);
  if (it == index_.end())
    return -1;
  if (tracks[static_cast<size_t>(it->second)].name() != name) {
    reindexTracks(); // a track was renamed or moved without telling the index
    it = index_.find(name);
    if (it == index_.end())
      return -1;
  }
  return it->second;
}

int Document::trackIndex(const std::string &name)
{
  int i = findTrack(name);
  if (i >= 0)
    return i;
  // The index is not touched here; the next findTrack picks up the appended entry.
  tracks.emplace_back(name);
  return static_cast<int>(tracks.size() - 1);
}

// At 120 BPM and 4 rows per beat, row 8 is 8 * 60 / 480 = 1 second; secondsRow inverts this.
double Document::rowSeconds(double row) const
{
  return row * 60.0 / (bpm * rpb);
}

double Document::secondsRow(double seconds) const
{
  return seconds * bpm * rpb / 60.0;
}

std::string groupOf(const std::string &trackName)
{
  // Splits at the last dot: "a.b.x" belongs to "a.b". A name such as ".x" has nothing before its
  // dot and counts as ungrouped.
  size_t dot = trackName.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : trackName.substr(0, dot);
}

std::vector<Group> groupTracks(const Document &doc)
{
  std::vector<Group> groups;
  // Maps a group's name to its place in `groups`. Tracks "cam.x", "fade", "cam.y" give "cam" with
  // 0 and 2, then an unnamed group with 1.
  std::map<std::string, size_t> placed;
  for (size_t i = 0; i < doc.tracks.size(); ++i) {
    std::string g = groupOf(doc.tracks[i].name());
    if (g.empty()) {
      groups.push_back({"", {static_cast<int>(i)}});
      continue;
    }
    auto it = placed.find(g);
    if (it == placed.end()) {
      placed.emplace(g, groups.size());
      groups.push_back({g, {static_cast<int>(i)}});
    } else {
      groups[it->second].tracks.push_back(static_cast<int>(i));
    }
  }
  return groups;
}

} // namespace editor
