// The files a configuration names; see demo_files.h. SOURCES is the table of what names
// files: a row per kind, in the order they are listed and packed.
#include "demo_files.h"

#include "engine/volume_file.h"
#include "read_file.h"
#include "sync/track_file.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <system_error>

namespace pack {

namespace {

using DezuDozore::Configuration;
using References = std::vector<Reference>;

// A volume file's header before its texels, as the engine reads it.
constexpr std::size_t VOLUME_HEADER = 20;

// Whether the configuration's document writes `section`/`key` itself.
bool written(const Json::Value &document, const char *section, const char *key) {
  return document.isObject() && document[section].isObject() && document[section].isMember(key);
}

void add(References &out, std::string setting, const std::string &path, std::size_t cap,
         bool required = true) {
  if (path.empty() && !required)
    return;
  out.push_back(Reference{std::move(setting), path, required, cap});
}

// An empty icon or soundtrack is none, for the player too.
void icon(const Configuration &configuration, const Json::Value &document, References &out) {
  // The player goes on without an icon; one it was told to use belongs in the release.
  if (!configuration.demo.icon.empty())
    add(out, "demo/icon", configuration.demo.icon, read_file::IMAGE_CAP,
        written(document, "demo", "icon"));
}

void soundtrack(const Configuration &configuration, const Json::Value &document,
                References &out) {
  // The player streams the soundtrack, so no cap of its own.
  if (!configuration.tune.file.empty())
    add(out, "music/file", configuration.tune.file, SIZE_MAX, written(document, "music", "file"));
}

void shaders(const Configuration &configuration, const Json::Value &, References &out) {
  add(out, "shaders/vertex", configuration.shaders.vertex, read_file::SHADER_CAP);
  add(out, "shaders/fragment", configuration.shaders.fragment, read_file::SHADER_CAP);
}

void passes(const Configuration &configuration, const Json::Value &, References &out) {
  for (const DezuDozore::Pass &pass : configuration.shaders.passes) {
    add(out, pass.entry + "/fragment", pass.fragment, read_file::SHADER_CAP);
    if (!pass.vertex.empty())
      add(out, pass.entry + "/vertex", pass.vertex, read_file::SHADER_CAP);
  }
}

// Shadertoy's Common tab, put before every Shadertoy-style file, and its Sound tab, each a
// file of its own.
void shadertoyTabs(const Configuration &configuration, const Json::Value &document,
                   References &out) {
  if (!configuration.shaders.common.empty())
    add(out, "shaders/common", configuration.shaders.common, read_file::SHADER_CAP);
  if (written(document, "shaders", "sound") && document["shaders"]["sound"].isString())
    add(out, "shaders/sound", document["shaders"]["sound"].asString(), read_file::SHADER_CAP);
}

// A texture's file, a volume's file (read whole, header and texels), and a cube map's six
// faces or its one cross.
void images(const Configuration &configuration, const Json::Value &, References &out) {
  for (std::size_t i = 0; i < configuration.assets.size(); ++i) {
    const DezuDozore::Asset &asset = configuration.assets[i];
    const std::string at = "assets[" + std::to_string(i) + "]";
    const std::size_t cap =
        asset.type == DezuDozore::VOLUME ? VOLUME_CAP + VOLUME_HEADER : read_file::IMAGE_CAP;
    if (!asset.file.empty())
      add(out, at + "/file", asset.file, cap);
    for (std::size_t f = 0; f < asset.files.size(); ++f)
      add(out, at + "/files[" + std::to_string(f) + "]", asset.files[f], read_file::IMAGE_CAP);
  }
}

// A float1 reads the track named as configured; a float2 or float3 one track per component.
void trackFiles(const Configuration &configuration, const Json::Value &, References &out) {
  static const std::vector<std::string> COMPONENTS[] = {{""}, {".x", ".y"}, {".x", ".y", ".z"}};
  for (const DezuDozore::Track &track : configuration.tracks) {
    if (track.type < DezuDozore::FLOAT1 || track.type > DezuDozore::FLOAT3)
      continue;
    for (const std::string &component : COMPONENTS[track.type]) {
      const std::string name = track.track + component;
      char path[260];
      sync_track_file_path("sync", name.c_str(), path);
      add(out, "track " + name, path, read_file::TRACK_CAP);
    }
  }
}

using Source = void (*)(const Configuration &, const Json::Value &, References &);
const Source SOURCES[] = {icon, soundtrack, shaders, passes, shadertoyTabs, images, trackFiles};

bool absolute(const std::string &path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  return path[0] == '/' || path[0] == '\\' || drive;
}

} // namespace

std::vector<Reference> references(const Configuration &configuration,
                                  const Json::Value &document) {
  References out;
  for (const Source source : SOURCES)
    source(configuration, document, out);
  return out;
}

bool insideDemo(const std::string &path, std::string &name, std::string &reason) {
  if (path.empty()) {
    reason = "no file named";
    return false;
  }
  if (absolute(path)) {
    reason = "an absolute path: a release names its files relative to the demo's directory";
    return false;
  }
  if (path.find('\\') != std::string::npos) {
    reason = "has a \"\\\", which the Windows player reads as a folder's separator: write \"/\"";
    return false;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (parts.empty()) {
        reason = "leaves the demo's directory: a release holds only what is inside it";
        return false;
      }
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) {
    reason = "names the demo's directory, not a file";
    return false;
  }
  name.clear();
  for (const std::string &part : parts)
    name += (name.empty() ? "" : "/") + part;
  return true;
}

DemoFiles collect(const std::string &root, const std::vector<Reference> &references) {
  DemoFiles files;
  std::set<std::string> taken;
  for (const Reference &reference : references) {
    std::string name, reason;
    if (!insideDemo(reference.path, name, reason)) {
      files.problems.push_back(
          (reference.path.empty() ? reference.setting : reference.path + ": " + reason) +
          (reference.path.empty() ? ": " + reason : " (" + reference.setting + ")"));
      continue;
    }
    if (!taken.insert(name).second)
      continue;
    const std::string source = root + "/" + name;
    std::error_code error;
    if (!reference.required && !std::filesystem::exists(source, error))
      continue;
    const std::string problem = read_file::problem(source, reference.cap);
    if (!problem.empty()) {
      const bool track = reference.setting.rfind("track ", 0) == 0;
      files.problems.push_back(name + ": " + problem +
                               (track ? " (the track file of " + reference.setting + ")"
                                      : " (" + reference.setting + ")"));
      continue;
    }
    files.entries.push_back(Entry{name, source, "", false, reference.setting});
  }
  return files;
}

} // namespace pack
