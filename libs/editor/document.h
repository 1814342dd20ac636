// The editor's document: the project's tempo, soundtrack, tracks (their keys held in the sync
// library's own track records, so the editor evaluates exactly as the player does) and
// bookmarks. Plain data; every change made while editing goes through Model (model.h).
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "sync/track.h"

namespace editor {

// One named track. Owns a sync_track record (name and key storage), so sync_get_val and the
// track-file writer of the sync library work on it directly. Move-only.
class Track {
public:
  explicit Track(const std::string &name);
  ~Track();
  Track(Track &&other) noexcept;
  Track &operator=(Track &&other) noexcept;
  Track(const Track &) = delete;
  Track &operator=(const Track &) = delete;

  const std::string &name() const { return name_; }
  // Never reused while the program runs: the undo history names tracks by it, so an edit
  // still finds its track after others were added, removed or renamed.
  int id() const { return id_; }
  // A muted track keeps its keys; the players see it without keys until it is unmuted.
  bool muted() const { return muted_; }
  void setMuted(bool muted) { muted_ = muted; }
  // Renames the track (the caller checks the name and calls Document::reindexTracks).
  bool rename(const std::string &name);
  const sync_track &keys() const { return track_; } // rows strictly ascending
  int keyCount() const { return track_.key_count; }
  const track_key &key(int index) const { return track_.keys[index]; }

  // The key at exactly this row, or null.
  const track_key *find(int row) const;
  // Index of the first key at or after row (keyCount() when none): drawing starts there.
  int lowerBound(int row) const;
  // The track's value at a fractional row, evaluated by the sync library.
  double value(double row) const { return sync_get_val(&track_, row); }

  // Raw changes; the model calls these and records them for undo. False when memory runs out
  // (the track is then unchanged).
  bool set(const track_key &key);
  bool erase(int row);
  // Replaces all keys at once (rows must ascend strictly): used by loading and by edits that
  // touch many keys, which would otherwise move the array once per key.
  bool assign(const std::vector<track_key> &keys);

private:
  std::string name_;
  int id_;
  bool muted_ = false;
  sync_track track_{};
};

struct Document {
  double bpm = 120.0;
  int rpb = 4;                  // rows per beat
  std::string soundtrack;       // as written in the project file, relative to it; may be empty
  std::vector<Track> tracks;    // in the order of first request (or of the project file)
  std::set<int> bookmarks;      // rows
  // Which of bpm, rpb and soundtrack the project file named; the others hold defaults,
  // which a demo's configuration may fill in. A saved project names all three.
  struct Given {
    bool bpm = false, rpb = false, soundtrack = false;
  } given;
  // The transport when the project (or its autosave) was last written, given back to the
  // players by the next start: playing, or paused at `row`. Not part of any edit.
  struct Transport {
    bool playing = true;
    int row = 0;
  } transport;

  // Index of the track of that name, or -1. Constant time whatever the number of tracks: a
  // name index is kept beside `tracks` and catches up with tracks appended to it directly.
  int findTrack(const std::string &name) const;
  // Index of the track of that name, appended (empty) when there is none yet.
  int trackIndex(const std::string &name);
  // Code that renames, removes or reorders entries of `tracks` calls this afterwards.
  void reindexTracks() const;
  // Seconds from the start to this row at the document's BPM and RPB.
  double rowSeconds(double row) const;
  // The row at this time (fractional).
  double secondsRow(double seconds) const;

private:
  mutable std::unordered_map<std::string, int> index_; // name -> index into tracks
  mutable size_t indexed_ = 0;                         // tracks[0, indexed_) are in index_
};

// The group a track belongs to: the part of its name before the last '.', so "cam.x",
// "cam.y" and "cam.z" form the group "cam". "" for a name without a '.' (no group).
std::string groupOf(const std::string &trackName);

// A group header and its tracks in display order.
struct Group {
  std::string name;          // "" for a track of its own (no header drawn)
  std::vector<int> tracks;   // indices into Document::tracks
};

// The display order: tracks of one group sit together at the place of the group's first
// track; otherwise the order of Document::tracks is kept.
std::vector<Group> groupTracks(const Document &doc);

} // namespace editor
