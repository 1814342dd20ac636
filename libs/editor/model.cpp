// The model's edits: each operation computes the cells it changes, and Model::apply applies
// them, records them with the cursor and selection for undo, and tells the listeners.
#include "editor/model.h"

#include "editor/track_name.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace editor {

namespace {

// Edits that touch more keys than this on one track rebuild its array in one merge instead
// of moving it once per key (undoing a large paste stays linear).
constexpr size_t kMergeThreshold = 8;

// Values are compared by their bytes, not with ==, so replacing 0.0 by -0.0 counts as a change.
// Two absent keys are the same, which is how deleting an already empty cell turns into no change
// at all.
bool sameKey(const std::optional<track_key> &a, const std::optional<track_key> &b)
{
  if (a.has_value() != b.has_value())
    return false;
  if (!a)
    return true;
  return a->row == b->row && a->type == b->type &&
         memcmp(&a->value, &b->value, sizeof a->value) == 0;
}

// Collects the wanted state of cells; a later wish for the same cell wins. Gives the changes
// ordered by track and row, one per cell.
class CellEdits {
public:
  // A clear is stored as an entry holding nullopt, so the cell still yields a change that deletes
  // its key. A set for the same cell afterwards replaces that entry; shiftRows and paste rely on
  // this by clearing first and setting second.
  void clear(int track, int row) { cells_[{track, row}] = std::nullopt; }
  void set(int track, const track_key &k) { cells_[{track, k.row}] = k; }
  bool empty() const { return cells_.empty(); }
  std::vector<KeyChange> changes() const
  {
    std::vector<KeyChange> out;
    out.reserve(cells_.size());
    // The map is ordered by track, then row. The key's old state is left empty here because apply
    // reads it from the document itself.
    for (const auto &[cell, key] : cells_)
      out.push_back({cell.first, cell.second, std::nullopt, key});
    return out;
  }

private:
  std::map<std::pair<int, int>, std::optional<track_key>> cells_;
};

// Wraps from the last type back to the first, so repeated cycling visits every type.
key_type nextType(key_type t)
{
  return static_cast<key_type>((t + 1) % KEY_TYPE_COUNT);
}

} // namespace

Model::Model(Document doc)
{
  reset(std::move(doc));
}

// Starts a new history: undo and redo refer to tracks of the old document by id, so they cannot
// outlive it. Fold states and the set of edited tracks go with them. No listener is told from
// here; replace does that around this call.
void Model::reset(Document doc, bool unsaved)
{
  doc_ = std::move(doc);
  cursor_ = Cursor{};
  selection_ = Selection{};
  undo_.clear();
  redo_.clear();
  undoRevisions_.clear();
  redoRevisions_.clear();
  revision_ = 0;
  savedRevision_ = unsaved ? UINT64_MAX : 0; // a revision no edit ever reaches
  nextRevision_ = 1;
  folded_.clear();
  edited_.clear();
  refreshColumns();
}

void Model::replace(Document doc, bool unsaved)
{
  // Each old track is announced as leaving while it is still in the document, so a listener can
  // still look up its name and keys by the index given. After reset those indices would mean other
  // tracks.
  for (int i = static_cast<int>(doc_.tracks.size()) - 1; i >= 0; --i)
    tell({TrackEvent::Leaving, TrackEvent::None, i});
  reset(std::move(doc), unsaved);
  // Index -1 stands for the whole list: no single track moved, all of them were exchanged.
  tell({TrackEvent::Moved, TrackEvent::Replaced, -1});
}

// The edited set holds track ids, which stay valid when tracks are inserted or removed, and is
// translated here into one flag for each current index.
std::vector<bool> Model::editedTracks() const
{
  std::vector<bool> edited(doc_.tracks.size(), false);
  for (size_t i = 0; i < doc_.tracks.size(); ++i)
    edited[i] = edited_.count(doc_.tracks[i].id()) != 0;
  return edited;
}

int Model::trackIndex(const std::string &name)
{
  // This lookup can make the document's track list grow. The columns are then extended for the new
  // tracks alone; nothing goes into the undo history and the revision stays as it is.
  int i = doc_.trackIndex(name);
  if (doc_.tracks.size() != groupedTracks_)
    appendColumns();
  return i;
}

// Removes the candidates that have no keys and that the history does not name. The result maps
// every old index to its new one, or -1 when removed: with three tracks and only the middle one
// going, it is 0, -1, 1. This is not an undoable edit, so callers must translate any indices they
// hold.
std::vector<int> Model::removeEmptyTracks(const std::vector<bool> &candidates)
{
  const size_t count = doc_.tracks.size();
  std::vector<bool> remove(count, false);
  bool any = false;
  // The candidate list may be shorter than the track list; tracks past its end are kept.
  for (size_t i = 0; i < count && i < candidates.size(); ++i)
    any |= remove[i] = candidates[i] && doc_.tracks[i].keyCount() == 0;
  std::vector<int> remap(count);
  for (size_t i = 0; i < count; ++i)
    remap[i] = static_cast<int>(i);
  if (!any)
    return remap;
  // The history names tracks by id: a track it names stays.
  std::set<int> named;
  // Both stacks count, since a redo needs its tracks as much as an undo does. Without this,
  // toIndices would find no track for an old change and drop it.
  for (const auto *history : {&undo_, &redo_})
    for (const Edit &e : *history) {
      for (const KeyChange &c : e.changes)
        named.insert(c.track);
      named.insert(e.muteToggles.begin(), e.muteToggles.end());
      for (const TrackOp &op : e.trackOps)
        named.insert(op.track);
    }
  if (!named.empty())
    for (size_t i = 0; i < count; ++i)
      if (remove[i] && named.count(doc_.tracks[i].id()))
        remove[i] = false;
  // The cursor stores a column, not a track, so its track must be noted before the list and the
  // columns change under it.
  const int cursorTrack = currentTrack();
  int next = 0;
  for (size_t i = 0; i < count; ++i)
    remap[i] = remove[i] ? -1 : next++;
  // Every candidate turned out to be named by the history, so the map is the identity and the
  // columns need no rebuild.
  if (next == static_cast<int>(count))
    return remap;
  std::vector<Track> kept;
  kept.reserve(static_cast<size_t>(next));
  for (size_t i = 0; i < count; ++i)
    if (!remove[i])
      kept.push_back(std::move(doc_.tracks[i]));
  doc_.tracks = std::move(kept);
  doc_.reindexTracks();
  // Tracks after a removed one have new positions, so the cached id-to-index map must be rebuilt
  // before it is next used.
  idIndexStale_ = true;
  refreshColumns();
  const int col = cursorTrack >= 0 && remap[static_cast<size_t>(cursorTrack)] >= 0
                      ? columnOf(remap[static_cast<size_t>(cursorTrack)])
                      : -1;
  // The cursor follows its track to the new column. If that track was removed or is folded away,
  // the column number stays and is only clamped to the columns left.
  if (col >= 0)
    cursor_.column = col;
  clampCursor();
  return remap;
}

int Model::addKeyListener(KeyListener listener)
{
  // Key and track listeners draw their ids from one counter, so an id is unique across both lists,
  // but it must be given back to the remove function of its own kind.
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

int Model::addTrackListener(TrackListener listener)
{
  trackListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Model::removeTrackListener(int id)
{
  trackListeners_.erase(std::remove_if(trackListeners_.begin(), trackListeners_.end(),
                                       [id](const auto &l) { return l.first == id; }),
                        trackListeners_.end());
}

// Listeners run at once, in the order they were added, and in the middle of the operation that
// calls this. One must not add or remove track listeners from inside the call, because the list is
// being walked.
void Model::tell(const TrackEvent &event)
{
  for (const auto &[id, listener] : trackListeners_) {
    (void)id;
    listener(event);
  }
}

void Model::removeKeyListener(int id)
{
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [id](const auto &l) { return l.first == id; }),
                   listeners_.end());
}

// --- Columns ---------------------------------------------------------------------------

void Model::refreshColumns()
{
  // A full rebuild, needed whenever tracks were removed, renamed or inserted before others, or a
  // fold changed. groupedTracks_ records how many tracks the groups cover, which is how trackIndex
  // and appendColumns notice new ones.
  groups_ = groupTracks(doc_);
  groupedTracks_ = doc_.tracks.size();
  groupIndex_.clear();
  for (size_t i = 0; i < groups_.size(); ++i)
    if (!groups_[i].name.empty())
      groupIndex_.emplace(groups_[i].name, i);
  buildColumns();
  clampCursor();
}

// Lists the tracks of the groups that are not folded, in group order. A group without a name is
// always shown, as there is nothing to fold it by. It is const so that columns() can do the
// postponed rebuild for a reader.
void Model::buildColumns() const
{
  columns_.clear();
  for (const Group &g : groups_)
    if (g.name.empty() || !folded_.count(g.name))
      columns_.insert(columns_.end(), g.tracks.begin(), g.tracks.end());
  columnsStale_ = false;
}

const std::vector<int> &Model::columns() const
{
  if (columnsStale_)
    buildColumns();
  return columns_;
}

void Model::appendColumns()
{
  // Fewer tracks than the groups cover means some were removed, so the stored indices can no
  // longer be trusted and appending is not enough.
  if (groupedTracks_ > doc_.tracks.size()) {
    refreshColumns();
    return;
  }
  // The same order groupTracks gives, built one track at a time: a new group goes last, a
  // track of a known group after that group's last track. A track that lands between
  // columns marks them for one rebuild when next looked at, so adding many tracks at once
  // costs the same per track whatever the number of tracks.
  for (; groupedTracks_ < doc_.tracks.size(); ++groupedTracks_) {
    const int t = static_cast<int>(groupedTracks_);
    std::string g = groupOf(doc_.tracks[groupedTracks_].name());
    auto it = g.empty() ? groupIndex_.end() : groupIndex_.find(g);
    if (it == groupIndex_.end()) {
      // The index must get the group's position before the push below, while groups_.size() is
      // still the position the group is about to take.
      if (!g.empty())
        groupIndex_.emplace(g, groups_.size());
      // A folded name is remembered even when no track carries it, so a group that first appears
      // now may already be folded. The test comes before the name is moved into the group.
      const bool shown = g.empty() || !folded_.count(g);
      groups_.push_back({std::move(g), {t}});
      if (shown)
        columns_.push_back(t); // harmless when stale: the rebuild replaces it
      continue;
    }
    Group &group = groups_[it->second];
    group.tracks.push_back(t);
    if (folded_.count(group.name))
      continue;
    // Suppose group a holds track 0 and group b track 1, and a new track 2 belongs to a. The push
    // gives 0, 1, 2, while the right order is 0, 2, 1, so the columns are marked stale.
    columns_.push_back(t); // right when the group is the last one, else reordered later
    if (it->second + 1 != groups_.size())
      columnsStale_ = true;
  }
  clampCursor();
}

const std::vector<Group> &Model::groups() const
{
  return groups_;
}

int Model::columnCount() const
{
  // Pushes keep the count right even while the order waits for a rebuild.
  return static_cast<int>(columns_.size());
}

int Model::column(int col) const
{
  // The range test works on the count, which is right even when stale; the order matters only for
  // the lookup, and columns() rebuilds it first.
  return col >= 0 && col < columnCount() ? columns()[static_cast<size_t>(col)] : -1;
}

int Model::columnOf(int track) const
{
  // A linear search. It gives -1 for a track inside a folded group as well as for an index that
  // does not exist.
  const std::vector<int> &cols = columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (cols[i] == track)
      return static_cast<int>(i);
  return -1;
}

void Model::setFolded(const std::string &group, bool fold)
{
  if (group.empty())
    return;
  // Folding changes which track each column shows, so the track is remembered here and its column
  // looked up again after the rebuild.
  int track = currentTrack();
  if (fold)
    folded_.insert(group);
  else
    folded_.erase(group);
  refreshColumns();
  // Keep the cursor on its track when it is still visible.
  int col = columnOf(track);
  if (col >= 0)
    cursor_.column = col;
  // The anchor is a column number too, and would point at a different track now, so the selection
  // is given up.
  selection_.active = false;
}

bool Model::folded(const std::string &group) const
{
  return folded_.count(group) != 0;
}

// --- Cursor and selection --------------------------------------------------------------

void Model::clampCursor()
{
  // With no columns at all the upper bound would be -1, below the lower one, which std::clamp does
  // not allow; max keeps it at 0. A cursor at column 0 then has no track, and column() answers -1
  // for it.
  cursor_.column = std::clamp(cursor_.column, 0, std::max(0, columnCount() - 1));
  cursor_.row = std::clamp(cursor_.row, 0, kMaxRow);
  selection_.anchor.column = std::clamp(selection_.anchor.column, 0, std::max(0, columnCount() - 1));
  selection_.anchor.row = std::clamp(selection_.anchor.row, 0, kMaxRow);
}

void Model::setCursor(Cursor c, bool extend)
{
  // The first extending move pins the anchor where the cursor was before the move. Later ones
  // leave the anchor alone and move only the cursor's corner.
  if (extend && !selection_.active) {
    selection_.active = true;
    selection_.anchor = cursor_;
  } else if (!extend) {
    selection_.active = false;
  }
  cursor_ = c;
  clampCursor();
}

void Model::moveCursor(int dColumns, int dRows, bool extend)
{
  // The sums are made in 64 bits so that a large step cannot overflow int. From row 5, a step of
  // -16 gives -11, which is clamped to row 0.
  long long row = static_cast<long long>(cursor_.row) + dRows;
  long long col = static_cast<long long>(cursor_.column) + dColumns;
  setCursor({static_cast<int>(std::clamp<long long>(col, 0, INT_MAX)),
             static_cast<int>(std::clamp<long long>(row, 0, kMaxRow))},
            extend);
}

void Model::selectBlock(Cursor from, Cursor to)
{
  selection_.active = false; // a new block, not a growing one
  // The start is clamped before setCursor copies it as the anchor, so both corners lie inside the
  // document.
  cursor_ = from;
  clampCursor();
  setCursor(to, true);
}

void Model::clearSelection()
{
  selection_.active = false;
}

void Model::selectedBlock(Cursor &first, Cursor &last) const
{
  if (!selection_.active) {
    first = last = cursor_;
    return;
  }
  // The cursor may lie on either side of the anchor, so each axis is sorted by itself. Both
  // corners belong to the block; without a selection the block is the one cell under the cursor.
  first = {std::min(cursor_.column, selection_.anchor.column),
           std::min(cursor_.row, selection_.anchor.row)};
  last = {std::max(cursor_.column, selection_.anchor.column),
          std::max(cursor_.row, selection_.anchor.row)};
}

// --- The one path of every edit --------------------------------------------------------

Edit Model::beginEdit() const
{
  Edit e;
  e.cursorBefore = e.cursorAfter = cursor_;
  e.selectionBefore = e.selectionAfter = selection_;
  return e;
}

// Takes an edit whose tracks are indices, checks it, reduces it to real changes, applies it and
// stores it with track ids. False means nothing was changed or recorded, either because some part
// was invalid or because nothing was left to do. Every check comes before the first write, so an
// edit is never half applied.
bool Model::apply(Edit edit)
{
  const int trackCount = static_cast<int>(doc_.tracks.size());
  for (int t : edit.muteToggles)
    if (t < 0 || t >= trackCount)
      return false;
  // Key changes and mutes name tracks by index, and a track operation in the same edit would shift
  // those indices.
  if (!edit.trackOps.empty() && (!edit.changes.empty() || !edit.muteToggles.empty()))
    return false; // changes to the list of tracks are an edit of their own
  for (const KeyChange &c : edit.changes) {
    if (c.track < 0 || c.track >= trackCount)
      return false;
    if (c.after && (c.after->row != c.row || c.after->type < KEY_STEP ||
                    c.after->type > KEY_RAMP || !std::isfinite(c.after->value)))
      return false;
  }
  // One change per cell, ordered by track and row; the last wish for a cell wins.
  std::stable_sort(edit.changes.begin(), edit.changes.end(),
                   [](const KeyChange &a, const KeyChange &b) {
                     return a.track != b.track ? a.track < b.track : a.row < b.row;
                   });
  std::vector<KeyChange> changes;
  changes.reserve(edit.changes.size());
  for (size_t i = 0; i < edit.changes.size(); ++i) {
    const KeyChange &c = edit.changes[i];
    if (i + 1 < edit.changes.size() && edit.changes[i + 1].track == c.track &&
        edit.changes[i + 1].row == c.row)
      continue;
    // The old key is read from the document, not taken from the caller, so undo restores what was
    // really there. Cells whose wish equals the present state are dropped, and an edit made only
    // of those does not enter the history.
    const track_key *now = doc_.tracks[c.track].find(c.row);
    std::optional<track_key> before = now ? std::optional<track_key>(*now) : std::nullopt;
    if (!sameKey(before, c.after))
      changes.push_back({c.track, c.row, before, c.after});
  }
  edit.changes = std::move(changes);
  std::sort(edit.bookmarkToggles.begin(), edit.bookmarkToggles.end());
  // A toggle is its own inverse, so a row listed twice would cancel itself. Removing duplicates
  // makes each listed row flip once; the mutes below get the same treatment.
  edit.bookmarkToggles.erase(std::unique(edit.bookmarkToggles.begin(), edit.bookmarkToggles.end()),
                             edit.bookmarkToggles.end());
  std::sort(edit.muteToggles.begin(), edit.muteToggles.end());
  edit.muteToggles.erase(std::unique(edit.muteToggles.begin(), edit.muteToggles.end()),
                         edit.muteToggles.end());
  if (edit.tempoAfter && edit.tempoAfter->bpm == doc_.bpm && edit.tempoAfter->rpb == doc_.rpb)
    edit.tempoAfter.reset();
  if (edit.changes.empty() && edit.bookmarkToggles.empty() && edit.muteToggles.empty() &&
      edit.trackOps.empty() && !edit.tempoAfter)
    return false;
  if (edit.tempoAfter) {
    edit.tempoBefore = Edit::Tempo{doc_.bpm, doc_.rpb};
    doc_.bpm = edit.tempoAfter->bpm;
    doc_.rpb = edit.tempoAfter->rpb;
    doc_.given.bpm = doc_.given.rpb = true;
  }

  applyChanges(edit.changes, true);
  toggleBookmarks(edit.bookmarkToggles);
  toggleMutes(edit.muteToggles);
  // Each operation's index refers to the list as the operation before it left it. applyTrackOp
  // replaces the index by the track's id, which is why toIds handles only keys and mutes.
  for (TrackOp &op : edit.trackOps)
    applyTrackOp(op, true);
  // From here on the edit names tracks by id, so it still finds them after others were inserted or
  // removed. The edited set below collects ids as well, so this must come first.
  toIds(edit);
  for (const KeyChange &c : edit.changes)
    edited_.insert(c.track);
  edited_.insert(edit.muteToggles.begin(), edit.muteToggles.end());
  for (const TrackOp &op : edit.trackOps)
    edited_.insert(op.track);
  // Set after the track operations, whose column rebuilds may have clamped the cursor, and clamped
  // once more because the columns may now be fewer.
  cursor_ = edit.cursorAfter;
  selection_ = edit.selectionAfter;
  clampCursor();
  undo_.push_back(std::move(edit));
  // The revision before the edit goes onto a stack parallel to undo_, and the new state gets a
  // number never used before. After edits 1 and 2 and one undo, the state is revision 1 again, and
  // a new edit makes it 3, not 2.
  undoRevisions_.push_back(revision_);
  revision_ = nextRevision_++;
  redo_.clear();
  redoRevisions_.clear();
  return true;
}

// Writes the after state of each cell, or the before state when going back. It needs each track's
// changes together and by ascending row, as apply and toIndices leave them, because the merge
// walks keys and changes side by side.
void Model::applyChanges(const std::vector<KeyChange> &changes, bool forward)
{
  // Changes come ordered by track and row; handle one track's run at a time.
  for (size_t start = 0; start < changes.size();) {
    size_t end = start;
    while (end < changes.size() && changes[end].track == changes[start].track)
      ++end;
    Track &track = doc_.tracks[changes[start].track];
    // Builds the new key array in one pass. With keys at rows 0, 4 and 8, and changes that delete
    // row 4 and set row 6, it keeps 0, skips 4, adds 6 and then copies 8.
    if (end - start > kMergeThreshold) {
      std::vector<track_key> merged;
      merged.reserve(static_cast<size_t>(track.keyCount()) + (end - start));
      int i = 0;
      for (size_t j = start; j < end; ++j) {
        const KeyChange &c = changes[j];
        while (i < track.keyCount() && track.key(i).row < c.row)
          merged.push_back(track.key(i++));
        // The old key of a changed row is skipped in both cases: it is either replaced by the
        // wanted key or deleted.
        if (i < track.keyCount() && track.key(i).row == c.row)
          ++i;
        const std::optional<track_key> &want = forward ? c.after : c.before;
        if (want)
          merged.push_back(*want);
      }
      while (i < track.keyCount())
        merged.push_back(track.key(i++));
      track.assign(merged);
    } else {
      for (size_t j = start; j < end; ++j) {
        const KeyChange &c = changes[j];
        const std::optional<track_key> &want = forward ? c.after : c.before;
        if (want)
          track.set(*want);
        else
          track.erase(c.row);
      }
    }
    start = end;
  }
  // Listeners hear of the changes once all tracks are written, so one that looks into the model
  // sees the finished keys. A null key means the cell is now empty; otherwise the pointer leads
  // into the edit's own list.
  for (const auto &[id, listener] : listeners_) {
    (void)id;
    for (const KeyChange &c : changes) {
      const std::optional<track_key> &want = forward ? c.after : c.before;
      listener(c.track, c.row, want ? &*want : nullptr);
    }
  }
}

// Flips each track, so the same call serves to do, undo and redo. The list must hold a track only
// once.
void Model::toggleMutes(const std::vector<int> &tracks)
{
  for (int t : tracks) {
    Track &track = doc_.tracks[static_cast<size_t>(t)];
    track.setMuted(!track.muted());
    tell({TrackEvent::Muted, TrackEvent::None, t});
  }
}

// Carries out one change to the track list, in either direction. On entry op.track is an index,
// unless the operation holds the track itself; on return it is an id. A removed track lives in
// op.held with its keys until the operation is run the other way.
void Model::applyTrackOp(TrackOp &op, bool forward)
{
  if (!op.held && (op.track < 0 || op.track >= static_cast<int>(doc_.tracks.size())))
    return; // its track is gone (nothing removes a track the history names)
  // Doing an Add and undoing a Remove both insert; undoing an Add and doing a Remove both take the
  // track out.
  const bool insert = (op.kind == TrackOp::Add) == forward;
  if (op.kind == TrackOp::Rename) {
    // Told before the rename, while the track can still be found under its old name; the Moved
    // event below comes when names, groups and columns all fit the new one.
    tell({TrackEvent::Leaving, TrackEvent::None, op.track});
    doc_.tracks[static_cast<size_t>(op.track)].rename(forward ? op.to : op.from);
    doc_.reindexTracks();
    refreshColumns();
    tell({TrackEvent::Moved, TrackEvent::Renamed, op.track});
    op.track = doc_.tracks[static_cast<size_t>(op.track)].id();
    return;
  }
  if (insert) {
    // The list may have become shorter since the track was taken out, so the remembered position
    // is limited to its end.
    const int at = std::clamp(op.position, 0, static_cast<int>(doc_.tracks.size()));
    // The id is read before the track is moved into the list, since the held object has given up
    // its contents after that.
    op.track = op.held->id();
    doc_.tracks.insert(doc_.tracks.begin() + at, std::move(*op.held));
    op.held.reset();
    op.position = at;
    doc_.reindexTracks();
    idIndexStale_ = true;
    refreshColumns();
    tell({TrackEvent::Moved, TrackEvent::Added, at});
    return;
  }
  const int at = op.track;
  tell({TrackEvent::Leaving, TrackEvent::None, at});
  // The track is moved out, not copied, so it returns with the same id and older edits in the
  // history that name it still work.
  op.held = std::make_shared<Track>(std::move(doc_.tracks[static_cast<size_t>(at)]));
  op.track = op.held->id();
  op.position = at;
  doc_.tracks.erase(doc_.tracks.begin() + at);
  doc_.reindexTracks();
  idIndexStale_ = true;
  refreshColumns();
  tell({TrackEvent::Moved, TrackEvent::Removed, at});
}

// Looks the id up in a cached map. A hit counts only if the track at that index really has the id;
// otherwise the map is rebuilt and tried once more. An id that no track has ends as -1 after the
// second try.
int Model::indexOfId(int id)
{
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (idIndexStale_ || idIndex_.size() != doc_.tracks.size()) {
      idIndex_.clear();
      for (size_t i = 0; i < doc_.tracks.size(); ++i)
        idIndex_.emplace(doc_.tracks[i].id(), static_cast<int>(i));
      idIndexStale_ = false;
    }
    auto it = idIndex_.find(id);
    if (it != idIndex_.end() && doc_.tracks[static_cast<size_t>(it->second)].id() == id)
      return it->second;
    idIndexStale_ = true;
  }
  return -1;
}

void Model::toIds(Edit &edit) const
{
  for (size_t i = 0; i < edit.changes.size(); ++i)
    edit.changes[i].track = doc_.tracks[static_cast<size_t>(edit.changes[i].track)].id();
  for (int &t : edit.muteToggles)
    t = doc_.tracks[static_cast<size_t>(t)].id();
}

// The reverse of toIds, used before a stored edit is replayed. Indices may have shifted since the
// edit was made, but each track's changes stay together in ascending rows, which is all
// applyChanges needs.
void Model::toIndices(Edit &edit)
{
  int lastId = 0, lastIndex = -1;
  bool lost = false;
  for (KeyChange &c : edit.changes) {
    // Changes of one track follow each other, so the id is looked up once for each run and not
    // once for each key.
    if (c.track != lastId || lastIndex < 0) {
      lastId = c.track;
      lastIndex = indexOfId(c.track);
    }
    c.track = lastIndex;
    lost |= lastIndex < 0;
  }
  if (lost) // a track the history names is gone (nothing removes those): skip its cells
    edit.changes.erase(std::remove_if(edit.changes.begin(), edit.changes.end(),
                                      [](const KeyChange &c) { return c.track < 0; }),
                       edit.changes.end());
  for (int &t : edit.muteToggles)
    t = indexOfId(t);
  edit.muteToggles.erase(std::remove(edit.muteToggles.begin(), edit.muteToggles.end(), -1),
                         edit.muteToggles.end());
}

void Model::toggleBookmarks(const std::vector<int> &rows)
{
  // erase returns how many rows it removed; zero means the row had no bookmark, so it gets one.
  for (int row : rows)
    if (!doc_.bookmarks.erase(row))
      doc_.bookmarks.insert(row);
}

bool Model::undo(std::string *refused)
{
  return replay(undo_, redo_, undoRevisions_, redoRevisions_, false, refused);
}

bool Model::redo(std::string *refused)
{
  return replay(redo_, undo_, redoRevisions_, undoRevisions_, true, refused);
}

// Moves the newest edit from one stack to the other and applies it in the given direction. Both
// undo and redo use it with the stacks swapped. False with an empty `refused` means there was
// nothing to replay; with text, the edit was held back.
bool Model::replay(std::vector<Edit> &from, std::vector<Edit> &to, std::vector<uint64_t> &fromRevisions,
                   std::vector<uint64_t> &toRevisions, bool forward, std::string *refused)
{
  if (refused)
    refused->clear();
  if (from.empty())
    return false;
  // A name a player brought in meanwhile is not taken over: two tracks would share it.
  std::set<std::string> comes, goes;
  // Collects the names the replay would bring in and those it would free. Undoing a rename of A to
  // B that replaced an empty B brings in A and B and frees B, so only A has to be unused.
  for (const TrackOp &op : from.back().trackOps) {
    const bool insert = (op.kind == TrackOp::Add) == forward;
    if (op.kind == TrackOp::Rename) {
      comes.insert(forward ? op.to : op.from);
      goes.insert(forward ? op.from : op.to);
    } else if (insert && op.held) {
      comes.insert(op.held->name());
    } else if (!insert) {
      const int t = indexOfId(op.track);
      if (t >= 0)
        goes.insert(doc_.tracks[static_cast<size_t>(t)].name());
    }
  }
  // The check runs before the edit leaves its stack, so a refusal leaves document and history as
  // they were, and the same undo can be tried again later.
  for (const std::string &name : comes)
    if (!goes.count(name) && doc_.findTrack(name) >= 0) {
      if (refused)
        *refused = std::string(forward ? "cannot redo" : "cannot undo") + ": a track named '" +
                   name + "' exists again";
      return false;
    }
  Edit edit = std::move(from.back());
  from.pop_back();
  toIndices(edit);
  if (edit.tempoAfter && edit.tempoBefore) {
    const Edit::Tempo &tempo = forward ? *edit.tempoAfter : *edit.tempoBefore;
    doc_.bpm = tempo.bpm;
    doc_.rpb = tempo.rpb;
  }
  applyChanges(edit.changes, forward);
  toggleBookmarks(edit.bookmarkToggles);
  toggleMutes(edit.muteToggles);
  const size_t ops = edit.trackOps.size();
  for (size_t k = 0; k < ops; ++k) {
    // Undo runs the operations backwards. When a rename first removed an empty track with the
    // wanted name, the renamed track must give the name back before that track returns.
    TrackOp &op = edit.trackOps[forward ? k : ops - 1 - k];
    // The index is looked up just before each operation, because the one before may have shifted
    // it. An operation that holds its track has none in the document to look up.
    if (!op.held)
      op.track = indexOfId(op.track);
    applyTrackOp(op, forward);
  }
  toIds(edit);
  cursor_ = forward ? edit.cursorAfter : edit.cursorBefore;
  selection_ = forward ? edit.selectionAfter : edit.selectionBefore;
  clampCursor();
  // The two revision stacks move in step with the edits. After two edits the undo stack holds 0
  // and 1 and the revision is 2; an undo stores 2 for redo and returns to 1.
  toRevisions.push_back(revision_);
  revision_ = fromRevisions.back();
  fromRevisions.pop_back();
  to.push_back(std::move(edit));
  return true;
}

// --- Operations ------------------------------------------------------------------------

namespace {

// Calls f(track, key) for every key in the block, track by track in column order.
template <typename F>
void forEachKey(const Model &m, Cursor first, Cursor last, F f)
{
  for (int col = first.column; col <= last.column; ++col) {
    int t = m.column(col);
    if (t < 0)
      continue;
    const Track &track = m.document().tracks[t];
    for (int i = track.lowerBound(first.row); i < track.keyCount() && track.key(i).row <= last.row;
         ++i)
      f(t, track.key(i));
  }
}

} // namespace

bool Model::setKey(float value, key_type type)
{
  int t = currentTrack();
  if (t < 0 || !std::isfinite(value) || type < KEY_STEP || type > KEY_RAMP)
    return false;
  Edit e = beginEdit();
  e.changes.push_back({t, cursor_.row, std::nullopt, track_key{cursor_.row, value, type}});
  return apply(std::move(e));
}

// The new key takes over the type of the key already there, else that of the nearest key above,
// else step. With a linear key at row 0 and a step key at row 8, a value entered at row 5 becomes
// linear.
bool Model::setKey(float value)
{
  int t = currentTrack();
  if (t < 0)
    return false;
  const Track &track = doc_.tracks[t];
  key_type type = KEY_STEP;
  if (const track_key *here = track.find(cursor_.row))
    type = here->type;
  else if (int i = track.lowerBound(cursor_.row); i > 0)
    type = track.key(i - 1).type;
  return setKey(value, type);
}

bool Model::deleteSelection()
{
  Cursor first, last;
  selectedBlock(first, last);
  Edit e = beginEdit();
  forEachKey(*this, first, last,
             [&](int t, const track_key &k) { e.changes.push_back({t, k.row, {}, std::nullopt}); });
  return apply(std::move(e));
}

bool Model::cycleInterpolation()
{
  return retype([](key_type t) { return nextType(t); });
}

bool Model::setInterpolation(key_type type)
{
  if (type < KEY_STEP || type > KEY_RAMP)
    return false;
  return retype([type](key_type) { return type; });
}

// Changes the type of every key in the block. If the block has none, the nearest key above the
// cursor on its track is changed, since that key shapes the curve at the cursor: with keys at rows
// 0 and 8 and the cursor at row 5, it is the one at row 0.
bool Model::retype(const std::function<key_type(key_type)> &to)
{
  Cursor first, last;
  selectedBlock(first, last);
  Edit e = beginEdit();
  forEachKey(*this, first, last, [&](int t, const track_key &k) {
    track_key n = k;
    n.type = to(k.type);
    e.changes.push_back({t, k.row, {}, n});
  });
  if (e.changes.empty()) {
    int t = currentTrack();
    if (t < 0)
      return false;
    const Track &track = doc_.tracks[t];
    int i = track.lowerBound(cursor_.row);
    if (i < track.keyCount() && track.key(i).row == cursor_.row)
      ; // the key at the cursor
    else if (i > 0)
      --i; // the key that governs the cursor's row
    else
      return false;
    track_key n = track.key(i);
    n.type = to(n.type);
    e.changes.push_back({t, n.row, {}, n});
  }
  return apply(std::move(e));
}

// Writes a linear key on every row between the first and last selected key of each track,
// replacing the keys in between. Tracks with fewer than two keys in the block are left alone.
bool Model::interpolateSelection()
{
  Cursor first, last;
  selectedBlock(first, last);
  Edit e = beginEdit();
  for (int col = first.column; col <= last.column; ++col) {
    int t = column(col);
    if (t < 0)
      continue;
    const Track &track = doc_.tracks[t];
    int a = track.lowerBound(first.row);
    int b = track.lowerBound(last.row + 1) - 1;
    if (a >= track.keyCount() || b <= a)
      continue;
    const track_key k0 = track.key(a), k1 = track.key(b);
    double span = static_cast<double>(k1.row) - k0.row;
    for (int row = k0.row; row < k1.row; ++row) {
      // Keys of 0 at row 0 and 1 at row 4 give 0, 0.25, 0.5 and 0.75 on rows 0 to 3. The last key
      // is not written, so it keeps its type and the curve after it is unchanged.
      double v = k0.value + (static_cast<double>(k1.value) - k0.value) * ((row - k0.row) / span);
      e.changes.push_back({t, row, {}, track_key{row, static_cast<float>(v), KEY_LINEAR}});
    }
  }
  return apply(std::move(e));
}

bool Model::insertRow()
{
  return shiftRows(1);
}

bool Model::backspaceRow()
{
  return shiftRows(-1);
}

// Moves every key from the block's first row downwards by one row, on each track of the block.
// Only the block's columns and top row count; its height does not.
bool Model::shiftRows(int by)
{
  Cursor first, last;
  selectedBlock(first, last);
  CellEdits cells;
  for (int col = first.column; col <= last.column; ++col) {
    int t = column(col);
    if (t < 0)
      continue;
    const Track &track = doc_.tracks[t];
    int from = track.lowerBound(first.row);
    // Leaving here is harmless even after other columns were handled, because the cells are only
    // collected so far.
    if (by > 0 && from < track.keyCount() && track.key(track.keyCount() - 1).row == INT_MAX)
      return false; // the last key has no row to move to
    // All old places are cleared before any key is set. Keys at rows 4 and 5 moved down clear 4
    // and 5, then set 5 and 6; clearing as it went would wipe row 5 after it was filled.
    for (int i = from; i < track.keyCount(); ++i)
      cells.clear(t, track.key(i).row);
    for (int i = from; i < track.keyCount(); ++i) {
      track_key k = track.key(i);
      // Later keys lie at least one row below the block's top, so moving them up cannot take them
      // above it.
      if (by < 0 && k.row == first.row)
        continue; // Backspace removes the key at the cursor's row
      k.row += by;
      cells.set(t, k);
    }
  }
  Edit e = beginEdit();
  e.changes = cells.changes();
  return apply(std::move(e));
}

bool Model::nudge(float delta)
{
  Cursor first, last;
  selectedBlock(first, last);
  Edit e = beginEdit();
  forEachKey(*this, first, last, [&](int t, const track_key &k) {
    track_key n = k;
    n.value = k.value + delta;
    // A key whose sum overflows is left as it is. If it were passed on, apply would refuse the
    // whole edit, including the keys that can be moved.
    if (std::isfinite(n.value))
      e.changes.push_back({t, k.row, {}, n});
  });
  return apply(std::move(e));
}

bool Model::scale(float factor)
{
  if (!std::isfinite(factor))
    return false;
  Cursor first, last;
  selectedBlock(first, last);
  Edit e = beginEdit();
  forEachKey(*this, first, last, [&](int t, const track_key &k) {
    track_key n = k;
    n.value = k.value * factor;
    if (std::isfinite(n.value))
      e.changes.push_back({t, k.row, {}, n});
  });
  return apply(std::move(e));
}

bool Model::setTempo(double bpm, int rpb)
{
  // Written as a negated range so that NaN, for which every comparison is false, is refused too.
  if (!(bpm > 0.0 && bpm <= 100000.0) || rpb < 1 || rpb > 65536)
    return false;
  Edit e = beginEdit();
  e.tempoAfter = Edit::Tempo{bpm, rpb};
  return apply(std::move(e));
}

bool Model::toggleBookmark()
{
  Edit e = beginEdit();
  e.bookmarkToggles.push_back(cursor_.row);
  return apply(std::move(e));
}

bool Model::toggleMute()
{
  const int here = currentTrack();
  if (here < 0)
    return false;
  // The cursor's track decides for the whole block, so a mixed selection ends up all muted or all
  // unmuted; tracks already in that state are not toggled.
  const bool mute = !doc_.tracks[static_cast<size_t>(here)].muted();
  Cursor first, last;
  selectedBlock(first, last);
  Edit e = beginEdit();
  for (int col = first.column; col <= last.column; ++col) {
    const int t = column(col);
    if (t >= 0 && doc_.tracks[static_cast<size_t>(t)].muted() != mute)
      e.muteToggles.push_back(t);
  }
  return apply(std::move(e));
}

bool Model::checkNewName(const std::string &name, std::string &error) const
{
  std::string why;
  if (name.empty()) {
    error = "a track needs a name";
    return false;
  }
  if (!checkTrackName(name, why)) {
    error = "the name " + why; // not echoed: it may hold what the status line cannot show
    return false;
  }
  if (doc_.findTrack(name) >= 0) {
    error = "a track named '" + name + "' exists already";
    return false;
  }
  return true;
}

bool Model::addTrack(const std::string &name, std::string &error)
{
  if (!checkNewName(name, error))
    return false;
  Edit e = beginEdit();
  e.selectionAfter.active = false;
  // The new track goes in as held by the operation, the same form a removed track has, so
  // applyTrackOp can insert both alike. It is appended, and no existing index shifts.
  e.trackOps.push_back({TrackOp::Add, -1, static_cast<int>(doc_.tracks.size()), "", "",
                        std::make_shared<Track>(name)});
  if (!apply(std::move(e)))
    return false;
  // Onto the new column (shown even when its group is folded).
  const int t = static_cast<int>(doc_.tracks.size()) - 1;
  // Unfolding is not part of the recorded edit: undo removes the track but leaves its group open.
  setFolded(groupOf(name), false);
  cursor_.column = std::max(0, columnOf(t));
  // apply recorded the cursor before the new column existed, so the stored edit is corrected here,
  // and a redo puts the cursor on the track again.
  undo_.back().cursorAfter = cursor_;
  undo_.back().selectionAfter = selection_;
  return true;
}

// A name held by a track without keys can be taken: that track is removed and this one renamed in
// a single edit, so one undo restores both. Giving the track its present name returns false
// without setting `error`.
bool Model::renameTrack(int track, const std::string &name, std::string &error)
{
  if (track < 0 || track >= static_cast<int>(doc_.tracks.size())) {
    error = "no track to rename";
    return false;
  }
  const std::string from = doc_.tracks[static_cast<size_t>(track)].name();
  if (name == from)
    return false;
  Edit e = beginEdit();
  const int holder = doc_.findTrack(name);
  if (holder >= 0 && doc_.tracks[static_cast<size_t>(holder)].keyCount() == 0) {
    e.trackOps.push_back({TrackOp::Remove, holder, holder, "", "", nullptr});
    // The rename runs after the removal. Renaming track 3 to the name of empty track 1 therefore
    // addresses it as track 2.
    if (holder < track)
      --track;
  } else if (!checkNewName(name, error)) {
    return false;
  }
  e.trackOps.push_back({TrackOp::Rename, track, 0, from, name, nullptr});
  if (!apply(std::move(e)))
    return false;
  const int col = columnOf(doc_.findTrack(name));
  // The new name may put the track in another group and so in another column. In a folded group it
  // has none, and the cursor keeps its column.
  if (col >= 0)
    cursor_.column = col;
  undo_.back().cursorAfter = cursor_;
  return true;
}

bool Model::removeTrack(int track)
{
  if (track < 0 || track >= static_cast<int>(doc_.tracks.size()))
    return false;
  Edit e = beginEdit();
  e.selectionAfter.active = false;
  // The keys need no changes of their own: the operation keeps the whole track, and undo puts it
  // back at this position.
  e.trackOps.push_back({TrackOp::Remove, track, track, "", "", nullptr});
  return apply(std::move(e));
}

bool Model::previousBookmark()
{
  // lower_bound finds the first bookmark at or below the cursor's row, so the one before it is
  // strictly above. nextBookmark uses upper_bound to get one strictly below, and neither wraps
  // around.
  auto it = doc_.bookmarks.lower_bound(cursor_.row);
  if (it == doc_.bookmarks.begin())
    return false;
  goToRow(*std::prev(it));
  return true;
}

bool Model::nextBookmark()
{
  auto it = doc_.bookmarks.upper_bound(cursor_.row);
  if (it == doc_.bookmarks.end())
    return false;
  goToRow(*it);
  return true;
}

std::string Model::copy() const
{
  Cursor first, last;
  selectedBlock(first, last);
  Block block;
  block.columns = last.column - first.column + 1;
  block.rows = last.row - first.row + 1;
  for (int col = first.column; col <= last.column; ++col) {
    int t = column(col);
    if (t < 0)
      continue;
    const Track &track = doc_.tracks[t];
    for (int i = track.lowerBound(first.row); i < track.keyCount() && track.key(i).row <= last.row;
         ++i)
      block.keys.push_back({col - first.column, track.key(i).row - first.row, track.key(i).value,
                            track.key(i).type});
  }
  return blockToText(block);
}

std::string Model::cut()
{
  // The text is taken first, as the deletion empties the block. A block without keys still gives
  // text of its size, though nothing is deleted.
  std::string text = copy();
  deleteSelection();
  return text;
}

// Replaces a block of the text's size with its contents, starting at the selection's top left.
// Cells that are empty in the text delete the keys under them. What does not fit is left out and
// reported in `dropped`, not treated as an error.
bool Model::paste(const std::string &text, std::string &error, std::string *dropped)
{
  if (dropped)
    dropped->clear();
  Block block;
  if (!blockFromText(text, block, error))
    return false;
  if (currentTrack() < 0) {
    error = "no track to paste into";
    return false;
  }
  Cursor at, unused;
  selectedBlock(at, unused); // the selection's top left, or the cursor
  // Added up in 64 bits, as the block's height comes from the text and the sum could exceed int.
  int lastRow = static_cast<int>(std::min<long long>(kMaxRow, 0LL + at.row + block.rows - 1));
  CellEdits cells;
  for (int c = 0; c < block.columns; ++c) {
    int t = column(at.column + c);
    if (t < 0)
      break;
    const Track &track = doc_.tracks[t];
    for (int i = track.lowerBound(at.row); i < track.keyCount() && track.key(i).row <= lastRow;
         ++i)
      cells.clear(t, track.key(i).row);
  }
  size_t keysLeft = 0;
  for (const BlockKey &k : block.keys) {
    int t = column(at.column + k.column);
    long long row = 0LL + at.row + k.row;
    if (t < 0 || row > kMaxRow) {
      ++keysLeft;
      continue;
    }
    // Set after the clears above, so a pasted key wins over the clear of the same cell.
    cells.set(t, track_key{static_cast<int>(row), k.value, k.type});
  }
  // With the paste at column 3, a block of 4 columns and 5 columns in view, 3 + 4 - 5 leaves 2
  // columns out.
  const int columnsLeft = std::max(0, at.column + block.columns - columnCount());
  if (dropped && (columnsLeft > 0 || keysLeft > 0)) {
    *dropped = std::to_string(keysLeft) + (keysLeft == 1 ? " key" : " keys");
    *dropped += columnsLeft > 0 ? " of the " + std::to_string(columnsLeft) +
                                      (columnsLeft == 1 ? " column" : " columns") +
                                      " past the last track"
                                : " past row " + std::to_string(kMaxRow);
  }
  Edit e = beginEdit();
  e.changes = cells.changes();
  apply(std::move(e)); // pasting what is already there changes nothing, and is no error
  return true;
}

} // namespace editor
