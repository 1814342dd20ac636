// The Sound tab on real OpenGL: both forms of mainSound give the samples computed here, over
// more than one block and a last block cut short, with progress reported; a tab that does not
// build says why with its file and line; the WAV file's header; and the soundtrack file made
// in a context of its own decodes as the demo's music, 180 s long without a music file.
#include "sound_tab/sound_tab.h"

#include "audio/decode.h"
#include "gl_window.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr uint32_t RATE = 8000;

sound_tab::Job job(const std::string &source, double seconds) {
  sound_tab::Job j;
  j.file = "sound.glsl";
  j.source = source;
  j.rate = RATE;
  j.seconds = seconds;
  return j;
}

int16_t sample(double value) { return int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)); }

class SoundTabGl : public testing::Test {
protected:
  void SetUp() override {
    if (!window.ok())
      GTEST_SKIP() << "no OpenGL 3.3 context: " << gl_test::GlWindow::lastError();
  }
  gl_test::GlWindow window;
};

TEST_F(SoundTabGl, BothFormsOfMainSoundGiveTheirSamplesBlockAfterBlock) {
  // 40 s at 8 kHz: one whole block of 512 x 512 samples and a second one cut short.
  const double seconds = 40.0;
  const std::size_t frames = std::size_t(seconds * RATE);
  const struct {
    const char *what;
    const char *source;
    std::function<std::pair<double, double>(std::size_t)> expected;
  } cases[] = {
      {"mainSound(int samp, float time)",
       "vec2 mainSound(int samp, float time) {\n"
       "  float left;\n" // starts at zero
       "  left += float(samp % 1000) / 1000.0;\n"
       "  return vec2(left, 0.5 * sin(6.2831853 * 5.0 * time));\n}\n",
       [](std::size_t i) {
         return std::make_pair(double(i % 1000) / 1000.0, 0.5 * std::sin(6.2831853 * 5.0 * double(i) / RATE));
       }},
      {"mainSound(float time), out of range clipped",
       "vec2 mainSound(in float time) { return vec2(time / 64.0, -4.0); }\n",
       [](std::size_t i) { return std::make_pair(double(i) / RATE / 64.0, -1.0); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> stereo;
    std::vector<std::string> errors;
    std::vector<double> progress;
    ASSERT_TRUE(sound_tab::render(job(c.source, seconds), stereo, errors,
                                  [&](double done) { progress.push_back(done); }))
        << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(stereo.size(), frames * 2);
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(999), std::size_t(1000),
                          std::size_t(262143), std::size_t(262144), std::size_t(300001), frames - 1}) {
      const auto want = c.expected(i);
      EXPECT_NEAR(stereo[2 * i], sample(want.first), 3) << "left of " << i;
      EXPECT_NEAR(stereo[2 * i + 1], sample(want.second), 3) << "right of " << i;
    }
    EXPECT_EQ(progress.size(), 2u);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  }
}

TEST_F(SoundTabGl, ATabThatDoesNotBuildSaysWhy) {
  const struct {
    const char *source;
    const char *found;
  } cases[] = {
      {"// one\nvec2 mainSound(int samp, float time) { return vec2(1.0) +; }\n", "sound.glsl:2:"},
      {"vec2 other(float time) { return vec2(0.0); }\n", "sound.glsl: a Sound tab defines vec2 mainSound"},
  };
  for (const auto &c : cases) {
    std::vector<int16_t> stereo;
    std::vector<std::string> errors;
    EXPECT_FALSE(sound_tab::render(job(c.source, 1.0), stereo, errors, nullptr));
    std::string all;
    for (const std::string &line : errors)
      all += line + "\n";
    EXPECT_NE(all.find(c.found), std::string::npos) << all;
  }
}

TEST(SoundTab, AWavFileHoldsSixteenBitStereoLittleEndian) {
  const std::vector<unsigned char> bytes = sound_tab::wavBytes(48000, {1, -2, 0x1234, -32768});
  ASSERT_EQ(bytes.size(), 44u + 8u);
  const std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 44);
  EXPECT_EQ(header, (std::vector<unsigned char>{
                        'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                        16, 0, 0, 0, 1, 0, 2, 0, 0x80, 0xbb, 0, 0, 0x00, 0xee, 0x02, 0,
                        4, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 44, bytes.end()),
            (std::vector<unsigned char>{1, 0, 0xfe, 0xff, 0x34, 0x12, 0x00, 0x80}));
}

TEST(SoundTab, TheSoundtrackFileOfAConfigurationPlaysAsItsMusic) {
  // In a context of its own, as the exporter makes it; 180 s without a music file.
  test_support::TempDir dir;
  // A text of this run's own, so the file is rendered here, not taken from an earlier run.
  ASSERT_TRUE(dir.write("sound.glsl", "// run " + std::to_string(std::random_device()()) +
                                          "\nvec2 mainSound(int samp, float time) {\n"
                                          "  return vec2(fract(time), -fract(time));\n}\n"));
  DezuDozore::Configuration configuration;
  configuration.shaders.sound = dir.file("sound.glsl");
  configuration.shaders.majorVersion = 3;
  configuration.shaders.minorVersion = 3;
  configuration.tune.file = "";
  configuration.tune.frequency = int(RATE);
  const std::string file =
      sound_tab::soundtrackFile(configuration, Reporter(Reporter::Style::Authoring), true);
  if (file.empty())
    GTEST_SKIP() << "no off-screen OpenGL context here";
  audio::Pcm pcm;
  std::string reason;
  ASSERT_TRUE(audio::decodeFile(file.c_str(), pcm, reason)) << reason;
  EXPECT_EQ(pcm.rate, RATE);
  EXPECT_EQ(pcm.channels, 2u);
  EXPECT_EQ(pcm.frames, uint64_t(180 * RATE));
  // 2.5 s in: fract(time) is 0.5.
  const std::size_t at = std::size_t(2.5 * RATE) * 2;
  EXPECT_NEAR(pcm.samples.data()[at], sample(0.5), 3);
  EXPECT_NEAR(pcm.samples.data()[at + 1], sample(-0.5), 3);
  // A second start with the same tab takes the file made.
  EXPECT_EQ(sound_tab::soundtrackFile(configuration, Reporter(Reporter::Style::Authoring), true), file);
  std::string error;
  EXPECT_EQ(sound_tab::cachePath(sound_tab::jobFor(configuration, Reporter(Reporter::Style::Authoring)), error),
            file);
  std::remove(file.c_str());
}

} // namespace
