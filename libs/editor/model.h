// The editor's model: the document plus the cursor, the selection and the undo history.
// Every operation that changes the document goes through one path (Model::apply), which
// records the changed cells (track, row, key before and after) with the cursor and selection
// before and after, so the edit can be undone, redone and sent on: listeners receive every
// key change that is applied, undo and redo included, so the link server forwards them.
//
// Columns: the cursor and the selection live in display columns (groupTracks order, folded
// groups hidden); column() maps a column to its track. No operation here draws or reads
// input; the program turns keys into these calls through its keymap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/clipboard.h"
#include "editor/document.h"

namespace editor {

// The largest row the cursor can reach (rows start at 0 in the editor).
constexpr int kMaxRow = 1 << 24;

struct Cursor {
  int column = 0;
  int row = 0;
  bool operator==(const Cursor &o) const { return column == o.column && row == o.row; }
};

// A rectangle of columns and rows, both ends included. Empty when no block is selected: the
// operations then work on the cursor's cell.
struct Selection {
  bool active = false;
  Cursor anchor;    // where the selection started; the other corner is the cursor
};

// One changed cell. A missing key means "no key at this row".
struct KeyChange {
  int track;
  int row;
  std::optional<track_key> before;
  std::optional<track_key> after;
};

// A track added, removed or renamed. While the track is out of the document (a removed
// one, or an added one undone) `held` keeps it with its keys and mute.
struct TrackOp {
  enum Kind { Add, Remove, Rename } kind;
  int track = -1;               // document index; in the history, the track's id
  int position = 0;             // where an added or removed track stands in the document
  std::string from, to;         // Rename: the names before and after
  std::shared_ptr<Track> held;
};

// One undoable edit: its cell changes (in the order applied), bookmark rows toggled, tracks
// muted or unmuted, tracks added, removed or renamed, and the cursor and selection before
// and after it. Recorded in the history, tracks are named by their ids (Track::id), since
// indices move when tracks come and go.
struct Edit {
  std::vector<KeyChange> changes;
  std::vector<int> bookmarkToggles;
  std::vector<int> muteToggles;  // tracks
  std::vector<TrackOp> trackOps; // applied in order, undone in reverse
  // A new tempo (beats per minute, rows per beat): the document's before and after.
  struct Tempo {
    double bpm;
    int rpb;
  };
  std::optional<Tempo> tempoBefore, tempoAfter;
  Cursor cursorBefore, cursorAfter;
  Selection selectionBefore, selectionAfter;
};

// Receives every key change applied to the document: `key` is the key now at (track, row),
// or null when the key there was deleted.
using KeyListener = std::function<void(int track, int row, const track_key *key)>;

// Receives changes to the list of tracks and to their mutes, so the link server can keep
// each player's view right: Leaving comes just before the track at `track` is removed or
// renamed (it still has its name and keys); Moved after a track was added at, removed from
// or renamed at `track` (indices after it may have moved; look tracks up by name again);
// Muted after the track's mute changed (Track::muted tells which way).
struct TrackEvent {
  enum Kind { Leaving, Moved, Muted } kind;
  // Moved: what happened. Replaced: the whole document was replaced (Model::replace), after
  // a Leaving for each of the old tracks; `track` is -1.
  enum Change { None, Added, Removed, Renamed, Replaced } change;
  int track;
};
using TrackListener = std::function<void(const TrackEvent &event)>;

class Model {
public:
  Model() = default;
  explicit Model(Document doc);

  const Document &document() const { return doc_; }
  // Replaces the whole document (load, import, autosave restore): clears the history and
  // the selection. Listeners are not told, so call it before players connect. The model is
  // then saved, unless `unsaved` (a restored autosave or an import differs from the project
  // file): modified() then stays true until markSaved().
  void reset(Document doc, bool unsaved = false);
  // The same while players are linked (an autosave restored, File > New or Open): the track
  // listeners hear every old track leave and then that the document was replaced, so the
  // link server takes back what the players were sent and sends them the new document's keys.
  void replace(Document doc, bool unsaved = false);
  // The transport to keep in the project and its autosave (playing, the cursor's row); not an
  // edit: nothing becomes unsaved by it.
  void setTransport(bool playing, int row) { doc_.transport = {playing, row}; }

  // Track lookup and creation by name; new tracks are appended (not an undoable edit). Costs
  // the same whatever the number of tracks (a player may ask for thousands).
  int trackIndex(const std::string &name);

  // Removes the tracks marked in `candidates` that have no keys and that no edit in the undo
  // or redo history touches (not an undoable edit; the cursor stays on its track). Returns,
  // for each old track index, its new index or -1 when removed. The link server uses it to
  // let go of the empty tracks that departed clients asked for.
  std::vector<int> removeEmptyTracks(const std::vector<bool> &candidates);

  // Listeners: the returned id removes it again.
  int addKeyListener(KeyListener listener);
  void removeKeyListener(int id);
  int addTrackListener(TrackListener listener);
  void removeTrackListener(int id);

  // --- Columns and groups (view order) ---------------------------------------------------
  const std::vector<Group> &groups() const;      // all groups in display order
  int columnCount() const;                       // visible columns
  int column(int col) const;                     // track index of a visible column, -1 outside
  int columnOf(int track) const;                 // visible column of a track, -1 when folded
  void setFolded(const std::string &group, bool folded);
  bool folded(const std::string &group) const;

  // --- Cursor and selection --------------------------------------------------------------
  const Cursor &cursor() const { return cursor_; }
  const Selection &selection() const { return selection_; }
  int currentTrack() const { return column(cursor_.column); } // -1 with no tracks
  // Moves the cursor (clamped to the columns and to rows 0..kMaxRow). With `extend` the
  // selection grows from where the cursor was (Shift+arrows, mouse drag); without, it ends.
  void moveCursor(int dColumns, int dRows, bool extend = false);
  void setCursor(Cursor c, bool extend = false);
  void goToRow(int row) { setCursor({cursor_.column, row}); }
  void selectBlock(Cursor from, Cursor to); // anchor at from, cursor at to
  void clearSelection();
  // The block operations work on: the selection, or the cursor's cell. first/last inclusive.
  void selectedBlock(Cursor &first, Cursor &last) const;

  // --- Edits (each is one undo step; false when it changed nothing) ----------------------
  // Sets the value at the cursor; the interpolation is kept from a key already there, else
  // taken from the key before it, else step. Non-finite values are refused.
  bool setKey(float value);
  bool setKey(float value, key_type type); // explicit interpolation
  bool deleteSelection();                  // Delete: every key in the block
  // I: the next interpolation (step, linear, smooth, ramp, step...) of every key in the
  // block; with no key in the block, of the key that governs the cursor's row.
  bool cycleInterpolation();
  // Sets the interpolation of the same keys cycleInterpolation would change to `type`.
  bool setInterpolation(key_type type);
  // Ctrl+I: on each track of the block, the rows between the block's first and last key get
  // linear keys on every row, evenly spaced from the first value to the last; the first key
  // and the new keys become linear. Tracks with fewer than two keys in the block are skipped.
  bool interpolateSelection();
  // Insert: keys at and after the cursor's row move down one row, on every track of the
  // block. Backspace: the key at the cursor's row is removed and later keys move up one row.
  bool insertRow();
  bool backspaceRow();
  // +/-: adds delta to every key in the block (to the key at the cursor without a block).
  bool nudge(float delta);
  // Multiplies every key in the block (the key at the cursor without a block) by factor;
  // keys whose product is not finite are left alone, and a non-finite factor changes nothing.
  bool scale(float factor);
  // Ctrl+B; undoable like an edit.
  bool toggleBookmark();
  // A new tempo for the rows, the beat shading and the times (the demo's configuration's,
  // say); undoable like an edit. False when it is the tempo already, or out of the project
  // file's range (bpm above 0 and at most 100000, rpb 1 to 65536).
  bool setTempo(double bpm, int rpb);
  // M: mutes the tracks of the block, or unmutes them when the cursor's track is muted.
  bool toggleMute();
  // A new empty track of that name after the last one; the cursor moves onto it. False
  // with the reason when the name is refused (track_name.h) or taken.
  bool addTrack(const std::string &name, std::string &error);
  // Renames a track (its keys and mute stay). False with the reason as addTrack. A track
  // without keys may hold the name already (a player asked for the name): it gives way, so
  // the player gets the renamed track's keys; undo brings it back.
  bool renameTrack(int track, const std::string &name, std::string &error);
  // Removes a track with its keys (undo brings them back). Whether a player still asks for
  // it is the caller's business.
  bool removeTrack(int track);
  // Ctrl+Up/Down: the cursor jumps to the previous/next bookmark; false when there is none.
  bool previousBookmark();
  bool nextBookmark();

  // Clipboard: copy gives the block's text (clipboard.h); cut also deletes its keys.
  std::string copy() const;
  std::string cut();
  // Pastes a block with its top left at the cursor (at the selection's top left while a block
  // is selected): the keys inside the pasted area (as many
  // columns and rows as the block) are replaced by the block's keys; columns beyond the last
  // are dropped, and `dropped` (when given) then says what was left out ("" when nothing).
  // False with a reason on bad text.
  bool paste(const std::string &text, std::string &error, std::string *dropped = nullptr);

  // Undo and redo (unlimited); each sends its key changes to the listeners. A step that
  // would bring back a track name that exists again (a player asked for it meanwhile) is
  // refused: false, and `refused` says why ("" when there is simply nothing to undo).
  bool undo(std::string *refused = nullptr);
  bool redo(std::string *refused = nullptr);
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }

  // For each track, whether an edit since the last reset touched it (its keys, its mute, its
  // name, adding it), undone edits included: a track without keys that no edit touched holds
  // no keys because none were ever given to this editor, not because the author took them.
  std::vector<bool> editedTracks() const;

  // Unsaved changes: true after an edit, false after markSaved() or when undo/redo come
  // back to the saved state.
  bool modified() const { return revision_ != savedRevision_; }
  void markSaved() { savedRevision_ = revision_; }
  // Names the document's state: it changes with every edit, undo and redo, and comes back
  // when undo returns to a state (the autosave compares it with what it wrote).
  uint64_t revision() const { return revision_; }

  // The one path of every edit: applies `edit.changes` (their `before` is filled in here
  // from the document) and bookmark toggles, records it for undo, tells the listeners. The
  // cursor and selection after are taken from the edit. False when nothing changed.
  bool apply(Edit edit);

private:
  void applyChanges(const std::vector<KeyChange> &changes, bool forward);
  void toggleMutes(const std::vector<int> &tracks); // indices
  void applyTrackOp(TrackOp &op, bool forward);       // op.track an index on entry, an id after
  bool checkNewName(const std::string &name, std::string &error) const;
  // The history names tracks by id; these turn an edit's tracks into indices and back.
  void toIndices(Edit &edit);
  void toIds(Edit &edit) const;
  int indexOfId(int id);
  void tell(const TrackEvent &event);
  // Undo (forward false) or redo: moves the last edit of `from` onto `to`.
  bool replay(std::vector<Edit> &from, std::vector<Edit> &to,
              std::vector<uint64_t> &fromRevisions, std::vector<uint64_t> &toRevisions,
              bool forward, std::string *refused);
  void toggleBookmarks(const std::vector<int> &rows);
  bool shiftRows(int by); // Insert (+1) and Backspace (-1)
  bool retype(const std::function<key_type(key_type)> &to); // I and the direct keys
  void refreshColumns();
  void appendColumns(); // places tracks appended since the columns were last built
  void buildColumns() const;
  const std::vector<int> &columns() const; // columns_, rebuilt first when stale
  Edit beginEdit() const;
  void clampCursor();

  Document doc_;
  Cursor cursor_;
  Selection selection_;
  std::vector<Edit> undo_, redo_;
  std::set<int> edited_; // ids of the tracks edits touched since the last reset
  std::vector<uint64_t> undoRevisions_, redoRevisions_;
  uint64_t revision_ = 0, savedRevision_ = 0, nextRevision_ = 1;
  std::vector<std::pair<int, KeyListener>> listeners_;
  std::vector<std::pair<int, TrackListener>> trackListeners_;
  std::unordered_map<int, int> idIndex_; // track id -> index, rebuilt when stale
  bool idIndexStale_ = true;
  int nextListener_ = 1;
  std::vector<Group> groups_;
  std::set<std::string> folded_;
  mutable std::vector<int> columns_; // track of each visible column
  mutable bool columnsStale_ = false; // the count is right, the order needs buildColumns
  std::unordered_map<std::string, size_t> groupIndex_; // group name -> index into groups_
  size_t groupedTracks_ = 0; // tracks counted when groups_ was last built
};

} // namespace editor
