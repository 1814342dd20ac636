// The `spectrum` texture in exported frames: the real exporter renders a demo whose shader
// copies the texture into the picture, one texel per pixel, over a soundtrack of a pure tone
// whose two channels differ, at a rate other than the output's. Every checked frame must hold
// exactly the picture that the player's own soundtrack source gives for that frame's time.
#include "audio/audio.h"
#include "engine/soundtrack_samples.h"
#include "options.h"
#include "player_process.h"
#include "sound_files.h"
#include "spectrum/spectrum.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdio>

namespace {

using player_test::PlayerRun;

const uint32_t RATE = 48000;
// 1500 Hz at 48 kHz falls on bin 64 of a 2048-point transform.
const double TONE = 1500.0;
const int TONE_BIN = 64;
const double PI = 3.14159265358979323846;
// Frames at 7 per second from 0.51 s: none of them falls on an analysis boundary.
const double FROM = 0.51;
const video_export::Rational FPS{7, 1};
const int FRAMES = 7;

// One output pixel per texel: the picture's bottom row (y = 0) is the spectrum, its top row
// the waveform, so the exported image, top row first, holds the waveform first.
const char *const copyingShader = R"(#version 330 core
uniform sampler2D spectrum;
out vec4 colour;
void main() {
  float value = texelFetch(spectrum, ivec2(gl_FragCoord.xy), 0).r;
  colour = vec4(value, value, value, 1.0);
}
)";

const char *const vertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

void writeDemo(const player_test::TempDir &dir, bool withMusic) {
  dir.write("configuration.json", std::string(R"({
  "demo": {"release": true, "name": "spectrum export", "group": "tests"},
  "screen": {"width": 512, "height": 2},
  "music": {"file": ")") + (withMusic ? "tone.wav" : "") + R"(", "BPM": 120, "frequency": 44100},
  "sync": {"host": "localhost", "RPB": 8},
  "shaders": {"vertex": "vertex.glsl", "fragment": "fragment.glsl",
              "majorVersion": 3, "minorVersion": 3}
}
)");
  dir.write("vertex.glsl", vertexShader);
  dir.write("fragment.glsl", copyingShader);
  // Left at half scale, right at a quarter: a source that took one channel, or did not
  // average them, would give other bytes.
  std::vector<int16_t> tone(size_t(RATE) * 3 * 2);
  for (size_t f = 0; f < tone.size() / 2; ++f) {
    const double s = std::sin(2 * PI * TONE * double(f) / RATE);
    tone[2 * f] = int16_t(std::lround(16384.0 * s));
    tone[2 * f + 1] = int16_t(std::lround(8192.0 * s));
  }
  writeWav(dir.file("tone.wav"), tone, 2, RATE);
}

// Exported frames as one byte a pixel, 512 x 2 each, top row first.
using Frame = std::vector<unsigned char>;

class SpectrumExportTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }

  void exportOk(const std::vector<std::string> &args) {
    player_test::Options options;
    options.executable = SHADER_SYSTEM_EXPORT_EXECUTABLE;
    options.args = args;
    options.withoutDisplay = true;
    options.deadline = std::chrono::seconds(120);
    const PlayerRun result = player_test::runPlayer(dir, options);
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // The PNG frames of --frames DIR, or the frames of a lossless video.
  std::vector<Frame> readFrames(const std::string &output, bool png) {
    std::vector<Frame> frames;
    if (png) {
      for (int i = 0; i < FRAMES; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/frame_%06d.png", output.c_str(), i);
        std::vector<unsigned char> rgb;
        unsigned w = 0, h = 0;
        EXPECT_EQ(lodepng::decode(rgb, w, h, dir.file(name), LCT_RGB, 8), 0u) << name;
        EXPECT_EQ(w, unsigned(spectrum::WIDTH));
        EXPECT_EQ(h, unsigned(spectrum::HEIGHT));
        frames.push_back(reds(std::string(rgb.begin(), rgb.end())));
      }
      return frames;
    }
    std::string out;
    player_test::shell("ffmpeg -v error -i '" + dir.file(output) +
                           "' -map 0:v:0 -f rawvideo -pix_fmt rgb24 -",
                       &out);
    const Frame all = reds(out);
    const size_t frameBytes = size_t(spectrum::WIDTH) * spectrum::HEIGHT;
    for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes)
      frames.emplace_back(all.begin() + long(at), all.begin() + long(at + frameBytes));
    return frames;
  }

  // The red byte of each RGB pixel: the shader writes the texel to all three.
  static Frame reds(const std::string &rgb) {
    Frame red;
    for (size_t at = 0; at + 3 <= rgb.size(); at += 3)
      red.push_back(static_cast<unsigned char>(rgb[at]));
    return red;
  }

  player_test::TempDir dir;
};

TEST_F(SpectrumExportTest, ExportedFramesHoldThePlayersPictureForTheirTime) {
  writeDemo(dir, true);
  // The player's source: the audio layer's stream of the same file, on the silent output.
  ASSERT_NE(BASS_Init(0, 44100, BASS_DEVICE_STEREO, nullptr, nullptr), 0);
  const uint32_t stream =
      BASS_StreamCreateFile(0, dir.file("tone.wav").c_str(), 0, 0, BASS_STREAM_PRESCAN);
  ASSERT_NE(stream, 0u) << audioLastError();
  DezuDozore::SoundtrackSamples played;
  played.follow(stream);
  ASSERT_EQ(played.rate(), RATE);

  const struct {
    const char *output;
    std::vector<std::string> args;
  } cases[] = {{"frames", {"--frames", "frames"}},
               {"exact.mkv", {"-o", "exact.mkv", "--lossless"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> args = {"--from", "0.51", "--to", "1.51", "--fps", "7"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    exportOk(args);
    const std::vector<Frame> frames = readFrames(c.output, c.args[0] == "--frames");
    ASSERT_EQ(frames.size(), size_t(FRAMES));
    for (int i : {0, 3, 6}) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const double time = video_export::frameTime(FROM, i, FPS);
      // A fresh analyser each time: the picture of a time cannot depend on the ones before.
      spectrum::Analyser analyser;
      const spectrum::Picture &picture = analyser.pictureAt(time, played);
      const Frame &frame = frames[size_t(i)];
      const Frame waveform(frame.begin(), frame.begin() + spectrum::WIDTH);
      const Frame bins(frame.begin() + spectrum::WIDTH, frame.end());
      EXPECT_EQ(bins, Frame(picture.begin(), picture.begin() + spectrum::WIDTH));
      EXPECT_EQ(waveform, Frame(picture.begin() + spectrum::WIDTH, picture.end()));
      EXPECT_GE(bins[TONE_BIN], 250) << "the tone's bin";
      EXPECT_EQ(bins[4 * TONE_BIN], 0) << "far from the tone";
    }
  }
  BASS_Free();
}

TEST_F(SpectrumExportTest, WithoutASoundtrackTheTextureIsSilence) {
  writeDemo(dir, false);
  exportOk({"--frames", "frames", "--to", "1", "--fps", "7"});
  for (const Frame &frame : readFrames("frames", true)) {
    ASSERT_EQ(frame.size(), size_t(spectrum::WIDTH) * spectrum::HEIGHT);
    EXPECT_EQ(Frame(frame.begin(), frame.begin() + spectrum::WIDTH),
              Frame(spectrum::WIDTH, 128)) << "a flat waveform";
    EXPECT_EQ(Frame(frame.begin() + spectrum::WIDTH, frame.end()), Frame(spectrum::WIDTH, 0))
        << "an empty spectrum";
  }
}

} // namespace
