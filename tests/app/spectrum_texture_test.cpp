// The `spectrum` sampler on real OpenGL with a real decoded soundtrack (a 1 kHz sine written
// as a WAV file and played on the silent output): the shader reads the 1 kHz bin bright and far
// bins dark, row 1 follows the sine, the same time gives the same texels by playing and by
// seeking, release mode draws it alike, an image named `spectrum` keeps the name, and with no
// soundtrack the texture is silence.
#include "frame_fixture.h"

#include "audio/audio.h"
#include "engine/soundtrack_samples.h"
#include "live.h"
#include "sound_files.h"
#include "spectrum/spectrum.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

const uint32_t RATE = 44100;
const double PI = 3.14159265358979323846;

// Three bands of the 64 x 48 window, one texel per pixel column: bins 16 to 79 (1 kHz is bin
// 46), bins 0 to 504 in steps of 8, and waveform samples 0 to 504 in steps of 8.
const char *const SAMPLING = R"(#version 330 core
uniform sampler2D spectrum;
out vec4 colour;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  int texel = p.y < 16 ? p.x + 16 : p.x * 8;
  int row = p.y < 32 ? 0 : 1;
  colour = vec4(texelFetch(spectrum, ivec2(texel, row), 0).r, 0.0, 0.0, 1.0);
}
)";

struct Texels {
  int near[64], far[64], wave[64];
  bool operator==(const Texels &o) const {
    return std::equal(near, near + 64, o.near) && std::equal(far, far + 64, o.far) &&
           std::equal(wave, wave + 64, o.wave);
  }
};

class SpectrumTextureTest : public gl_test::HostFrameTest {
protected:
  void SetUp() override {
    HostFrameTest::SetUp();
    if (HasFatalFailure())
      return;
    audioForceSilentOutput(true);
    std::vector<int16_t> sine(size_t(RATE) * 4 * 2);
    for (size_t f = 0; f < sine.size() / 2; ++f)
      sine[2 * f] = sine[2 * f + 1] =
          int16_t(std::lround(16384.0 * std::sin(2 * PI * 1000.0 * double(f) / RATE)));
    ASSERT_TRUE(writeWav(path("sine.wav"), sine, 2, RATE));
    shaders(SAMPLING);
  }
  void TearDown() override {
    stopLive(player);
    player.music.cleanUp();
    HostFrameTest::TearDown();
  }

  // The frame for `time` as the engine makes it, read back one texel per pixel.
  Texels frameAt(double time) {
    engine.advanceTo(time);
    drawFrame(time);
    glFinish();
    unsigned char rgba[48][64][4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    Texels t;
    for (int x = 0; x < 64; ++x) {
      t.near[x] = rgba[8][x][0];
      t.far[x] = rgba[24][x][0];
      t.wave[x] = rgba[40][x][0];
    }
    return t;
  }
};

TEST_F(SpectrumTextureTest, ASineIsBrightAtItsBinDarkFarFromItAndRowOneIsItsWave) {
  ASSERT_TRUE(player.music.initialize(int(RATE), path("sine.wav")));
  ASSERT_TRUE(open());
  startLive(player);
  const double time = 2.0 + 0.5 / 60;
  player.music.seek(time);
  const Texels t = frameAt(player.music.position());

  EXPECT_GE(t.near[46 - 16], 250) << "the 1 kHz bin";
  for (int x = 0; x < 64; ++x) {
    if (std::abs(x + 16 - 46) >= 25) {
      EXPECT_EQ(t.near[x], 0) << "bin " << x + 16;
    }
    if (std::abs(x * 8 - 46) >= 40) {
      EXPECT_EQ(t.far[x], 0) << "bin " << x * 8;
    }
  }
  // The waveform: the 512 samples before the analysis at 2 s, as decoded from the file.
  const int64_t end = spectrum::analysisAt(time) * RATE / 60;
  for (int x = 0; x < 64; ++x) {
    const double sample = std::lround(16384.0 * std::sin(2 * PI * 1000.0 * double(end - 512 + 8 * x) / RATE)) / 32768.0;
    EXPECT_NEAR(t.wave[x], 128.0 * (sample + 1.0), 1.0) << "sample " << 8 * x;
  }

  // The texels are the analysis library's picture, uploaded unchanged.
  DezuDozore::SoundtrackSamples samples;
  samples.follow(player.music.handle());
  spectrum::Analyser reference;
  const spectrum::Picture &p = reference.pictureAt(time, samples);
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(t.near[x], p[size_t(x + 16)]);
    EXPECT_EQ(t.far[x], p[size_t(x * 8)]);
    EXPECT_EQ(t.wave[x], p[size_t(512 + x * 8)]);
  }
}

TEST_F(SpectrumTextureTest, TheSameTimeGivesTheSameTexelsByPlayingSeekingAndInReleaseMode) {
  // A chirp, so that every analysis differs.
  ASSERT_TRUE(writeWav(path("chirp.wav"), chirp(RATE * 4, 2, RATE), 2, RATE));
  ASSERT_TRUE(player.music.initialize(int(RATE), path("chirp.wav")));
  ASSERT_TRUE(open());
  startLive(player);

  // Played: frames follow the running clock from 1 s until it passes 1.5 s, then it pauses.
  player.music.seek(1.0);
  player.music.play();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Texels previous = frameAt(player.music.position());
  int changes = 0;
  while (player.music.position() < 1.5 && std::chrono::steady_clock::now() < deadline) {
    const Texels now = frameAt(player.music.position());
    changes += now == previous ? 0 : 1;
    previous = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  player.music.pause();
  const double time = player.music.position();
  ASSERT_GE(time, 1.5);
  const Texels played = frameAt(time);
  EXPECT_GT(changes, 0) << "the texture did not move while playing";
  // Paused, it stands still.
  EXPECT_EQ(frameAt(player.music.position()), played);

  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release, seeking" : "authoring, seeking");
    configuration.demo.release = release;
    stopLive(player); // a fresh texture and analyser: nothing kept from the frames above
    startLive(player);
    player.music.seek(3.5);
    frameAt(player.music.position());
    player.music.seek(time);
    EXPECT_EQ(frameAt(player.music.position()), played);
  }
}

TEST_F(SpectrumTextureTest, WithoutASoundtrackTheTextureIsSilence) {
  EXPECT_FALSE(player.music.initialize(int(RATE), path("missing.ogg")));
  ASSERT_TRUE(open());
  startLive(player);
  player.music.play();
  const Texels t = frameAt(player.music.position() + 1.0);
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(t.near[x], 0);
    EXPECT_EQ(t.far[x], 0);
    EXPECT_EQ(t.wave[x], 128);
  }
}

TEST_F(SpectrumTextureTest, AnImageNamedSpectrumKeepsTheName) {
  ASSERT_TRUE(player.music.initialize(int(RATE), path("sine.wav")));
  DezuDozore::Textures::Texture green;
  green.name = "spectrum";
  green.width = green.height = 1;
  green.pixels = {0, 255, 0, 255};
  shaders(R"(#version 330 core
uniform sampler2D spectrum;
out vec4 colour;
void main() { colour = vec4(texture(spectrum, vec2(0.5)).rgb, 1.0); }
)");
  ASSERT_TRUE(open());
  engine.loadImages({green});
  ASSERT_TRUE(rebuild());
  startLive(player);
  player.music.seek(2.0);
  engine.advanceTo(2.0);
  drawFrame(2.0);
  EXPECT_TRUE(gl_test::pixelNear(centreX, centreY, {0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
