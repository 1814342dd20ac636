// Shadertoy's Sound tab made into the demo's soundtrack: the tab's `mainSound` drawn, a
// block of 512 x 512 samples at a time, into a float picture that is read back as stereo
// 16-bit samples, for the music's length (or 180 s without a music file) at the configured
// rate. The result is written as a WAV file in the system's temporary folder, named after
// what made it, so the music, the spectrum texture and exports take it like any soundtrack,
// and a second start with the same tab reuses it.
#pragma once

#include "engine/configuration.h"
#include "engine/reporter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sound_tab {

// Without a music file the tab plays this long, as on Shadertoy; a longer one is cut here.
constexpr double DEFAULT_SECONDS = 180.0;
constexpr double MAX_SECONDS = 600.0;

struct Job {
  std::string file;   // for messages
  std::string source; // the tab's text
  std::string common; // the Common tab's text
  std::string commonFile;
  int majorVersion = 3;
  int minorVersion = 3;
  uint32_t rate = 44100;
  double seconds = DEFAULT_SECONDS;
};

// Renders `job` in the current OpenGL context into interleaved stereo samples. `progress`
// gets the fraction done after each block. False with the console's lines in `errors` (the
// compile log located in the tab's and Common's files) when the tab does not build.
bool render(const Job &job, std::vector<int16_t> &stereo, std::vector<std::string> &errors,
            const std::function<void(double)> &progress);

// A WAV file's bytes for 16-bit stereo `samples` at `rate`, every field little-endian.
std::vector<unsigned char> wavBytes(uint32_t rate, const std::vector<int16_t> &samples);

// The job of `configuration`'s Sound tab: its files read (failures reported), the context's
// version, the rate, and the music file's length (or DEFAULT_SECONDS, at most MAX_SECONDS).
Job jobFor(const DezuDozore::Configuration &configuration, const Reporter &reporter);
// Where the WAV file of `job` goes: the system's temporary folder, named after all that makes
// it; "" (with the reason in `error`) when there is no such folder.
std::string cachePath(const Job &job, std::string &error);

// The soundtrack of `configuration`'s Sound tab (`shaders/sound`): the path of its WAV file,
// rendered now (in the current context, or with `ownContext` in an off-screen one of its own)
// unless an earlier run left it. "" with the reason reported when it cannot be made; a
// progress line on the reporter's info when rendering takes more than a second.
std::string soundtrackFile(const DezuDozore::Configuration &configuration, const Reporter &reporter,
                           bool ownContext);

} // namespace sound_tab
