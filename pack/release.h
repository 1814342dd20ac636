// One release packed, step by step: the demo's directory entered, its configuration read as
// the player reads it, every file it names checked, the output's folder checked, the shaders
// built headless, the players (built when missing) and the video added, then the zip written
// beside the output and renamed over it. Each step prints its own "[ERROR]: pack: ..." lines
// and returns false; nothing is written at the output unless every step succeeded, and what a
// step made in the meantime is removed.
//
// What goes in the release is `contents`, a list of rows that each step appends to: a new
// kind of content (another player, a web build) is another step adding rows.
#pragma once

#include "contents.h"
#include "options.h"

#include "engine/configuration.h"

#include <json/json.h>

#include <chrono>
#include <string>

namespace pack {

// Prints "[ERROR]: pack: <text>" on standard error.
void packError(const std::string &text);

// The configuration a demo's directory holds, which the player reads by default.
constexpr const char *CONFIGURATION = "configuration.json";

class Release {
public:
  explicit Release(Options options);
  ~Release();
  Release(const Release &) = delete;
  Release &operator=(const Release &) = delete;

  // The output's and the source tree's paths taken from the working directory, then the
  // demo's directory made the working one (its paths are relative to it, as for the player).
  bool enterDemo();
  // configuration.json as the player reads it; a syntax error or a refused value is refused.
  bool readConfiguration();
  // Every file the configuration names, each checked; all problems are listed.
  bool collectFiles();
  // The output's folder, with a private working directory in it for the zip being written.
  bool prepareOutput();
  // The shaders, pass files and images opened headless in the engine; an image it cannot use
  // is refused too.
  bool buildShaders();
  // The Windows and the portable Linux player, named after the demo (not with --web).
  bool addPlayers();
  // With --web, the demo's web page in place of the players and the demo's loose files.
  bool addWebPage();
  // With --video, the demo exported by shader-system-export (its progress shown) as an mp4.
  bool addVideo();
  // The zip in the working directory, flushed to disk and renamed to the output; prints the
  // summary on standard output.
  bool write();
  // After a failed step: says that nothing was written; the exit status (1, or 130 when a
  // signal stopped the pack).
  int failed() const;

private:
  Options options;
  std::string programDirectory;
  std::string outputShown;  // the output as the user named it, for messages
  std::string outputFolder; // without -o: where the zip named from the configuration goes
  std::string folder;      // the release's one folder: the zip's name without ".zip"
  std::string program;     // the players' name: the demo's name as a file name
  std::string workDirectory;
  Json::Value document;
  DezuDozore::Configuration configuration;
  Contents entries;
  std::chrono::steady_clock::time_point started;
};

} // namespace pack
