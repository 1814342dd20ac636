// What the reloads on save (live_reload.h) keep between frames: the watch, the images being
// decoded, the reasons shown, the frame guard and the build waiting for its trial. The player
// host holds it; only live_reload.cpp reads or writes it.
#pragma once

#include "build_thread.h"
#include "frame_guard.h"
#include "shader_watch.h"

#include "engine/pipeline.h"
#include "engine/textures.h"
#include "platform/wakeup.h"

#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ReloadState {
  struct DecodedImage {
    bool ok = false;
    DezuDozore::Textures::Texture texture;
    std::string reason;
  };
  // An image being decoded for the texture of image `index`.
  struct ImageJob {
    std::size_t index;
    std::string name;
    std::future<DecodedImage> result;
  };

  std::unique_ptr<ShaderWatch> watch;
  // The text of the last rebuild, built or not: a save that leaves it as it is builds nothing.
  ShaderSources lastRead;
  std::vector<ImageJob> imageJobs;
  std::vector<std::string> shaderProblem;
  std::map<std::size_t, std::string> imageProblems; // by image index
  std::vector<std::string> configurationProblem;
  // What went wrong as the running configuration was opened (its refused values, images,
  // passes, track files), under a heading; kept until a configuration taken by a save.
  std::vector<std::string> openProblems;
  std::vector<std::string> panel;
  unsigned configurationCount = 0;
  FrameGuard guard;
  // A pipeline that built waits here for its trial; `pendingFromSave` says who asked.
  Pipeline pending;
  bool pendingFromSave = false;
  // Authoring mode: builds on a thread of their own, started at the second frame once asked
  // for (buildsOffTheFrameLoop), so that start-up does not wait for its window.
  bool buildsOffLoop = false;
  // The spare trial waits for the second frame too (tryBuildsWith).
  bool spareWaits = false;
  bool builderTried = false;
  // Word for the frame loop's pause from the build thread (a build is done); made before the
  // thread and gone after it.
  platform::Wakeup wakeup;
  BuildThread builder;
  // The build under way there: the names it was made for and who asked; a newer text that
  // came meanwhile follows it, and a build that a reloaded configuration made stale is dropped.
  ShaderInterface buildNames;
  bool buildFromSave = false;
  bool dropBuild = false;
  // Whether builds there are rehearsed in the frames' layout, and how many rehearsals in a row
  // the driver's cache did not answer for (live_reload.cpp).
  bool rehearse = true;
  int rehearsalMisses = 0;
  bool hasNewer = false;
  ShaderSources newer;
  bool newerFromSave = false;
  // The fragment files of the trial's passes, in order, to name the one that did not finish.
  std::vector<std::string> triedPassFiles;
  // Seconds between the last two frames, for the trial's time limit.
  double frameInterval = 0.0;
  ShaderWatch::Clock::time_point lastFrame{};
};

