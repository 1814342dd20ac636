// The few keys of the demo's configuration the editor needs, read through JsonCpp's classic
// reader as the player reads them (the player's own reader stays the player's: the editor
// does not link it).
#include "editor/demo_configuration.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>

#include <json/json.h>

#include "read_file.h"

namespace editor {

namespace {

std::string describe(const Json::Value &value)
{
  switch (value.type()) {
  case Json::nullValue: return "null";
  case Json::intValue:
  case Json::uintValue: return "the integer " + value.asString();
  case Json::realValue: return "the number " + value.asString();
  case Json::stringValue: return "a string";
  case Json::booleanValue: return "a bool";
  case Json::arrayValue: return "an array";
  case Json::objectValue: return "an object";
  }
  return "an unknown value";
}

Json::Value member(const Json::Value &object, const char *key)
{
  return object.isObject() ? object.get(key, Json::Value()) : Json::Value();
}

// One setting: absent or null keeps `target`; a value JsonCpp refuses to convert keeps it
// too and is reported.
template <typename T>
void setting(const Json::Value &root, const char *section, const char *key, const char *what,
             T (Json::Value::*conversion)() const, T &target, std::vector<std::string> &problems)
{
  const Json::Value value = member(member(root, section), key);
  if (value.isNull())
    return;
  try {
    target = (value.*conversion)();
  } catch (const std::exception &) {
    problems.push_back(std::string(section) + "/" + key + ": expected " + what + ", got " +
                       describe(value));
  }
}

std::string oneLine(const std::string &text)
{
  std::string line;
  bool space = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
      space = !line.empty();
      continue;
    }
    if (space)
      line += ' ';
    space = false;
    line += c;
  }
  if (line.rfind("* ", 0) == 0)
    line.erase(0, 2);
  return line;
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
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text.erase(0, 3);
  Json::Value root;
  if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
    Json::Reader reader; // the classic reader keeps what it read before a syntax error
    try {
      if (!reader.parse(text, root))
        config.problems.push_back(path + ": " + oneLine(reader.getFormattedErrorMessages()));
    } catch (const std::exception &e) {
      config.problems.push_back(path + ": the document is nested too deeply: " + e.what());
    }
  }
  if (!root.isNull() && !root.isObject()) {
    config.problems.push_back(path + ": the document is " + describe(root) + ", not an object");
    return true;
  }
  DemoConfiguration read;
  setting(root, "music", "BPM", "a number", &Json::Value::asDouble, read.bpm, config.problems);
  setting(root, "music", "file", "a string", &Json::Value::asString, read.soundtrack,
          config.problems);
  setting(root, "sync", "RPB", "an integer in the signed 32-bit range", &Json::Value::asInt,
          read.rpb, config.problems);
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

  const Json::Value tracks = member(root, "tracks");
  for (Json::ArrayIndex i = 0; tracks.isArray() && i < tracks.size(); ++i) {
    const Json::Value &entry = tracks[i];
    const Json::Value type = member(entry, "type"), name = member(member(entry, "name"), "track");
    if (!type.isString() || !(name.isString() || name.isNumeric() || name.isBool()))
      continue; // the player reports it and drives nothing with it
    std::string base;
    try {
      base = name.asString();
    } catch (const std::exception &) {
      continue;
    }
    std::vector<std::string> names;
    if (type.asString() == "float1")
      names = {base};
    else if (type.asString() == "float2")
      names = {base + ".x", base + ".y"};
    else if (type.asString() == "float3")
      names = {base + ".x", base + ".y", base + ".z"};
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
