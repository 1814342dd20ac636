// Writes and reads the players' track files for a whole document through the sync library,
// so the files are exactly those a player's save command writes.
#include "editor/track_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sync/track_file.h"

namespace editor {

namespace {

std::string baseIn(const std::string &dir)
{
  return dir.empty() || dir == "." ? std::string("sync") : dir + "/sync";
}

} // namespace

bool writeTrackFiles(const Document &doc, const std::string &dir, std::string &error)
{
  std::string base = baseIn(dir);
  for (const Track &t : doc.tracks)
    if (sync_write_track_file(base.c_str(), &t.keys()) != 0) {
      error = "cannot write the track file of '" + t.name() + "' in " +
              (dir.empty() ? std::string(".") : dir);
      return false;
    }
  return true;
}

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
      if (file.compare(0, prefix.size(), prefix) != 0)
        it.disable_recursion_pending();
      continue;
    }
    if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix))
      continue;
    std::string encoded = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    std::vector<char> name(encoded.size() + 1);
    if (sync_decode_track_name(encoded.c_str(), name.data(), name.size()) != 0)
      continue; // not a file the player would read for any track
    names.emplace_back(name.data());
  }
  std::sort(names.begin(), names.end());
  std::string base = baseIn(dir);
  std::vector<Track> read;
  for (const std::string &name : names) {
    std::vector<char> cname(name.begin(), name.end());
    cname.push_back('\0');
    sync_track keys{cname.data(), nullptr, 0};
    if (sync_read_track_file(base.c_str(), &keys) != 0) {
      error = dir + ": the track file of '" + name + "' is damaged (wrong size, unknown "
                    "interpolation or rows out of order)";
      return false;
    }
    Track t(name);
    bool stored = t.assign(std::vector<track_key>(keys.keys, keys.keys + keys.key_count));
    free(keys.keys);
    if (!stored) {
      error = "out of memory reading the track file of '" + name + "'";
      return false;
    }
    read.push_back(std::move(t));
  }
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
