// Reads the demo's JSON configuration over the defaults. JsonCpp's conversions throw on
// values they refuse; every such throw is caught here, the setting keeps its value, and
// the refusal is recorded in `problems` so start-up can show it.
#include "engine/configuration.h"

#include "json_settings/json_document.h"
#include "json_settings/json_values.h"
#include "json_settings/setting_reader.h"

#include <json/json.h>

#include "read_file.h"

#include "sync/track_name.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

namespace DezuDozore {

using json_settings::describe;
using json_settings::entryString;
using json_settings::member;

namespace {

// Walks the array member `name` of the root, calling `entry` with each element and its
// path ("tracks[2]"). A value that has no elements (number, string, empty object) yields
// none; a non-empty object is refused.
void walkList(const Json::Value &root, const char *name, std::vector<std::string> &problems,
              const std::function<void(const Json::Value &, const std::string &)> &entry) {
  const Json::Value list = member(root, name, "configuration", problems);
  if (list.isNull())
    return;
  if (list.isObject() && list.size() > 0) {
    problems.push_back(std::string(name) + ": expected an array, got " + describe(list));
    return;
  }
  if (!list.isArray())
    return;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value &element = list[i];
    const std::string path = std::string(name) + "[" + std::to_string(i) + "]";
    if (!element.isNull() && !element.isObject()) {
      problems.push_back(path + ": expected an object, got " + describe(element));
      continue;
    }
    entry(element, path);
  }
}

// "demo"/"end": "quit" or "loop"; absent, null or "" keeps the frames going. Anything else is
// refused and keeps the previous value.
void readEnd(const Json::Value &root, DemoEnd &end, std::vector<std::string> &problems) {
  const Json::Value demo = root.isObject() ? root.get("demo", Json::Value()) : Json::Value();
  if (!demo.isObject())
    return; // refused once already as a section
  const Json::Value value = demo.get("end", Json::Value());
  if (value.isNull() || (value.isString() && value.asString().empty()))
    return;
  if (value.isString() && value.asString() == "quit")
    end = DemoEnd::Quit;
  else if (value.isString() && value.asString() == "loop")
    end = DemoEnd::Loop;
  else
    problems.push_back("demo/end: expected \"quit\" or \"loop\", got " +
                       (value.isString() ? "\"" + value.asString() + "\"" : describe(value)));
}

int trackKind(const std::string &type) {
  if (type == "float1")
    return FLOAT1;
  if (type == "float2")
    return FLOAT2;
  if (type == "float3")
    return FLOAT3;
  return UNKNOWN_KIND;
}

// The sync tracks a configured entry of this kind and base name drives ("cam" as float2:
// "cam.x", "cam.y").
std::vector<std::string> trackNames(int type, const std::string &base) {
  switch (type) {
  case FLOAT1: return {base};
  case FLOAT2: return {base + ".x", base + ".y"};
  case FLOAT3: return {base + ".x", base + ".y", base + ".z"};
  default: return {};
  }
}

} // namespace

std::string refusedTrackName(int type, const std::string &base) {
  for (const std::string &name : trackNames(type, base)) {
    std::string why;
    if (!sync_check_track_name(name, why))
      return "track name " + sync_shown_track_name(name) + " " + why;
  }
  return "";
}

Configuration::Configuration()
    : demo{true, "demo", "demogroup", "assets/pics/qv.png", DemoEnd::KeepGoing}, width(800), height(600),
      tune{"tune.mp3", 80.0, 44000}, sync{8, "localhost"},
      shaders{"shaders/vertex.glsl", "shaders/fragment.glsl", 2, 1, true, {}, {}, "", ""} {}

bool Configuration::read(const std::string &path) {
  std::string text;
  std::string reason;
  if (!read_file::whole(path, read_file::CONFIGURATION_CAP, text, reason)) {
    // A missing file is the documented way to run on the defaults; anything else is reported.
    const std::string why = "cannot read " + path + ": " + reason;
    refusal = "configuration: " + why;
    if (reason != std::strerror(ENOENT))
      problems.push_back(why);
    return false;
  }
  json_settings::JsonDocument document = json_settings::parseDocument(std::move(text));
  for (const json_settings::Refusal &line : document.refusals) {
    refusal = line.named(path);
    documentErrors.push_back(refusal);
    brokenOff = brokenOff || line.syntax;
  }
  // A document that is not an object comes back null: every setting keeps its default.
  const Json::Value &root = document.root;

  json_settings::SettingReader settings(root, problems);
  settings.section("demo");
  settings.setting("release", demo.release);
  settings.setting("name", demo.name);
  settings.setting("group", demo.group);
  settings.setting("icon", demo.icon);
  readEnd(root, demo.end, problems);
  settings.section("screen");
  // The window system takes 1 to 32767 pixels; anything else would end the player.
  settings.setting("width", width, 1, MAX_WINDOW_SIDE);
  settings.setting("height", height, 1, MAX_WINDOW_SIDE);
  settings.section("music");
  settings.setting("file", tune.file);
  settings.setting("BPM", tune.BPM);
  settings.setting("frequency", tune.frequency);
  settings.section("sync");
  settings.setting("host", sync.host);
  settings.setting("RPB", sync.RPB);
  settings.section("shaders");
  settings.setting("vertex", shaders.vertex);
  settings.setting("fragment", shaders.fragment);
  settings.setting("majorVersion", shaders.majorVersion);
  settings.setting("minorVersion", shaders.minorVersion);
  settings.setting("watch", shaders.watch);
  settings.setting("common", shaders.common);
  settings.setting("sound", shaders.sound);
  const Json::Value shaderSection = root.isObject() ? root.get("shaders", Json::Value()) : Json::Value();
  if (shaderSection.isObject()) {
    readChannels(shaderSection.get("channels", Json::Value()), "shaders/channels", shaders.channels,
                 problems);
    readPasses(shaderSection.get("passes", Json::Value()), "shaders/passes", shaders.passes,
               problems);
  }

  walkList(root, "tracks", problems, [this, &path](const Json::Value &element, const std::string &at) {
    Track track;
    const Json::Value names = member(element, "name", at, problems);
    track.variable = entryString(names, "variable", at + "/name", problems);
    track.track = entryString(names, "track", at + "/name", problems);
    const std::string type = entryString(element, "type", at, problems);
    track.type = trackKind(type);
    if (track.type == UNKNOWN_KIND)
      problems.push_back(at + ": unknown type \"" + type + "\"");
    // A name the editor would refuse would drop the link on every request, and its file could
    // lie outside the demo's directory: the entry drives nothing, the others go on.
    const std::string refused = refusedTrackName(track.type, track.track);
    if (!refused.empty()) {
      problems.push_back(path + ": " + at + ": " + refused + "; the track is left out");
      track.type = UNKNOWN_KIND;
    }
    tracks.push_back(track);
  });

  walkList(root, "assets", problems, [this](const Json::Value &element, const std::string &at) {
    Asset asset;
    asset.name = entryString(element, "name", at, problems);
    asset.file = entryString(element, "file", at, problems);
    const std::string type = entryString(element, "type", at, problems);
    asset.type = type == "texture"   ? TEXTURE
                 : type == "volume"  ? VOLUME
                 : type == "cubemap" ? CUBEMAP
                                     : UNKNOWN_ASSET;
    if (asset.type == UNKNOWN_ASSET)
      problems.push_back(at + ": unknown type \"" + type + "\"");
    const Json::Value faces = member(element, "files", at, problems);
    if (asset.type == CUBEMAP && !faces.isNull()) {
      // Six names or none: a cube map with a face missing cannot be made.
      if (!faces.isArray() || faces.size() != 6) {
        problems.push_back(at + "/files: expected a list of six image files (+x, -x, +y, -y, +z, -z)");
      } else {
        for (Json::ArrayIndex i = 0; i < faces.size(); ++i) {
          std::string face;
          json_settings::convert(faces[i], at + "/files[" + std::to_string(i) + "]", "a string",
                                 &Json::Value::asString, face, problems);
          asset.files.push_back(face);
        }
      }
    }
    if (asset.type == CUBEMAP && asset.files.empty() && asset.file.empty())
      problems.push_back(at + ": a cube map needs \"files\" (six faces) or \"file\" (a horizontal cross)");
    readImageSampling(element, at, asset.sampling, problems);
    assets.push_back(asset);
  });

  // Pass and channel names refer to the images and to each other.
  std::vector<std::string> imageNames;
  for (const Asset &asset : assets)
    if (asset.type == TEXTURE || asset.type == VOLUME || asset.type == CUBEMAP)
      imageNames.push_back(asset.name);
  checkPassNames(shaders.passes, shaders.channels, imageNames, "shaders/channels", problems);
  return true;
}

std::vector<std::string> Configuration::consoleLines() const {
  std::vector<std::string> lines = documentErrors;
  for (const std::string &problem : problems)
    lines.push_back("configuration: " + problem);
  return lines;
}

} // namespace DezuDozore
