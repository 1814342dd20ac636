// Writes and reads the players' track files for a whole document through the sync library,
// so the files are exactly those a player's save command writes.
#include "editor/track_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "editor/track_name.h"
#include "platform/files.h"
#include "sync/device.h"
#include "sync/track_file.h"

namespace editor {

namespace {

// The sync library takes a path prefix, not a directory: "demo" gives "demo/sync", while "" and
// "." give plain "sync", so paths in the working directory carry no "./".
std::string baseIn(const std::string &dir)
{
  return dir.empty() || dir == "." ? std::string("sync") : dir + "/sync";
}

} // namespace

// The library writes into a buffer of fixed size, so a path that is too long comes back cut;
// unwritable() detects that by its length. The result is copied into a string before the buffer
// goes out of scope.
std::string trackFilePath(const std::string &dir, const std::string &name)
{
  char path[SYNC_PATH_SIZE];
  return sync_track_file_path(baseIn(dir).c_str(), name.c_str(), path);
}

namespace {

// Why the track cannot be written inside dir, or "" when it can.
std::string unwritable(const std::string &dir, const Track &t)
{
  std::string why;
  if (!checkTrackName(t.name(), why))
    return "its name " + why;
  const std::string base = baseIn(dir);
  const std::string path = trackFilePath(dir, t.name());
  // The uncut length is the base, one '_', the encoded name and the 6 characters of ".track". For
  // "fade" in "demo", with the name encoded as itself, that is 9 + 1 + 4 + 6 = 20, the length of
  // "demo/sync_fade.track".
  if (path.size() != base.size() + 1 + sync_encoded_name_length(t.name().c_str()) + 6)
    return "its file name would be cut (the directory's path is too long)";
  // Used only for a name with a '/', whose path is sure to hold a slash; otherwise this may be
  // npos. "cam/x" in "demo" goes to "demo/sync_cam/x.track", so the folder tested is
  // "demo/sync_cam", the deepest one.
  const size_t slash = path.rfind('/');
  if (t.name().find('/') != std::string::npos) {
    const std::string folder = path.substr(0, slash);
    if (!platform::isDirectory(folder))
      return "its folder " + folder + " does not exist (the editor creates no folders; "
             "a player's save does)";
  }
  return "";
}

} // namespace

// Tries the tracks in document order and carries on after a failure, so files written before or
// after a failed one stay written. `error` is set only when something failed.
bool writeTrackFiles(const Document &doc, const std::string &dir, std::string &error,
                     const std::vector<bool> *leaveOut)
{
  const std::string base = baseIn(dir);
  int failed = 0;
  std::string first;
  for (size_t i = 0; i < doc.tracks.size(); ++i) {
    // A `leaveOut` shorter than the track list leaves the tracks past its end to be written.
    if (leaveOut && i < leaveOut->size() && (*leaveOut)[i])
      continue;
    const Track &t = doc.tracks[i];
    std::string why = unwritable(dir, t);
    // The write is tried only once unwritable() has found no reason against it, so a cut path or a
    // missing folder never reaches the library.
    if (why.empty() && sync_write_track_file(base.c_str(), &t.keys()) != 0)
      why = "the file could not be written";
    if (why.empty())
      continue;
    // Only the first failure's reason is kept; later ones just raise the count. Three failures end
    // in "(and 2 more)".
    if (failed++ == 0)
      first = "cannot write the track file of '" + t.name() + "' in " +
              (dir.empty() ? std::string(".") : dir) + ": " + why;
  }
  if (failed == 0)
    return true;
  error = first;
  if (failed > 1)
    error += " (and " + std::to_string(failed - 1) + " more)";
  return false;
}

std::vector<std::string> tracksSavingWouldEmpty(const Document &doc, const std::vector<int> &tracks,
                                                const std::string &dir, const std::vector<bool> *edited)
{
  std::vector<std::string> names;
  // Indices outside the document are skipped, as are tracks that still have keys.
  for (int i : tracks) {
    if (i < 0 || static_cast<size_t>(i) >= doc.tracks.size() || doc.tracks[i].keyCount() > 0)
      continue;
    // A file of 4 + 9n bytes holds n keys; anything longer than the count alone has keys
    // (or is damaged, which the author should look at before it is replaced).
    platform::FileStatus st;
    const std::string path = trackFilePath(dir, doc.tracks[i].name());
    const bool here = platform::fileStatus(path, st);
    // Without `edited` this is false and only existing files count. An index past the end of
    // `edited` counts as never edited.
    const bool neverEdited = edited != nullptr && (static_cast<size_t>(i) >= edited->size() || !(*edited)[i]);
    // One key makes a file of 13 bytes, so a size above 4 means there is something to lose. A
    // regular file of just 4 bytes names no track, edited or not.
    if ((here && st.kind == platform::FileKind::Regular && st.size > 4) || (!here && neverEdited))
      names.push_back(doc.tracks[i].name());
  }
  return names;
}

// Works in two passes: the directory walk gathers and checks names, then each file is read into
// `read`. `doc` is changed only after all of them were read, so a failed import leaves it as it
// was.
bool importTrackFiles(const std::string &dir, Document &doc, std::string &error)
{
  const std::string prefix = "sync_", suffix = ".track";
  std::vector<std::string> names;
  std::error_code ec;
  const std::filesystem::path root(dir.empty() ? "." : dir);
  std::filesystem::recursive_directory_iterator it(root, ec), end;
  if (ec) {
    error = dir + ": " + ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      error = dir + ": " + ec.message();
      return false;
    }
    // A '/' in a track name puts its file into a directory below "sync_"; nothing else
    // below the demo's directory can hold track files.
    std::string file = it->path().lexically_relative(root).generic_string();
    if (it->is_directory(ec)) {
      // The path relative to the root is compared, so directories nested below "sync_cam" still
      // begin with "sync_" and are entered, while one such as "textures" is not.
      if (file.compare(0, prefix.size(), prefix) != 0)
        it.disable_recursion_pending();
      continue;
    }
    // At least one character must lie between prefix and suffix, so "sync_.track" is skipped. The
    // size test comes first because the subtraction in the suffix test would wrap for a shorter
    // path.
    if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix))
      continue;
    std::string encoded = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    std::vector<char> name(encoded.size() + 1);
    if (sync_decode_track_name(encoded.c_str(), name.data(), name.size()) != 0)
      continue; // not a file the player would read for any track
    std::string why;
    if (!checkTrackName(name.data(), why)) {
      error = dir + ": " + file + ": the track name " + why;
      return false;
    }
    names.emplace_back(name.data());
  }
  // Directory iteration has no set order; sorting makes the order of added tracks, and which
  // damaged file is reported first, the same on every run.
  std::sort(names.begin(), names.end());
  std::string base = baseIn(dir);
  std::vector<Track> read;
  for (const std::string &name : names) {
    std::vector<char> cname(name.begin(), name.end());
    cname.push_back('\0');
    // The name points into `cname`, which must outlive the read. After a successful read the key
    // array belongs to this function and must be freed on each way out.
    sync_track keys{cname.data(), nullptr, 0};
    if (sync_read_track_file(base.c_str(), &keys) != 0) {
      error = dir + ": the track file of '" + name + "' is damaged (wrong size, unknown "
                    "interpolation or rows out of order)";
      return false;
    }
    // checkProject refuses a document with a value that is not finite, so a track let in here
    // would keep the project from being saved.
    for (int k = 0; k < keys.key_count; ++k)
      if (!std::isfinite(keys.keys[k].value)) {
        error = dir + ": the track file of '" + name + "' holds a value that is not a finite "
                      "number (row " + std::to_string(keys.keys[k].row) + ")";
        free(keys.keys);
        return false;
      }
    Track t(name);
    // The keys are copied into a vector first, so the library's array can be freed straight after,
    // whether assign succeeded or not.
    bool stored = t.assign(std::vector<track_key>(keys.keys, keys.keys + keys.key_count));
    free(keys.keys);
    if (!stored) {
      error = "out of memory reading the track file of '" + name + "'";
      return false;
    }
    read.push_back(std::move(t));
  }
  // A track of the same name is replaced at its own index, so the order of existing tracks holds;
  // new ones go to the end.
  for (Track &t : read) {
    int i = doc.findTrack(t.name());
    if (i >= 0)
      doc.tracks[i] = std::move(t);
    else
      doc.tracks.push_back(std::move(t));
  }
  return true;
}

} // namespace editor
