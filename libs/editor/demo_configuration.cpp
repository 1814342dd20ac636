// The few keys of the demo's configuration the editor needs, read with the player's own
// document parser and setting reader, so a bad value is named in the player's words.
#include "editor/demo_configuration.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <utility>

#include <json/json.h>

#include "json_settings/json_document.h"
#include "json_settings/setting_reader.h"
#include "editor/track_name.h"
#include "read_file.h"

namespace editor {

namespace {

// The tracks a configured entry drives ("cam" as float2: "cam.x", "cam.y"); an entry the
// player would refuse drives none here either (the player reports it).
std::vector<std::string> entryTracks(const Json::Value &entry)
{
  if (!entry.isObject() || !entry["name"].isObject())
    return {};
  const Json::Value type = entry["type"], name = entry["name"]["track"];
  if (!type.isString() || !(name.isString() || name.isNumeric() || name.isBool()))
    return {};
  std::string base;
  try {
    base = name.asString();
  } catch (const std::exception &) {
    return {};
  }
  if (type.asString() == "float1")
    return {base};
  if (type.asString() == "float2")
    return {base + ".x", base + ".y"};
  if (type.asString() == "float3")
    return {base + ".x", base + ".y", base + ".z"};
  return {};
}

} // namespace

bool readDemoConfiguration(const std::string &path, DemoConfiguration &config, bool &missing)
{
  std::string text, reason;
  missing = false;
  if (!read_file::whole(path, read_file::CONFIGURATION_CAP, text, reason)) {
    missing = reason == std::strerror(ENOENT);
    if (!missing)
      config.problems.push_back(path + ": " + reason);
    return false;
  }
  const json_settings::JsonDocument document = json_settings::parseDocument(std::move(text));
  for (const json_settings::Refusal &refusal : document.refusals)
    config.problems.push_back(refusal.named(path));

  DemoConfiguration read;
  json_settings::SettingReader settings(document.root, config.problems);
  settings.section("music");
  settings.setting("BPM", read.bpm);
  settings.setting("file", read.soundtrack);
  settings.section("sync");
  settings.setting("RPB", read.rpb);
  // The editor divides by both; the player would misbehave on such values too.
  if (!(read.bpm > 0.0 && read.bpm <= 100000.0 && std::isfinite(read.bpm))) {
    config.problems.push_back("music/BPM: the editor needs a number above 0 (and at most 100000)");
    read.bpm = config.bpm;
  }
  if (read.rpb < 1 || read.rpb > 65536) {
    config.problems.push_back("sync/RPB: the editor needs a whole number from 1 to 65536");
    read.rpb = config.rpb;
  }
  config.bpm = read.bpm;
  config.rpb = read.rpb;
  config.soundtrack = read.soundtrack;

  const Json::Value &tracks = document.root["tracks"];
  for (Json::ArrayIndex i = 0; tracks.isArray() && i < tracks.size(); ++i) {
    const std::vector<std::string> names = entryTracks(tracks[i]);
    // The rule the players' requests meet: a refused name would make the project unsavable,
    // so the entry gives no column (the player leaves it out too) and the others go on.
    std::string refusal;
    for (size_t k = 0; k < names.size() && refusal.empty(); ++k) {
      std::string why;
      if (!checkTrackName(names[k], why))
        refusal = "track name " + sync_shown_track_name(names[k]) + " " + why;
    }
    if (!refusal.empty()) {
      config.problems.push_back(path + ": tracks[" + std::to_string(i) + "]: " + refusal +
                                "; the track is left out");
      continue;
    }
    for (const std::string &n : names)
      if (std::find(config.tracks.begin(), config.tracks.end(), n) == config.tracks.end())
        config.tracks.push_back(n);
  }
  return true;
}

void applyDemoConfiguration(const DemoConfiguration &config, const std::string &projectPath,
                            Document &doc)
{
  if (!doc.given.bpm)
    doc.bpm = config.bpm;
  if (!doc.given.rpb)
    doc.rpb = config.rpb;
  if (!doc.given.soundtrack) {
    // The configuration names the file from the working directory, the project from its own.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::absolute(config.soundtrack, ec);
    const fs::path dir = fs::absolute(fs::path(projectPath), ec).parent_path();
    const fs::path relative = file.lexically_normal().lexically_relative(dir.lexically_normal());
    doc.soundtrack = config.soundtrack.empty() ? std::string()
                     : relative.empty()        ? config.soundtrack
                                               : relative.generic_string();
  }
  for (const std::string &name : config.tracks)
    doc.trackIndex(name);
}

} // namespace editor
