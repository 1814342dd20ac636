// A Sound tab as the player's music: started as the player starts its music, in the window's
// context, the tab is rendered and plays as the soundtrack, for the music file's length when
// there is one and 180 s without.
#include "frame_fixture.h"

#include "shell.h"

#include "audio/audio.h"
#include "sound_tab/sound_tab.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace {

using gl_test::HostFrameTest;

TEST_F(HostFrameTest, ASoundTabPlaysAsTheMusicForItsLength) {
  audioForceSilentOutput(true);
  // A text of this run's own, so the player renders it here.
  write("sound.glsl", "// run " + std::to_string(std::random_device()()) +
                          "\nvec2 mainSound(int samp, float time) { return vec2(sin(6.2831 * 440.0 * time)); }\n");
  configuration.shaders.sound = path("sound.glsl");
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  configuration.tune.frequency = 8000;
  // Without a music file: 180 s. With one, its length (a short WAV written here).
  configuration.tune.file = "";
  std::vector<std::string> made;
  std::string error;
  made.push_back(sound_tab::cachePath(sound_tab::jobFor(configuration, player.reporter()), error));
  startMusic(player);
  EXPECT_NEAR(player.music.length(), sound_tab::DEFAULT_SECONDS, 1e-3);
  EXPECT_TRUE(std::filesystem::exists(made.back())) << made.back();
  player.music.cleanUp();

  const std::vector<int16_t> threeSeconds(3 * 8000 * 2, 0);
  const std::vector<unsigned char> wav = sound_tab::wavBytes(8000, threeSeconds);
  write("music.wav", std::string(wav.begin(), wav.end()));
  configuration.tune.file = path("music.wav");
  made.push_back(sound_tab::cachePath(sound_tab::jobFor(configuration, player.reporter()), error));
  startMusic(player);
  EXPECT_NEAR(player.music.length(), 3.0, 1e-3);
  player.music.cleanUp();
  audioForceSilentOutput(false);
  for (const std::string &file : made) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    std::remove(file.c_str());
  }
}

} // namespace
