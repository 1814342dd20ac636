// The demo's configuration: every setting with its default, filled once from a JSON file.
// Values the JSON library refuses keep their defaults and are listed in `problems`, so
// start-up can tell the author what was ignored.
#pragma once

#include "engine/pass_settings.h"

#include <string>
#include <vector>

namespace DezuDozore {

// Kinds of a configured track; UNKNOWN_KIND binds nothing and feeds no uniform.
enum TrackKind { UNKNOWN_KIND = -1, FLOAT1 = 0, FLOAT2 = 1, FLOAT3 = 2 };
// Kind of a configured asset; only textures are used.
// A PNG texture; a volume in Shadertoy's binary volume layout; a cube map of six PNG faces.
enum AssetKind { UNKNOWN_ASSET = -1, TEXTURE = 0, VOLUME = 1, CUBEMAP = 2 };

// What the player does once the soundtrack has played to its end: nothing (frames go on),
// end with status 0, or play it again from the start.
enum class DemoEnd { KeepGoing, Quit, Loop };

struct Demo {
  bool release;
  std::string name;
  std::string group;
  std::string icon;
  DemoEnd end;
};

struct Tune {
  std::string file;
  double BPM;
  int frequency;
};

struct Sync {
  int RPB;
  std::string host;
};

struct Shaders {
  std::string vertex;
  std::string fragment;
  int majorVersion;
  int minorVersion;
  // Authoring mode: rebuild when a shader file is saved.
  bool watch;
  // What a Shadertoy-style main fragment shader sees as iChannel0..3.
  Channels channels;
  // Drawn in order before the main fragment shader, each into a texture of its own.
  std::vector<Pass> passes;
  // Code put before every Shadertoy-style fragment file (Shadertoy's Common tab); "" for none.
  std::string common;
  // Shadertoy's Sound tab, rendered into the soundtrack; "" for none.
  std::string sound;
};

struct Track {
  int type = UNKNOWN_KIND;
  std::string track;
  std::string variable;
};

struct Asset {
  int type = UNKNOWN_ASSET;
  std::string file;
  std::string name;
  ImageSampling sampling;
  // A cube map's six faces, Shadertoy's order (+x, -x, +y, -y, +z, -z); empty when `file`
  // holds all six as a horizontal cross.
  std::vector<std::string> files;
};

// Why a configured track of this kind and base name cannot be linked (one of its sync tracks'
// names breaks the track-name rule, sync/track_name.h), or "" when it can.
std::string refusedTrackName(int type, const std::string &base);

// The largest window side the window system takes, in pixels.
constexpr int MAX_WINDOW_SIDE = 32767;

class Configuration {
public:
  Demo demo;
  int width;
  int height;
  Tune tune;
  Sync sync;
  Shaders shaders;
  std::vector<Track> tracks;
  std::vector<Asset> assets;

  // Every setting at its default, both lists empty.
  Configuration();

  // Fills the configuration from the JSON file at `path` (a regular file of at most 64 MiB,
  // a leading UTF-8 byte order mark allowed), appending to the lists.
  // Returns false only when the file cannot be read (nothing changes then; any reason but
  // a missing file is recorded in `problems`). A syntax error, or nesting deeper than the
  // reader's limit, keeps what was read before it (recorded in `documentErrors`, with
  // `brokenOff`); a refused value keeps its previous value (recorded in `problems`). Reading
  // goes on after either.
  bool read(const std::string &path);

  // What `read` refused, one line each, e.g. "screen/width: expected an integer, got a string".
  std::vector<std::string> problems;
  // Where the file stops being one JSON object, naming it as editors take a position:
  // "configuration.json:5:3: Missing ',' or '}' in object declaration", or
  // "configuration.json: the document is an array, not an object".
  std::vector<std::string> documentErrors;
  // The text stops being JSON somewhere (a syntax error, nesting too deep): the settings after
  // that point were never read and hold their defaults.
  bool brokenOff = false;
  // Why the file as a whole was not taken, as a console line: "configuration.json:5:3: ...",
  // or "configuration: cannot read <file>: <reason>" (also in `problems` unless the file is
  // missing); empty when it was taken.
  std::string refusal;

  // Every line for the console, without its "[ERROR]: ": the document's errors as they stand,
  // then each refused value as "configuration: <problem>".
  std::vector<std::string> consoleLines() const;
};

} // namespace DezuDozore
