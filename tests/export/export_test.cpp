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
#include <fcntl.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// The fields of a clip's first video and first audio stream, from one ffprobe run that counts
// the frames by decoding. A field the clip does not state reads as "".
struct Probe {
  std::map<std::string, std::string> video, audio;
  static std::string field(const std::map<std::string, std::string> &stream, const char *name) {
    const auto found = stream.find(name);
    return found == stream.end() ? std::string() : found->second;
  }
  std::string v(const char *name) const { return field(video, name); }
  std::string a(const char *name) const { return field(audio, name); }
};

Probe probe(const std::string &file) {
  std::string out;
  shell("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,"
        "r_frame_rate,nb_read_frames,color_space,color_primaries,color_transfer,color_range,"
        "sample_rate,channels,duration -of default=nw=0 " +
            quoted(file),
        &out);
  Probe result;
  std::map<std::string, std::string> stream;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line == "[STREAM]") {
      stream.clear();
    } else if (line == "[/STREAM]") {
      const std::string type = Probe::field(stream, "codec_type");
      if (type == "video" && result.video.empty())
        result.video = stream;
      else if (type == "audio" && result.audio.empty())
        result.audio = stream;
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      stream[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return result;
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
    // What the exporter keeps in the temporary folder (a Sound tab's sound) stays in the test's.
    options.environment.push_back({"TMPDIR", dir.path()});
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
    const Probe clip = probe(file);
    EXPECT_EQ(clip.v("codec_name"), c.video);
    EXPECT_EQ(clip.v("width"), "80");
    EXPECT_EQ(clip.v("height"), "60");
    EXPECT_EQ(clip.v("r_frame_rate"), "10/1");
    EXPECT_EQ(clip.v("nb_read_frames"), "30");
    EXPECT_EQ(clip.v("color_space"), "bt709");
    EXPECT_EQ(clip.v("color_primaries"), "bt709");
    EXPECT_EQ(clip.v("color_transfer"), "bt709");
    EXPECT_EQ(clip.v("color_range"), "tv");
    EXPECT_EQ(clip.a("codec_name"), c.audio);
    EXPECT_EQ(clip.a("sample_rate"), std::to_string(c.rate));
    EXPECT_EQ(clip.a("channels"), "2");
    const long expected = static_cast<long>(export_test::soundtrackSeconds * c.rate);
    const long decoded = soundFrames(file);
    EXPECT_GE(decoded, expected - 1);
    EXPECT_LE(decoded, expected + 1 + c.codecFrame);
    const double stated = std::atof(clip.a("duration").c_str());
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
  const Probe clip = probe(file);
  EXPECT_EQ(clip.v("r_frame_rate"), "60000/1001");
  EXPECT_EQ(clip.v("nb_read_frames"), "90");
  EXPECT_EQ(clip.v("width"), "64");
  EXPECT_NEAR(std::atof(clip.a("duration").c_str()), 1.5, 1.0 / 44100);
  EXPECT_NEAR(std::atof(clip.v("duration").c_str()), 90 * 1001.0 / 60000, 1e-6);
}

// A Sound tab is the export's soundtrack: rendered in the exporter's own context for the
// music file's length, in place of the music.
TEST_F(ExportTest, ASoundTabIsTheExportsSoundtrack) {
  std::string text = player_test::readFile(path("configuration.json"));
  const std::string shaders = "\"shaders\": {";
  ASSERT_NE(text.find(shaders), std::string::npos);
  text.insert(text.find(shaders) + shaders.size(), "\"sound\": \"sound.glsl\", ");
  ASSERT_TRUE(dir.write("configuration.json", text));
  // A constant a quarter up, and half down; the temporary folder is the test's own, so the
  // export renders it.
  ASSERT_TRUE(dir.write("sound.glsl", "vec2 mainSound(int samp, float time) { return vec2(0.25, -0.5); }\n"));
  exportOk({"-o", "sound.mkv", "--fps", "10"});
  const std::string file = path("sound.mkv");
  std::string raw;
  shell("ffmpeg -v error -i " + quoted(file) + " -map 0:a:0 -f s16le -", &raw);
  // The music file's 3 s, stereo, at the configured rate.
  EXPECT_EQ(probe(file).a("sample_rate"), "44100");
  ASSERT_EQ(raw.size(), std::size_t(export_test::soundtrackSeconds * 44100) * 4);
  // Sample pairs from the middle: flac is lossless, so they are the rendered ones.
  for (std::size_t frame : {std::size_t(1000), std::size_t(44100), std::size_t(100000)}) {
    const auto at = [&](std::size_t i) {
      return int16_t(uint16_t(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8));
    };
    EXPECT_NEAR(at(2 * frame), 8192, 1) << frame;
    EXPECT_NEAR(at(2 * frame + 1), -16384, 1) << frame;
  }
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

// The encoders' threads do not follow the machine: an export on one core (the exporter pinned
// with taskset) makes the same bytes as one on all of them, in every container and lossless.
TEST_F(ExportTest, AnExportPinnedToOneCoreEqualsAnUnpinnedOne) {
  const struct {
    const char *file;
    bool lossless;
  } cases[] = {{"clip.mp4", false}, {"clip.mkv", false}, {"clip.webm", false}, {"exact.mp4", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    std::string args = std::string(" -o pinned_") + c.file + " --to 0.5 --fps 10";
    if (c.lossless)
      args += " --lossless";
    player_test::Options options;
    options.executable = "/bin/sh";
    options.args = {"-c", std::string("taskset -c 0 ") + SHADER_SYSTEM_EXPORT_EXECUTABLE + args};
    options.withoutDisplay = true;
    options.deadline = std::chrono::seconds(120);
    const PlayerRun pinned = player_test::runPlayer(dir, options);
    ASSERT_TRUE(pinned.exited);
    ASSERT_EQ(pinned.status, 0) << pinned.err;
    std::vector<std::string> unpinned = {"-o", c.file, "--to", "0.5", "--fps", "10"};
    if (c.lossless)
      unpinned.push_back("--lossless");
    exportOk(unpinned);
    const std::string bytes = player_test::readFile(path(c.file));
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes == player_test::readFile(path(std::string("pinned_") + c.file)));
  }
}

// An output that cannot be written is refused first: with a configuration that does not even
// exist, the output's problem is the one line printed, so nothing was read or drawn before.
TEST_F(ExportTest, AnOutputThatCannotBeWrittenIsRefusedBeforeTheDemoIsRead) {
  ASSERT_EQ(mkdir(path("taken.mp4").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(path("taken.webm").c_str(), 0777), 0);
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-o", "taken.mp4"}, "taken.mp4: Is a directory"},
      {{"-o", "taken.webm", "--lossless"}, "taken.webm: Is a directory"},
      {{"-o", "missing/out.mkv"}, "missing/out.mkv: No such file or directory"},
      {{"-o", "configuration.json/out.mp4"}, "configuration.json/out.mp4: Not a directory"},
      {{"--frames", "configuration.json"}, "configuration.json: not a directory"},
      {{"--frames", "missing/frames"}, "missing/frames: No such file or directory"},
  };
  const std::set<std::string> before = listing(dir.path());
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "missing.json");
    SCOPED_TRACE(args[1] + " " + args[2]);
    const PlayerRun result = run(args);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("[ERROR]: export: ") + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(listing(dir.path()), before);
  }
}

// A killed export leaves its hidden temporary file; the next export to the same output removes
// it, and keeps every file that only looks like one: other lengths or characters, another
// output's, a visible one, one readable by others, and one a running export holds.
TEST_F(ExportTest, TheNextExportRemovesWhatAKilledExportLeftAndNothingElse) {
  player_test::Options options;
  options.executable = SHADER_SYSTEM_EXPORT_EXECUTABLE;
  options.args = {"-o", "long.mkv", "--fps", "5000", "--size", "320x240"};
  options.withoutDisplay = true;
  options.deadline = std::chrono::seconds(120);
  std::string left;
  options.whileRunning = [&](int pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (left.empty() && std::chrono::steady_clock::now() < end) {
      for (const std::string &name : listing(dir.path()))
        if (name.rfind(".long.mkv.", 0) == 0)
          left = name;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
  };
  player_test::runPlayer(dir, options);
  ASSERT_FALSE(left.empty()) << "the export never started writing";
  ASSERT_TRUE(player_test::fileExists(path(left))) << "a killed export cannot clean up";

  const struct {
    const char *name;
    mode_t mode;
  } alike[] = {{".long.mkv.Ab12C", 0600},  {".long.mkv.Ab12Cd7", 0600}, {".long.mkv.Ab-12C", 0600},
               {".other.mkv.Ab12Cd", 0600}, {"long.mkv.Ab12Cd", 0600},  {".long.mkv.Ab12Cd", 0644},
               {".long.mkv.Zz9Zz9", 0600}};
  for (const auto &a : alike) {
    dir.write(a.name, "not an export's");
    ASSERT_EQ(chmod(path(a.name).c_str(), a.mode), 0);
  }
  // The last is held as a running export holds its own.
  const int held = open(path(".long.mkv.Zz9Zz9").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  exportOk({"-o", "long.mkv", "--to", "0.5", "--fps", "10"});
  close(held);
  EXPECT_FALSE(player_test::fileExists(path(left))) << left;
  for (const auto &a : alike)
    EXPECT_EQ(player_test::readFile(path(a.name)), "not an export's") << a.name;
  EXPECT_TRUE(player_test::fileExists(path("long.mkv")));
}

// A killed frames export leaves the temporary of the frame it was writing. The next export to
// the directory removes those of the frames it is about to write before its first frame, so
// they go even when that export is killed in turn; every other name stays.
TEST_F(ExportTest, AFramesExportRemovesTheTemporariesOfItsOwnFramesAndNothingElse) {
  ASSERT_EQ(mkdir(path("frames").c_str(), 0777), 0);
  // 3 s at 5000 fps: frames 0 to 14999.
  const char *const stale[] = {"frame_000000.png.part", "frame_014999.png.part"};
  const char *const alike[] = {"frame_015000.png.part",  "frame_0014999.png.part",
                               "frame_14999.png.part",   "frame_014999.png.part.old",
                               "frame_014999.PNG.part",  "frame_01499x.png.part",
                               "frame_.png.part",        "notes.part"};
  for (const char *name : stale)
    dir.write(std::string("frames/") + name, "half a frame");
  for (const char *name : alike)
    dir.write(std::string("frames/") + name, "not an export's");
  ASSERT_EQ(mkdir(path("frames/frame_014998.png.part").c_str(), 0777), 0) << "not a file";

  player_test::Options options;
  options.executable = SHADER_SYSTEM_EXPORT_EXECUTABLE;
  options.args = {"--frames", "frames", "--fps", "5000", "--size", "320x240"};
  options.withoutDisplay = true;
  options.deadline = std::chrono::seconds(120);
  bool started = false;
  options.whileRunning = [&](int pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && std::chrono::steady_clock::now() < end) {
      started = player_test::fileExists(path("frames/frame_000001.png"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
  };
  player_test::runPlayer(dir, options);
  ASSERT_TRUE(started) << "the export never wrote a frame";
  ASSERT_FALSE(player_test::fileExists(path("frames/frame_014999.png"))) << "killed too late";
  for (const char *name : stale)
    EXPECT_FALSE(player_test::fileExists(path(std::string("frames/") + name))) << name;
  for (const char *name : alike)
    EXPECT_EQ(player_test::readFile(path(std::string("frames/") + name)), "not an export's")
        << name;
  EXPECT_TRUE(player_test::fileExists(path("frames/frame_014998.png.part")));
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
      {{"-o", "configuration.json/out.mp4"},
       "configuration.json/out.mp4: Not a directory",
       nullptr},
      {{"-o", "missing/out.mp4"}, "missing/out.mp4: No such file or directory", nullptr},
      {{"--frames", "configuration.json"}, "configuration.json: not a directory", nullptr},
      {{"-o", "out.mp4", "--size", "100000x60"}, "size 100000x60 is outside 1x1 to ", nullptr},
      {{"-o", "out.mp4", "--size", "16384x16384"},
       "size 16384x16384: its frames would take 7168 MiB, more than the 2048 MiB an export may use",
       nullptr},
      {{"-o", "out.mp4", "--size", "81x60"},
       "size 81x60: 4:2:0 video needs an even width and height",
       nullptr},
      {{"-o", "out.mp4", "--quality", "52"}, "--quality 52: H.264 takes 0 to 51", nullptr},
      {{"-o", "out.mp4", "--from", "4"}, "--from 4 is not before the end, 3 s", nullptr},
      {{"missing.json", "-o", "out.mp4"}, "cannot read missing.json", nullptr},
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

// A bad command line is refused with the usage and status 2, before the demo is read.
TEST_F(ExportTest, BadArgumentsPrintTheUsageAndEndWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-o", "out.avi"}, "out.avi: unknown extension"},
      {{"-o", "out.mp4", "--size", "0x60"}, "--size 0x60: expected WxH, both above 0"},
      {{"-o", "out.mp4", "--fps", "0"}, "--fps 0: expected N or N/D, both above 0"},
      {{"-o", "out.mp4", "--fps", "30/0"}, "--fps 30/0: expected N or N/D"},
      {{"-o", "out.mp4", "--fps", "-30"}, "--fps -30: expected N or N/D"},
      {{"-o", "out.mp4", "--from", "2", "--to", "1"}, "--from 2 is not before --to 1"},
      {{"-o", "out.mp4", "--frobnicate"}, "--frobnicate: unknown option"},
      {{}, "no output: give -o FILE or --frames DIR"},
  };
  for (const auto &c : cases) {
    std::string command;
    for (const std::string &a : c.args)
      command += " " + a;
    SCOPED_TRACE(command);
    const std::set<std::string> before = listing(dir.path());
    const PlayerRun result = run(c.args);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 2);
    const std::vector<std::string> err = player_test::lines(result.err);
    ASSERT_GE(err.size(), 2u) << result.err;
    EXPECT_EQ(err[0].rfind(std::string("[ERROR]: export: ") + c.message, 0), 0u) << result.err;
    EXPECT_EQ(err[1].rfind("usage: shader-system-export ", 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(listing(dir.path()), before) << "a file was left behind";
  }
}

TEST_F(ExportTest, AShaderThatDoesNotBuildShowsItsLog) {
  export_test::breakFragmentShader(dir);
  const PlayerRun result = run({"-o", "out.mp4"});
  EXPECT_EQ(result.status, 1);
  // The log names the file, line and column of the fault, with the exporter's prefix.
  EXPECT_NE(result.err.find("[ERROR]: export: fragment.glsl:3:"), std::string::npos)
      << result.err;
}

// The exporter opens the engine in its context, so images are held to that context's size
// limit as in the player: one too wide is reported with the exporter's prefix and skipped, the
// next image takes its unit, and the export goes on.
TEST_F(ExportTest, AnImageBeyondTheSizeLimitIsReportedAndSkippedAndTheExportGoesOn) {
  const std::vector<unsigned char> wide(40000 * 3, 200);
  ASSERT_EQ(lodepng::encode(path("wide.png"), wide, 40000, 1, LCT_RGB, 8), 0u);
  const std::vector<unsigned char> green = {0, 255, 0};
  ASSERT_EQ(lodepng::encode(path("next.png"), green, 1, 1, LCT_RGB, 8), 0u);
  dir.write("configuration.json", R"({
  "screen": {"width": 16, "height": 8},
  "music": {"file": ""},
  "shaders": {"vertex": "vertex.glsl", "fragment": "fragment.glsl",
              "majorVersion": 3, "minorVersion": 3},
  "assets": [{"type": "texture", "name": "wide", "file": "wide.png"},
             {"type": "texture", "name": "next", "file": "next.png"}]
}
)");
  dir.write("fragment.glsl", R"(#version 330 core
uniform sampler2D next;
out vec4 colour;
void main() { colour = vec4(texture(next, vec2(0.5)).rgb, 1.0); }
)");
  const PlayerRun result = run({"--frames", "frames", "--to", "0.05", "--fps", "20"});
  ASSERT_TRUE(result.exited);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("[ERROR]: export: texture wide: wide.png is 40000 x 1 pixels, more "
                            "than the limit of "),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("reading frames back"), std::string::npos) << result.err;
  std::vector<unsigned char> rgb;
  unsigned w = 0, h = 0;
  ASSERT_EQ(lodepng::decode(rgb, w, h, path("frames/frame_000000.png"), LCT_RGB, 8), 0u);
  ASSERT_EQ(rgb.size(), 16u * 8u * 3u);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 255) << "the next image moved down to unit 0";
  EXPECT_EQ(rgb[2], 0);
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
