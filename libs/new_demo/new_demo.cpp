// Writing a new demo; see new_demo.h. The directory is checked before anything is written, and
// a write that fails takes back what this call made, so a second try meets the same state.
#include "new_demo/new_demo.h"

#include "new_demo/tune.h"
#include "platform/files.h"

#include "sync/device.h"
#include "sync/track_file.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace new_demo {

namespace fs = std::filesystem;

namespace {

// Writes `content` to `path` whole or not at all.
bool writeFile(const fs::path &path, const std::string &content, std::string &error) {
  return platform::writeFileAtomically(path.string(), content, error);
}

// What this call made, removed again in reverse order when a later step fails.
struct Undo {
  std::vector<fs::path> made;
  bool keep = false;
  ~Undo() {
    if (keep)
      return;
    std::error_code ignored;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      fs::remove(*it, ignored);
  }
};

// Makes `dir` and its missing parents, noting each one made.
bool makeDirectories(const fs::path &dir, Undo &undo, std::string &error) {
  std::vector<fs::path> missing;
  std::error_code failed;
  for (fs::path at = dir; !at.empty() && !fs::exists(at, failed); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path())
      break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!fs::create_directory(*it, failed)) {
      error = "cannot make the directory " + it->string() +
              (failed ? ": " + failed.message() : std::string());
      return false;
    }
    undo.made.push_back(*it);
  }
  return true;
}

std::string shellQuoted(const std::string &text) {
  bool plain = !text.empty();
  for (char c : text)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' ||
                      c == '_' || c == '-' || c == '+' || c == ':' || c == ',');
  if (plain)
    return text;
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

} // namespace

std::vector<PulseKey> pulseKeys() {
  const int rowsPerBeat = 8;
  std::vector<PulseKey> keys;
  for (int beat = 0; beat < TUNE_BEATS; ++beat) {
    keys.push_back({beat * rowsPerBeat, 1.0f, true});
    keys.push_back({beat * rowsPerBeat + rowsPerBeat / 2, 0.0f, false});
  }
  return keys;
}

bool writeNewDemo(const std::string &dirName, std::string &error) {
  const fs::path dir(dirName);
  std::error_code failed;
  const fs::file_status status = fs::status(dir, failed);
  if (dirName.empty()) {
    error = "name the directory to make the demo in";
    return false;
  }
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      error = dirName + " exists and is not a directory; name a new directory";
      return false;
    }
    if (!fs::is_empty(dir, failed) || failed) {
      error = failed ? dirName + ": " + failed.message()
                     : dirName + " exists and is not empty; name a new directory, so that "
                                 "nothing in it is overwritten";
      return false;
    }
  }

  // Track files are named in a buffer of the sync library's size; a longer path would be cut.
  const std::string base = (dir / "sync").string();
  if (base.size() + std::strlen("_.track") + std::strlen(TRACK) >= SYNC_PATH_SIZE) {
    error = dirName + ": the path is too long for a track file (at most " +
            std::to_string(SYNC_PATH_SIZE - 1) + " characters); name a shorter one";
    return false;
  }

  Undo undo;
  if (!makeDirectories(dir, undo, error))
    return false;
  // The window title: the directory's own name.
  std::string name = fs::absolute(dir, failed).lexically_normal().filename().string();
  if (name.empty())
    name = fs::absolute(dir, failed).lexically_normal().parent_path().filename().string();
  if (name.empty())
    name = "new demo";
  for (const DemoFile &file : demoFiles(name)) {
    const fs::path path = dir / file.path;
    if (!makeDirectories(path.parent_path(), undo, error) ||
        !writeFile(path, file.content, error))
      return false;
    undo.made.push_back(path);
  }

  // The track file through the sync library's own writer, so its format is the player's.
  std::vector<track_key> keys;
  for (const PulseKey &key : pulseKeys())
    keys.push_back({key.row, key.value, key.linear ? KEY_LINEAR : KEY_STEP});
  std::string trackName = TRACK;
  sync_track track{&trackName[0], keys.data(), int(keys.size())};
  char trackPath[SYNC_PATH_SIZE];
  sync_track_file_path(base.c_str(), TRACK, trackPath);
  if (sync_write_track_file(base.c_str(), &track) != 0) {
    error = std::string("cannot write ") + trackPath;
    return false;
  }
  undo.made.push_back(trackPath);
  undo.keep = true;
  return true;
}

std::vector<std::string> startCommands(const std::string &dir, const std::string &programDir,
                                       bool onPath) {
  const auto program = [&](const char *name) {
    return onPath ? std::string(name) : shellQuoted((fs::path(programDir) / name).string());
  };
  const std::string cd = "cd " + shellQuoted(dir) + " && ";
  return {cd + program("shader-system-editor") + " --import .", cd + program("shader-system")};
}

} // namespace new_demo
