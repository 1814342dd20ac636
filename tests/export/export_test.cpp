// The exporter end to end: the real program renders the test demo with no display, and the
// files it writes are read back with FFmpeg's command-line tools: frame count, rate, size,
// duration, colour tags, the sound's length, exact pixels of lossless video and PNG frames,
// byte-identical repeats, and the bad input, Ctrl+C and full-disk cases leaving nothing behind.
#include "export_demo.h"

#include "player_process.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sstream>
#include <thread>

namespace {

using export_test::expectedColour;
using player_test::PlayerRun;
using player_test::shell;

std::set<std::string> listing(const std::string &directory) {
  std::set<std::string> names;
  if (DIR *dir = opendir(directory.c_str())) {
    while (dirent *entry = readdir(dir))
      names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::string quoted(const std::string &text) { return "'" + text + "'"; }

// One ffprobe field of the first stream of a kind ("v" or "a"), frames counted by decoding.
std::string probe(const std::string &file, const char *stream, const char *field) {
  std::string out;
  shell(std::string("ffprobe -v error -count_frames -select_streams ") + stream +
            ":0 -show_entries stream=" + field + " -of default=nw=1:nk=1 " + quoted(file),
        &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

// Decoded sound frames of the first audio stream, at the stream's own rate.
long soundFrames(const std::string &file) {
  std::string out;
  shell("ffmpeg -v error -i " + quoted(file) + " -map 0:a:0 -ac 1 -f s16le - | wc -c", &out);
  return std::atol(out.c_str()) / 2;
}

// Every frame decoded to RGB, top row first.
std::string rgbFrames(const std::string &file) {
  std::string out;
  shell("ffmpeg -v error -i " + quoted(file) + " -map 0:v:0 -f rawvideo -pix_fmt rgb24 -", &out);
  return out;
}

class ExportTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    export_test::writeExportDemo(dir);
  }

  // Runs the exporter in the demo's directory, with no display unless `display`.
  PlayerRun run(const std::vector<std::string> &args, bool display = false) {
    player_test::Options options;
    options.executable = SHADER_SYSTEM_EXPORT_EXECUTABLE;
    options.args = args;
    options.withoutDisplay = !display;
    options.deadline = std::chrono::seconds(120);
    return player_test::runPlayer(dir, options);
  }

  // Runs and expects success, with the one-line summary.
  void exportOk(const std::vector<std::string> &args, bool display = false) {
    const PlayerRun result = run(args, display);
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(player_test::lines(result.out).size(), 1u) << result.out;
    EXPECT_EQ(result.out.rfind("export: ", 0), 0u) << result.out;
  }

  std::string path(const std::string &name) const { return dir.file(name); }

  player_test::TempDir dir;
};

// The container's codecs and tags, the picture's size and rate and every frame, and the sound
// as long as the soundtrack: 3 s, which at 10 fps is exactly 30 frames. The container's sound
// length is exact to a sample; decoders may add the end of the last codec frame (MP4 marks
// AAC's padding in its edit list, which the decoding tool does not trim at the end).
TEST_F(ExportTest, EachContainerHoldsEveryFrameAndTheWholeSoundtrack) {
  const struct {
    const char *file;
    const char *video;
    const char *audio;
    long rate;
    long codecFrame; // samples of sound the decoder may give past the end
  } cases[] = {
      {"clip.mp4", "h264", "aac", 44100, 1024},
      {"clip.mkv", "h264", "flac", 44100, 0},
      {"clip.webm", "vp9", "opus", 48000, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    exportOk({"-o", c.file, "--fps", "10"});
    const std::string file = path(c.file);
    EXPECT_EQ(probe(file, "v", "codec_name"), c.video);
    EXPECT_EQ(probe(file, "v", "width"), "80");
    EXPECT_EQ(probe(file, "v", "height"), "60");
    EXPECT_EQ(probe(file, "v", "r_frame_rate"), "10/1");
    EXPECT_EQ(probe(file, "v", "nb_read_frames"), "30");
    EXPECT_EQ(probe(file, "v", "color_space"), "bt709");
    EXPECT_EQ(probe(file, "v", "color_primaries"), "bt709");
    EXPECT_EQ(probe(file, "v", "color_transfer"), "bt709");
    EXPECT_EQ(probe(file, "v", "color_range"), "tv");
    EXPECT_EQ(probe(file, "a", "codec_name"), c.audio);
    EXPECT_EQ(probe(file, "a", "sample_rate"), std::to_string(c.rate));
    EXPECT_EQ(probe(file, "a", "channels"), "2");
    const long expected = static_cast<long>(export_test::soundtrackSeconds * c.rate);
    const long decoded = soundFrames(file);
    EXPECT_GE(decoded, expected - 1);
    EXPECT_LE(decoded, expected + 1 + c.codecFrame);
    const double stated = std::atof(probe(file, "a", "duration").c_str());
    if (stated > 0.0) { // Matroska states no length per stream
      EXPECT_NEAR(stated, export_test::soundtrackSeconds, 1.0 / c.rate);
    }
    // Nothing but the video is left: no temporary file.
    for (const std::string &name : listing(dir.path()))
      EXPECT_TRUE(name == "." || name == ".." || name[0] != '.') << name;
  }
}

TEST_F(ExportTest, RationalRatesAndPartsOfTheSoundtrackKeepTheirExactLength) {
  // 60000/1001 over 1.5 s: 89.91 frames, so 90; the sound is 1.5 s exactly.
  exportOk(
      {"-o", "ntsc.mp4", "--fps", "60000/1001", "--from", "0.5", "--to", "2", "--size", "64x48"});
  const std::string file = path("ntsc.mp4");
  EXPECT_EQ(probe(file, "v", "r_frame_rate"), "60000/1001");
  EXPECT_EQ(probe(file, "v", "nb_read_frames"), "90");
  EXPECT_EQ(probe(file, "v", "width"), "64");
  EXPECT_NEAR(std::atof(probe(file, "a", "duration").c_str()), 1.5, 1.0 / 44100);
  EXPECT_NEAR(std::atof(probe(file, "v", "duration").c_str()), 90 * 1001.0 / 60000, 1e-6);
}

// Lossless video and PNG frames give back exactly what the shader drew: the frame's time from
// its index, the track's value at that time, the output size as `resolution`, the right way up.
TEST_F(ExportTest, LosslessOutputHoldsExactlyTheDrawnPixels) {
  // Lossless video is RGB, so odd sizes are fine there.
  const struct {
    const char *file;
    int width, height;
  } cases[] = {
      {"exact.mkv", 40, 30}, {"exact.mp4", 41, 31}, {"exact.webm", 39, 30}, {"frames", 41, 31}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const bool png = std::string(c.file) == "frames";
    const int width = c.width, height = c.height;
    std::vector<std::string> args = {
        "--from", "1",  "--to",   "2",
        "--fps",  "10", "--size", std::to_string(width) + "x" + std::to_string(height)};
    if (png) {
      args.insert(args.end(), {"--frames", c.file});
    } else {
      args.insert(args.end(), {"-o", c.file, "--lossless"});
    }
    exportOk(args);
    std::string frames;
    if (png) {
      for (int i = 0; i < 10; ++i) {
        std::vector<unsigned char> rgb;
        unsigned w = 0, h = 0;
        char name[32];
        std::snprintf(name, sizeof name, "frames/frame_%06d.png", i);
        ASSERT_EQ(lodepng::decode(rgb, w, h, path(name), LCT_RGB, 8), 0u) << name;
        ASSERT_EQ(w, static_cast<unsigned>(width));
        ASSERT_EQ(h, static_cast<unsigned>(height));
        frames.append(rgb.begin(), rgb.end());
      }
      EXPECT_EQ(listing(path("frames")).size(), 12u) << "10 frames, . and ..";
    } else {
      frames = rgbFrames(path(c.file));
    }
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
    ASSERT_EQ(frames.size(), 10 * frameBytes);
    for (int i : {0, 4, 5, 9}) {
      const auto want = expectedColour(1.0 + i / 10.0, width);
      const unsigned char *frame =
          reinterpret_cast<const unsigned char *>(frames.data()) + i * frameBytes;
      for (const auto &at :
           {std::array<int, 2>{0, 1}, {width - 1, height - 1}, {width / 2, height / 2}}) {
        const unsigned char *pixel = frame + (at[1] * width + at[0]) * 3;
        EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), want)
            << "frame " << i << " pixel (" << at[0] << ", " << at[1] << ") from the top left";
      }
      const unsigned char *top = frame + 7 * 3;
      EXPECT_EQ((std::array<int, 3>{top[0], top[1], top[2]}), (std::array<int, 3>{255, 255, 255}))
          << "frame " << i << ": the top row is white";
    }
  }
}

TEST_F(ExportTest, TwoExportsAreIdenticalByteForByte) {
  for (const char *name : {"a.mp4", "b.mp4", "a.webm", "b.webm"})
    exportOk({"-o", name, "--to", "1", "--fps", "25"});
  const std::string mp4 = player_test::readFile(path("a.mp4"));
  ASSERT_GT(mp4.size(), 1000u);
  EXPECT_TRUE(mp4 == player_test::readFile(path("b.mp4")));
  const std::string webm = player_test::readFile(path("a.webm"));
  ASSERT_GT(webm.size(), 1000u);
  EXPECT_TRUE(webm == player_test::readFile(path("b.webm")));
}

// With a display the context is a hidden window's; the picture must not depend on that.
TEST_F(ExportTest, AHiddenWindowDrawsWhatTheSurfacelessContextDraws) {
  const char *display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    GTEST_SKIP() << "no display";
  exportOk({"-o", "egl.mkv", "--lossless", "--to", "2", "--fps", "10"}, false);
  exportOk({"-o", "glx.mkv", "--lossless", "--to", "2", "--fps", "10"}, true);
  const std::string frames = rgbFrames(path("egl.mkv"));
  ASSERT_EQ(frames.size(), 20u * 80 * 60 * 3);
  EXPECT_TRUE(frames == rgbFrames(path("glx.mkv")));
}

TEST_F(ExportTest, BadInputIsRefusedBeforeAnyFrameAndLeavesNothing) {
  const struct {
    std::vector<std::string> args;
    const char *message;
    void (*setUp)(const TempDir &);
  } cases[] = {
      {{"-o", "out.avi"}, "out.avi: unknown extension", nullptr},
      {{"-o", "configuration.json/out.mp4"},
       "configuration.json/out.mp4: Not a directory",
       nullptr},
      {{"-o", "missing/out.mp4"}, "missing/out.mp4: No such file or directory", nullptr},
      {{"--frames", "configuration.json"}, "configuration.json: not a directory", nullptr},
      {{"-o", "out.mp4", "--size", "0x60"}, "--size 0x60: expected WxH, both above 0", nullptr},
      {{"-o", "out.mp4", "--size", "100000x60"}, "size 100000x60 is outside 1x1 to ", nullptr},
      {{"-o", "out.mp4", "--size", "16384x16384"},
       "size 16384x16384: its frames would take 7168 MiB, more than the 2048 MiB an export may use",
       nullptr},
      {{"-o", "out.mp4", "--size", "81x60"},
       "size 81x60: 4:2:0 video needs an even width and height",
       nullptr},
      {{"-o", "out.mp4", "--quality", "52"}, "--quality 52: H.264 takes 0 to 51", nullptr},
      {{"-o", "out.mp4", "--fps", "0"}, "--fps 0: expected N or N/D, both above 0", nullptr},
      {{"-o", "out.mp4", "--fps", "30/0"}, "--fps 30/0: expected N or N/D", nullptr},
      {{"-o", "out.mp4", "--fps", "-30"}, "--fps -30: expected N or N/D", nullptr},
      {{"-o", "out.mp4", "--from", "2", "--to", "1"}, "--from 2 is not before --to 1", nullptr},
      {{"-o", "out.mp4", "--from", "4"}, "--from 4 is not before the end, 3 s", nullptr},
      {{"-o", "out.mp4", "--frobnicate"}, "unknown option --frobnicate", nullptr},
      {{"missing.json", "-o", "out.mp4"}, "cannot read missing.json", nullptr},
      {{}, "no output: give -o FILE or --frames DIR", nullptr},
      {{"-o", "out.mp4"}, "the shaders do not build", export_test::breakFragmentShader},
      {{"-o", "out.mp4"},
       "no soundtrack to take the length from: give --to",
       [](const TempDir &d) { export_test::writeExportDemo(d, 80, 60, false); }},
  };
  for (const auto &c : cases) {
    std::string command;
    for (const std::string &a : c.args)
      command += " " + a;
    SCOPED_TRACE(command);
    export_test::writeExportDemo(dir);
    if (c.setUp != nullptr)
      c.setUp(dir);
    const std::set<std::string> before = listing(dir.path());
    const PlayerRun result = run(c.args);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(std::string("[ERROR]: export: ") + c.message), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(listing(dir.path()), before) << "a file was left behind";
  }
}

TEST_F(ExportTest, AShaderThatDoesNotBuildShowsItsLog) {
  export_test::breakFragmentShader(dir);
  const PlayerRun result = run({"-o", "out.mp4"});
  EXPECT_EQ(result.status, 1);
  // The log names the file, line and column of the fault.
  EXPECT_NE(result.err.find("[ERROR]: fragment.glsl:3:"), std::string::npos) << result.err;
}

// On a terminal (here a pseudo-terminal made by `script`) the progress line is rewritten in
// place and wiped before the summary; off a terminal (every other test) only the summary shows.
TEST_F(ExportTest, OnATerminalAProgressLineIsRewrittenInPlace) {
  player_test::Options options;
  options.executable = "/bin/sh";
  options.args = {"-c", std::string("script -qec '") + SHADER_SYSTEM_EXPORT_EXECUTABLE +
                            " -o tty.mp4 --fps 10' /dev/null"};
  options.withoutDisplay = true;
  options.deadline = std::chrono::seconds(120);
  const PlayerRun result = player_test::runPlayer(dir, options);
  ASSERT_TRUE(result.exited);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::size_t progress = result.out.find("\rframe 0/30   0%");
  const std::size_t wiped = result.out.rfind("\r\033[K");
  const std::size_t summary =
      result.out.find("export: tty.mp4: 30 frames 80x60 at 10 fps, 3.000 s with sound");
  ASSERT_NE(progress, std::string::npos) << result.out;
  ASSERT_NE(wiped, std::string::npos) << result.out;
  ASSERT_NE(summary, std::string::npos) << result.out;
  EXPECT_LT(progress, wiped);
  EXPECT_LT(wiped, summary);
}

// Ctrl+C in the middle: the export stops, says so and removes the part it wrote.
TEST_F(ExportTest, CtrlCStopsAndRemovesThePartialFile) {
  player_test::Options options;
  options.executable = SHADER_SYSTEM_EXPORT_EXECUTABLE;
  // Far more frames than can be drawn before the signal comes.
  options.args = {"-o", "long.mkv", "--fps", "5000", "--size", "320x240"};
  options.withoutDisplay = true;
  options.deadline = std::chrono::seconds(120);
  bool sawPartial = false;
  options.whileRunning = [&](int pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sawPartial && std::chrono::steady_clock::now() < end) {
      for (const std::string &name : listing(dir.path()))
        sawPartial = sawPartial || name.rfind(".long.mkv.", 0) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Some frames on: the encoder has written into the file by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGINT);
  };
  const std::set<std::string> before = listing(dir.path());
  const PlayerRun result = player_test::runPlayer(dir, options);
  ASSERT_TRUE(sawPartial) << "the export never started writing";
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_NE(result.err.find("[ERROR]: export: stopped by Ctrl+C; the partial output was removed"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(listing(dir.path()), before);
}

// A full disk, played by a file-size limit: the write fails, the export says why and removes
// the file.
TEST_F(ExportTest, AFullDiskStopsTheExportAndRemovesThePartialFile) {
  player_test::Options options;
  options.executable = "/bin/sh";
  options.args = {"-c", std::string("ulimit -f 100 && exec ") + SHADER_SYSTEM_EXPORT_EXECUTABLE +
                            " -o full.mkv --fps 10"};
  options.withoutDisplay = true;
  options.deadline = std::chrono::seconds(120);
  const std::set<std::string> before = listing(dir.path());
  const PlayerRun result = player_test::runPlayer(dir, options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("full.mkv: File too large; the partial output was removed"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(listing(dir.path()), before);
}

} // namespace
