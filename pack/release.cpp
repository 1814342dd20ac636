// One release; see release.h.
#include "release.h"

#include "demo_files.h"
#include "players.h"
#include "release_configuration.h"
#include "release_name.h"
#include "release_text.h"
#include "shader_check.h"
#include "system.h"
#include "web_release.h"
#include "zip_writer.h"

#include "json_settings/json_document.h"
#include "read_file.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace pack {

namespace fs = std::filesystem;

// Packs one release through the steps of Release, which main calls in a fixed order until one
// returns false. enterDemo settles the paths, readConfiguration fills document, configuration and
// the release's names, and later steps gather entries, which write puts in the zip. prepareOutput
// must come before addVideo and write, as both create files in workDirectory. Every step after
// enterDemo first tests for a stop request and then returns without a message, leaving that to
// failed.
void packError(const std::string &text) { std::cerr << "[ERROR]: pack: " << text << std::endl; }

namespace {

// The result depends on the working directory, so enterDemo calls this before it changes to the
// demo's. Normalising works on the text alone: "/a/../b/r.zip" becomes "/b/r.zip" without a look
// at the disk.
std::string absolute(const std::string &path) {
  std::error_code error;
  const fs::path made = fs::absolute(path, error);
  return error ? path : made.lexically_normal().string();
}

std::string megabytes(uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

} // namespace

Release::Release(Options given)
    : options(std::move(given)), started(std::chrono::steady_clock::now()) {}

// This matters after success too: write has moved the zip out by then, and an exported video still
// lies in the directory. The error_code form keeps a failed removal from throwing out of the
// destructor.
Release::~Release() {
  if (!workDirectory.empty()) {
    std::error_code error;
    fs::remove_all(workDirectory, error);
  }
}

bool Release::enterDemo() {
  programDirectory = pack::programDirectory();
  outputShown = options.output;
  if (!options.output.empty())
    options.output = absolute(options.output);
  options.sourceTree = options.sourceTree.empty() ? sourceTreeOf(programDirectory)
                                                  : absolute(options.sourceTree);
  const std::string here = absolute(".");
  std::string error;
  std::error_code status;
  if (!fs::is_directory(options.demoDir, status)) {
    packError(options.demoDir + ": " +
              (fs::exists(options.demoDir, status) ? "not a directory" : "no such directory"));
    return false;
  }
  if (!enterDirectory(options.demoDir, error)) {
    packError(options.demoDir + ": " + error);
    return false;
  }
  // Without -o the zip goes where the pack was started, named from the configuration.
  outputFolder = options.output.empty() ? here : "";
  return true;
}

bool Release::readConfiguration() {
  if (stopRequested())
    return false;
  std::string text, reason;
  if (!read_file::whole(CONFIGURATION, read_file::CONFIGURATION_CAP, text, reason)) {
    packError(std::string(CONFIGURATION) + ": " + reason + " (is " + options.demoDir +
              " a demo's directory?)");
    return false;
  }
  // The file is read in two forms: parsed.root keeps which keys were written, for references and
  // releaseConfiguration, while configuration holds the settings as the engine reads them.
  json_settings::JsonDocument parsed = json_settings::parseDocument(text);
  configuration.read(CONFIGURATION);
  // The player goes on with what it could read; a release must be what its author saw. Where
  // the text stops being one JSON object is named as the player names it ("file:line:col:").
  for (const std::string &line : configuration.documentErrors)
    packError(line);
  if (!configuration.documentErrors.empty())
    return false;
  bool refused = false;
  for (const std::string &problem : configuration.problems) {
    packError(std::string(CONFIGURATION) + ": " + problem);
    refused = true;
  }
  document = std::move(parsed.root);
  program = fileName(configuration.demo.name);
  if (!outputFolder.empty()) {
    // The "-web" ending gives a demo's two kinds of release different default zips, so packing one
    // does not replace the other.
    folder = releaseName(configuration.demo.group, configuration.demo.name) +
             (options.web ? "-web" : "");
    options.output = outputFolder + "/" + folder + ".zip";
    outputShown = folder + ".zip";
  } else {
    // "/out/Demo.zip" gives the folder "Demo". parseOptions has checked for ".zip" with a
    // character before it, so the subtraction cannot wrap.
    folder = fs::path(options.output).filename().string();
    folder.resize(folder.size() - 4);
  }
  return !refused;
}

bool Release::collectFiles() {
  if (stopRequested())
    return false;
  const DemoFiles files = collect(".", references(configuration, document));
  for (const std::string &problem : files.problems)
    packError(problem);
  const Json::Value &demo = static_cast<const Json::Value &>(document)["demo"];
  const Json::Value end = demo.isObject() ? demo["end"] : Json::Value();
  // This must agree with releaseConfiguration, which writes "quit" for a missing or null end and
  // replaces a "demo" that is not an object; ends is true in those cases as well.
  const bool ends = end.isNull() || end == "quit";
  entries.push_back(Entry{RELEASE_TEXT, "",
                          releaseText(configuration.demo.name, configuration.demo.group, program,
                                      ends, options.video ? program + ".mp4" : ""),
                          false, "the release's text"});
  entries.push_back(Entry{CONFIGURATION, "", releaseConfiguration(document), false,
                          "the configuration"});
  entries.insert(entries.end(), files.entries.begin(), files.entries.end());
  return files.problems.empty();
}

bool Release::prepareOutput() {
  if (stopRequested())
    return false;
  const fs::path output(options.output);
  std::error_code error;
  // Checked this early because the rename in write cannot put a file over a directory, and would
  // fail only after the shaders, players and video were done.
  if (fs::is_directory(output, error)) {
    packError(outputShown + ": is a directory");
    return false;
  }
  const std::string parent = output.parent_path().string();
  if (!fs::is_directory(parent, error)) {
    packError(outputShown + ": the folder " + parent + " does not exist");
    return false;
  }
  std::string reason;
  // The directory sits in the output's own folder so that write's rename stays on one filesystem.
  // Once workDirectory is set, the destructor removes it whichever step fails.
  workDirectory = makePrivateDirectory(parent, "." + output.filename().string() + ".", reason);
  if (workDirectory.empty()) {
    packError(outputShown + ": cannot write in " + parent + ": " + reason);
    return false;
  }
  return true;
}

bool Release::buildShaders() {
  if (stopRequested())
    return false;
  std::string error;
  if (!shadersBuild(configuration, error)) {
    packError(error);
    return false;
  }
  return true;
}

bool Release::addPlayers() {
  if (stopRequested())
    return false;
  if (options.web)
    return true;
  std::vector<std::string> problems;
  // The pack:: is needed, as the plain name would find this member, which takes no arguments.
  const bool added = pack::addPlayers(options.sourceTree, program, entries, problems);
  for (const std::string &problem : problems)
    packError(problem);
  return added;
}

bool Release::addWebPage() {
  if (stopRequested())
    return false;
  if (!options.web)
    return true;
  std::vector<std::string> problems;
  const bool made = makeWebPage(options.sourceTree, configuration.demo.name,
                                configuration.demo.group, CONFIGURATION, entries, problems);
  for (const std::string &problem : problems)
    packError(problem);
  return made;
}

bool Release::addVideo() {
  if (stopRequested())
    return false;
  if (!options.video)
    return true;
  const std::string exporter = programDirectory + "/shader-system-export";
  std::error_code status;
  // With an empty programDirectory the exporter's path would be "/shader-system-export", at the
  // filesystem's root, so that case is refused before the lookup.
  if (programDirectory.empty() || !fs::is_regular_file(exporter, status)) {
    packError("--video: shader-system-export is not beside this program in " + programDirectory);
    return false;
  }
  // The video is as long as the soundtrack, as the exporter makes it by default.
  if (configuration.tune.file.empty() || !fs::is_regular_file(configuration.tune.file, status)) {
    packError("--video: the demo has no soundtrack to take the video's length from");
    return false;
  }
  // The row added below refers to the video by this path, so the file must stay there until write
  // is done.
  const std::string video = workDirectory + "/" + program + ".mp4";
  std::cout << "[INFO]: pack: exporting the video " << program << ".mp4" << std::endl;
  std::string error;
  const int exitStatus = runProgram({exporter, CONFIGURATION, "-o", video}, error);
  if (exitStatus != 0) {
    if (!stopRequested())
      packError(error.empty() ? "--video: the export failed with exit status " +
                                    std::to_string(exitStatus) + " (its messages are above)"
                              : "--video: " + error);
    return false;
  }
  entries.push_back(Entry{program + ".mp4", video, "", false, "the video"});
  return true;
}

bool Release::write() {
  if (stopRequested())
    return false;
  const std::vector<std::string> clashes = nameProblems(folder, entries);
  for (const std::string &problem : clashes)
    packError(problem);
  if (!clashes.empty())
    return false;
  const std::string zip = workDirectory + "/release.zip";
  std::string error;
  // The flush comes before the rename, so the output's name is not given to a zip that has yet to
  // reach the disk. A failure in either call leaves an existing output as it was.
  if (!writeZip(zip, folder, entries, stopRequested, error) || !flushToDisk(zip, error)) {
    if (!stopRequested())
      packError(error);
    return false;
  }
  std::error_code renamed;
  fs::rename(zip, options.output, renamed);
  if (renamed) {
    packError(outputShown + ": " + renamed.message());
    return false;
  }
  std::error_code sized;
  // On an error file_size returns the largest uintmax_t, so 0 is shown instead; the release is
  // already in place and the step still succeeds.
  const uintmax_t bytes = fs::file_size(options.output, sized);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  std::cout << "pack: " << outputShown << ": " << folder << "/ with " << entries.size()
            << " files, " << megabytes(sized ? 0 : bytes) << ", in " << time << std::endl;
  return true;
}

int Release::failed() const {
  // The stop is tested first because an interrupted step also returns false. 130 is 128 + 2, the
  // status a shell reports for a program ended by SIGINT.
  if (stopRequested()) {
    packError("stopped; nothing was written");
    return 130;
  }
  packError("nothing was written");
  return 1;
}

} // namespace pack
