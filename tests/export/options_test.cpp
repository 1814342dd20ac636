// The exporter's command line, its frame timing and its progress text, from tables of cases.
#include "options.h"
#include "progress.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace video_export;

// One command line carries a value for each option checked below, so a value stored in the wrong
// field shows up. The output's odd case matters twice: the path must come back as typed, while its
// extension still selects WEBM.
TEST(ExportOptions, GoodCommandLinesFillEveryField) {
  Options o;
  std::string error;
  // An assertion rather than an expectation: after a failed parse the field checks below would
  // only add noise to the message in error.
  ASSERT_TRUE(
      parseOptions({"release.json", "-o", "out/Demo.WebM", "--fps", "30000/1001", "--size",
                    "1920x1080", "--from", "1.5", "--to", "2.25", "--quality", "23", "--lossless"},
                   o, error))
      << error;
  EXPECT_EQ(o.configuration, "release.json");
  EXPECT_EQ(o.output, "out/Demo.WebM");
  EXPECT_EQ(o.container, Container::WEBM);
  // The rate stays a fraction: 30000/1001 has no exact decimal form, and frame times are worked
  // out from both of its parts.
  EXPECT_EQ(o.fps.num, 30000);
  EXPECT_EQ(o.fps.den, 1001);
  EXPECT_EQ(o.width, 1920);
  EXPECT_EQ(o.height, 1080);
  EXPECT_TRUE(o.hasFrom && o.hasTo);
  // 1.5 and 2.25 are exact in binary, so plain equality holds for these doubles.
  EXPECT_EQ(o.from, 1.5);
  EXPECT_EQ(o.to, 2.25);
  EXPECT_EQ(o.quality, 23);
  EXPECT_TRUE(o.lossless);

  Options defaults;
  // A --frames directory alone is a complete command line; everything checked after it is a
  // default.
  ASSERT_TRUE(parseOptions({"--frames", "shots"}, defaults, error)) << error;
  EXPECT_EQ(defaults.configuration, "configuration.json");
  EXPECT_EQ(defaults.container, Container::FRAMES);
  EXPECT_EQ(defaults.fps.num, 60);
  EXPECT_EQ(defaults.fps.den, 1);
  // 0 marks a size that was not given. It cannot be mistaken for a typed one, because --size
  // refuses 0.
  EXPECT_EQ(defaults.width, 0);
  EXPECT_FALSE(defaults.hasFrom || defaults.hasTo || defaults.lossless);
  // -1 lies outside the accepted 0 to 63, so it can only mean that no quality was given.
  EXPECT_EQ(defaults.quality, -1);
}

// --help and --version end the reading where they stand: what follows is not looked at.
TEST(ExportOptions, HelpAndVersionNeedNothingElse) {
  // The third case has a bad extension before --help and still succeeds, so that complaint must
  // not win over a later --help. In the second and fourth, the faulty arguments come after the
  // deciding option.
  const struct {
    std::vector<std::string> args;
    bool help, version;
  } cases[] = {
      {{"--help"}, true, false},
      {{"-h", "--frobnicate"}, true, false},
      {{"-o", "a.avi", "--help"}, true, false},
      {{"--version", "--fps", "0"}, false, true},
  };
  for (const auto &c : cases) {
    Options o;
    std::string error;
    EXPECT_TRUE(parseOptions(c.args, o, error)) << c.args[0] << ": " << error;
    EXPECT_EQ(o.help, c.help) << c.args[0];
    EXPECT_EQ(o.version, c.version) << c.args[0];
  }
}

// Messages are compared whole, so their wording is part of what is tested: a reworded error in the
// parser needs the same change in this table.
TEST(ExportOptions, BadCommandLinesSayWhatIsWrong) {
  // Some cases sit on an edge. "mp4" has no dot, and in "dir.mp4/video" the dot belongs to the
  // directory. "0x480" is a width of 0, not a hexadecimal number. Equal --from and --to are
  // refused because the range would be empty, and 64 is the first quality past the top.
  const struct {
    std::vector<std::string> args;
    const char *error;
  } cases[] = {
      {{}, "no output: give -o FILE or --frames DIR"},
      {{"-o", "a.mp4", "--frames", "d"}, "give either -o FILE or --frames DIR, not both"},
      {{"-o"}, "-o: needs a value"},
      {{"-o", "a.mp4", "--fps"}, "--fps: needs a value"},
      {{"-o", "a.avi"}, "a.avi: unknown extension, expected .mp4, .mkv or .webm"},
      {{"-o", "mp4"}, "mp4: unknown extension, expected .mp4, .mkv or .webm"},
      {{"-o", "dir.mp4/video"}, "dir.mp4/video: unknown extension, expected .mp4, .mkv or .webm"},
      {{"-o", "a.mp4", "--fps", "0"}, "--fps 0: expected N or N/D, both above 0"},
      {{"-o", "a.mp4", "--fps", "0/5"}, "--fps 0/5: expected N or N/D, both above 0"},
      {{"-o", "a.mp4", "--fps", "24/0"}, "--fps 24/0: expected N or N/D, both above 0"},
      {{"-o", "a.mp4", "--fps", "-24"}, "--fps -24: expected N or N/D, both above 0"},
      {{"-o", "a.mp4", "--fps", "29.97"}, "--fps 29.97: expected N or N/D, both above 0"},
      {{"-o", "a.mp4", "--fps", "24/"}, "--fps 24/: expected N or N/D, both above 0"},
      {{"-o", "a.mp4", "--fps", "99999999999"},
       "--fps 99999999999: expected N or N/D, both above 0"},
      {{"-o", "a.mp4", "--size", "0x480"}, "--size 0x480: expected WxH, both above 0"},
      {{"-o", "a.mp4", "--size", "640x"}, "--size 640x: expected WxH, both above 0"},
      {{"-o", "a.mp4", "--size", "640*480"}, "--size 640*480: expected WxH, both above 0"},
      {{"-o", "a.mp4", "--size", "9999999999x2"},
       "--size 9999999999x2: expected WxH, both above 0"},
      {{"-o", "a.mp4", "--from", "-1"}, "--from -1: expected seconds, 0 or more"},
      {{"-o", "a.mp4", "--to", "nan"}, "--to nan: expected seconds, 0 or more"},
      {{"-o", "a.mp4", "--to", "2s"}, "--to 2s: expected seconds, 0 or more"},
      {{"-o", "a.mp4", "--from", "3", "--to", "2"}, "--from 3 is not before --to 2"},
      {{"-o", "a.mp4", "--from", "2", "--to", "2"}, "--from 2 is not before --to 2"},
      {{"-o", "a.mp4", "--quality", "64"}, "--quality 64: expected 0 to 63 (lower is better)"},
      {{"-o", "a.mp4", "-x"}, "-x: unknown option"},
      {{"a.json", "b.json", "-o", "a.mp4"}, "one configuration file only, got a.json and b.json"},
  };
  for (const auto &c : cases) {
    Options o;
    std::string error;
    // The failure text joins all the arguments, since the first case has none and c.args[0] would
    // not exist there.
    std::string line;
    for (const std::string &a : c.args)
      line += a + " ";
    EXPECT_FALSE(parseOptions(c.args, o, error)) << line;
    EXPECT_EQ(error, c.error) << line;
  }
}

TEST(ExportOptions, ContainersFollowTheExtensionWhateverItsCase) {
  const struct {
    const char *path;
    Container container;
  } cases[] = {{"a.mp4", Container::MP4},
               {"b.MKV", Container::MKV},
               {"c.d/e.webm", Container::WEBM},
               {"./x.y.Mp4", Container::MP4}};
  for (const auto &c : cases) {
    // Starts as a value that no case expects, so a call that returned true without setting it
    // would fail the next check.
    Container seen = Container::FRAMES;
    EXPECT_TRUE(containerOf(c.path, seen)) << c.path;
    EXPECT_EQ(seen, c.container) << c.path;
  }
}

// Frame i is at from + i x den / num, from i alone: no drift however far into the demo.
TEST(ExportTiming, FrameTimesComeFromTheIndexAndStayExact) {
  const Rational ntsc{60000, 1001};
  // 60000 x 1001 / 60000 is exactly 1001 seconds, so the comparison allows no tolerance.
  EXPECT_EQ(frameTime(0.0, 60000, ntsc), 1001.0);
  EXPECT_EQ(frameTime(10.0, 0, ntsc), 10.0);
  EXPECT_EQ(frameTime(1.0, 5, Rational{10, 1}), 1.5);
  // Ten hours at 60 fps: summing 1/60 would be off by far more than this.
  EXPECT_EQ(frameTime(0.0, 2160000, Rational{60, 1}), 36000.0);
  // One frame past ten hours: the index alone must give the same double as 36000 plus a sixtieth.
  EXPECT_EQ(frameTime(0.0, 2160001, Rational{60, 1}), 36000.0 + 1.0 / 60.0);
}

// A part of a frame counts as a whole one: 1.5 s at 60000/1001 is 89.91 frames, so 90, and 0.001 s
// at 60 is 0.06, so 1. Durations such as 0.1 and 0.3 have no exact binary form, so a product a
// hair above 3 must not be rounded up to a fourth frame.
TEST(ExportTiming, TheFrameCountCoversTheDurationWithoutAnExtraFrame) {
  const struct {
    double seconds;
    Rational fps;
    int64_t frames;
  } cases[] = {
      {3.0, {10, 1}, 30},       {0.05, {60, 1}, 3},
      {1.5, {60000, 1001}, 90}, {1001.0, {60000, 1001}, 60000},
      {0.1, {30, 1}, 3},        {0.3, {10, 1}, 3},
      {24.0, {60, 1}, 1440},    {0.001, {60, 1}, 1},
      {0.0, {60, 1}, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(frameCount(c.seconds, c.fps), c.frames)
        << c.seconds << " s at " << c.fps.num << "/" << c.fps.den;
}

// At 0 seconds there is no rate to divide by, so rate and time left are omitted. At frame 120 of
// 1440 after 2 s, 8.33% shows as 8, the rate is 120 / 2 = 60, and the remaining 1320 frames take
// 22 s.
TEST(ExportProgress, TheLineShowsFramePercentRateAndTimeLeft) {
  EXPECT_EQ(progressLine(0, 1440, 0.0), "frame 0/1440   0%");
  EXPECT_EQ(progressLine(120, 1440, 2.0), "frame 120/1440   8%  60.0 fps  0:22 left");
  EXPECT_EQ(progressLine(1440, 1440, 10.0), "frame 1440/1440 100%  144.0 fps  0:00 left");
  // Part of a second rounds up, and the carry goes through: 3599.2 becomes 3600, which brings in
  // the hours field.
  EXPECT_EQ(clock(3599.2), "1:00:00");
  EXPECT_EQ(clock(61.0), "1:01");
  EXPECT_EQ(secondsText(1.5), "1.5");
  EXPECT_EQ(secondsText(24.0), "24");
}

// The summary's rate: a slow export keeps its tenths instead of reading as 0 fps.
TEST(ExportProgress, TheSummaryRateKeepsOneDecimalBelowTen) {
  // 995 / 100 is 9.95, which one decimal would turn into 10.0, so it reads "10" like the larger
  // rates. 1440 / 41.812 is 34.44 and gives 34, while 1440 / 41.4 is 34.78 and gives 35. Zero
  // seconds gives "0" instead of a division by zero.
  const struct {
    int64_t frames;
    double seconds;
    const char *text;
  } cases[] = {
      {60, 61.017, "1.0"}, {60, 67.0, "0.9"},  {1, 30.0, "0.0"},      {99, 10.0, "9.9"},
      {995, 100.0, "10"},  {1440, 41.812, "34"}, {1440, 41.4, "35"}, {30, 0.0, "0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fpsText(c.frames, c.seconds), c.text) << c.frames << " frames in " << c.seconds;
}

} // namespace
