// The new demo as written on disk, read back the way the player reads it: the configurations
// through the player's reader, the track file through the sync library, the soundtrack through
// our decoder. A directory that is not new or empty is refused and left as it was.
#include "new_demo/new_demo.h"
#include "new_demo/tune.h"

#include "audio/decode.h"
#include "engine/configuration.h"
#include "sync/track_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;

// Every path under `dir` with its size and a hash of its bytes, to see that a refusal changed
// nothing.
std::map<std::string, std::string> contents(const std::string &dir) {
  // Keyed by path, so two snapshots compare equal whatever order the directory walk returns its
  // entries in.
  std::map<std::string, std::string> found;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    // Only regular files are read; a directory is recorded by its presence alone, which is enough
    // to notice one that was added or removed.
    const std::string bytes = entry.is_regular_file() ? readFile(entry.path().string()) : "";
    // The hash is compared just with others from the same run, so it does not matter that
    // std::hash may give different values in another build.
    found[entry.path().string()] = entry.is_directory()
                                       ? "directory"
                                       : std::to_string(bytes.size()) + " bytes, hash " +
                                             std::to_string(std::hash<std::string>()(bytes));
  }
  return found;
}

// Writes one demo and then checks it in three steps: the bytes on disk against demoFiles, both
// configurations through the player's own reader, and the track through the sync library. The
// later steps would catch content that was written faithfully but that the player cannot use.
TEST(NewDemo, WritesADemoThePlayerReadsWhole) {
  TempDir root;
  ASSERT_TRUE(root.ok());
  // The last part of the path becomes the demo's name, which is why demoFiles below is asked for
  // "my demo" and both configurations must carry it. The space also shows that such a name
  // survives unchanged.
  const std::string dir = root.file("work/my demo"); // its parent is made too
  std::string error;
  ASSERT_TRUE(new_demo::writeNewDemo(dir, error)) << error;

  for (const new_demo::DemoFile &file : new_demo::demoFiles("my demo")) {
    SCOPED_TRACE(file.path);
    EXPECT_EQ(readFile(dir + "/" + file.path), file.content);
  }
  // Nothing half-written is left beside them.
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();

  // The two configurations describe the same demo and differ in how it runs: the working one loops
  // outside release mode, the release one quits at its end.
  struct Mode {
    const char *file;
    bool release;
    DezuDozore::DemoEnd end;
  };
  for (const Mode &mode : {Mode{"configuration.json", false, DezuDozore::DemoEnd::Loop},
                           Mode{"release.json", true, DezuDozore::DemoEnd::Quit}}) {
    SCOPED_TRACE(mode.file);
    DezuDozore::Configuration c;
    ASSERT_TRUE(c.read(dir + "/" + mode.file));
    // A successful read is not enough here: the reader must also have had nothing to tell the user
    // about the file.
    EXPECT_TRUE(c.consoleLines().empty()) << testing::PrintToString(c.consoleLines());
    EXPECT_EQ(c.demo.release, mode.release);
    EXPECT_EQ(c.demo.end, mode.end);
    EXPECT_EQ(c.demo.name, "my demo");
    EXPECT_EQ(c.shaders.majorVersion, 3);
    EXPECT_EQ(c.shaders.minorVersion, 3);
    // Asserted rather than expected, because the next lines index the first track; the same holds
    // for the passes below.
    ASSERT_EQ(c.tracks.size(), 1u);
    EXPECT_EQ(c.tracks[0].type, DezuDozore::FLOAT1);
    EXPECT_EQ(c.tracks[0].track, new_demo::TRACK);
    ASSERT_EQ(c.shaders.passes.size(), 1u);
    EXPECT_EQ(c.shaders.passes[0].name, "glow");
    // The configurations name their files relative to the demo's directory, so each is looked up
    // under it.
    for (const std::string &file : {c.shaders.vertex, c.shaders.fragment,
                                    c.shaders.passes[0].fragment, c.tune.file})
      EXPECT_TRUE(fs::is_regular_file(dir + "/" + file)) << file;
    // The shaders use what the issue of a first demo is about: time, size, the track, the pass
    // (the pass reads its own frame before: feedback).
    const std::string fragment = readFile(dir + "/" + c.shaders.fragment);
    // Both shaders must declare all four uniforms. For the pass, glow is its own output, so that
    // declaration is what gives it the feedback.
    const std::string pass = readFile(dir + "/" + c.shaders.passes[0].fragment);
    for (const char *uniform : {"uniform float time;", "uniform vec2 resolution;",
                                "uniform float pulse;", "uniform sampler2D glow;"}) {
      EXPECT_NE(fragment.find(uniform), std::string::npos) << uniform;
      EXPECT_NE(pass.find(uniform), std::string::npos) << uniform;
    }
  }

  // The track file holds the keys, and they move: 1 on each beat, 0 between.
  std::string name = new_demo::TRACK;
  // The track borrows its name from the string above, which must outlive it, and starts with no
  // keys; the reader fills them in.
  sync_track track{&name[0], nullptr, 0};
  ASSERT_EQ(sync_read_track_file((dir + "/sync").c_str(), &track), 0);
  const std::vector<new_demo::PulseKey> keys = new_demo::pulseKeys();
  // The count is asserted first, so the loop cannot index past the keys that were read.
  ASSERT_EQ(track.key_count, int(keys.size()));
  ASSERT_GE(keys.size(), 2u);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(track.keys[i].row, keys[i].row);
    EXPECT_EQ(track.keys[i].value, keys[i].value);
    // A key's type governs the stretch from it to the next key: linear ones slide, step ones hold
    // their value.
    EXPECT_EQ(track.keys[i].type, keys[i].linear ? KEY_LINEAR : KEY_STEP);
  }
  // Samples between the keys as well as on them: 1 at row 0, 0.5 at row 2 and 0 at row 6. These
  // values are exact in binary, so plain equality works.
  EXPECT_EQ(sync_get_val(&track, 0.0), 1.0);
  EXPECT_EQ(sync_get_val(&track, 2.0), 0.5) << "halfway down the first beat's fall";
  EXPECT_EQ(sync_get_val(&track, 6.0), 0.0);
  // The reader allocated the keys and they are released here; the name belongs to the string and
  // is not freed.
  std::free(track.keys);
}

// Decodes the written soundtrack and measures it, so the check rests on what would be heard and
// not on the generator's own figures.
TEST(NewDemo, ItsSoundtrackIsEightSecondsOfSoundThatOurDecoderReads) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string error;
  ASSERT_TRUE(new_demo::writeNewDemo(dir.path(), error)) << error; // an empty directory is taken
  audio::Pcm pcm;
  ASSERT_TRUE(audio::decodeFile(dir.file("music/tune.wav").c_str(), pcm, error)) << error;
  EXPECT_EQ(pcm.rate, new_demo::TUNE_RATE);
  EXPECT_EQ(pcm.channels, 1u);
  // Eight seconds at the tune's rate. With one channel a frame is a single sample, which is why
  // the loops below can use a frame number as a sample index.
  EXPECT_EQ(pcm.frames, uint64_t(8 * new_demo::TUNE_RATE));
  // Loud in every beat (no beat left silent), never at full scale, and quiet at both ends.
  const uint64_t beat = new_demo::TUNE_RATE / 2;
  int peak = 0;
  // Takes the root mean square of each beat, half a second long. One loud beat cannot hide a
  // silent one, as it could in an average over the whole tune.
  for (int b = 0; b < new_demo::TUNE_BEATS; ++b) {
    double sum = 0.0;
    for (uint64_t i = b * beat; i < (b + 1) * beat; ++i) {
      const int s = pcm.samples.data()[i];
      // Summed as double: three squares near full scale, about 1.07 billion each, would already
      // overflow a 32-bit int.
      sum += double(s) * s;
      peak = std::max(peak, std::abs(s));
    }
    // A silent beat gives 0. A steady sine would need a peak of about 2830 to pass, since its root
    // mean square is the peak divided by the square root of two.
    EXPECT_GT(std::sqrt(sum / double(beat)), 2000.0) << "beat " << b;
  }
  EXPECT_LT(peak, 32767);
  // Ends near zero keep the start and the stop from clicking, and also the seam when the demo
  // loops.
  EXPECT_LT(std::abs(int(pcm.samples.data()[0])), 100);
  EXPECT_LT(std::abs(int(pcm.samples.data()[pcm.frames - 1])), 100);
  EXPECT_EQ(new_demo::tuneWav(), new_demo::tuneWav()) << "the same bytes every time";
}

// Each case prepares a path that must be refused, then compares the tree before and after. The
// last checks cover paths refused for their own text: an empty one and one too long.
TEST(NewDemo, ADirectoryThatIsNotNewOrEmptyIsRefusedAndLeftAsItWas) {
  const struct {
    const char *what;
    std::function<std::string(const TempDir &)> prepare; // returns the path to name
    const char *reason; // the end of the error, after the path
  } cases[] = {
      {"a directory with a file in it",
       [](const TempDir &root) {
         fs::create_directory(root.file("demo"));
         root.write("demo/notes.txt", "mine\n");
         return root.file("demo");
       },
       " exists and is not empty; name a new directory, so that nothing in it is overwritten"},
      {"a directory with only a hidden file",
       [](const TempDir &root) {
         fs::create_directory(root.file("demo"));
         // A hidden file counts as content, so a folder that looks empty in a plain listing is
         // still refused.
         root.write("demo/.git", "gitdir: elsewhere\n");
         return root.file("demo");
       },
       " exists and is not empty; name a new directory, so that nothing in it is overwritten"},
      {"a directory with an empty directory in it",
       [](const TempDir &root) {
         fs::create_directories(root.file("demo/shaders"));
         return root.file("demo");
       },
       " exists and is not empty; name a new directory, so that nothing in it is overwritten"},
      {"a file", [](const TempDir &root) {
         root.write("demo", "a file\n");
         return root.file("demo");
       },
       " exists and is not a directory; name a new directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    ASSERT_TRUE(root.ok());
    const std::string path = c.prepare(root);
    // Taken after the preparation and over the whole root, so something left beside the demo
    // directory would show up too, not just a change inside it.
    const auto before = contents(root.path());
    std::string error;
    EXPECT_FALSE(new_demo::writeNewDemo(path, error));
    EXPECT_EQ(error, path + c.reason);
    EXPECT_EQ(contents(root.path()), before);
  }
  std::string error;
  EXPECT_FALSE(new_demo::writeNewDemo("", error));
  EXPECT_EQ(error, "name the directory to make the demo in");
  TempDir root;
  // 250 characters fit the usual limit of 255 bytes for one name on Linux, so the system would
  // accept the directory itself; the refusal has to come from the length check for track files.
  const std::string deep = root.file(std::string(250, 'd'));
  EXPECT_FALSE(new_demo::writeNewDemo(deep, error));
  EXPECT_NE(error.find("the path is too long for a track file"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(deep)) << "refused before anything was made";
}

// The commands are compared as exact text. With the programs on the PATH they are called by bare
// name and programDir does not appear; otherwise its full path is put in front.
TEST(NewDemo, TheStartCommandsCanBePastedIntoAShell) {
  const struct {
    std::string dir, programDir;
    bool onPath;
    std::vector<std::string> commands;
  } cases[] = {
      {"tunnel", "/usr/bin", true,
       {"cd tunnel && shader-system-editor --import .", "cd tunnel && shader-system"}},
      {"tunnel", "/home/me/src/build", false,
       {"cd tunnel && /home/me/src/build/shader-system-editor --import .",
        "cd tunnel && /home/me/src/build/shader-system"}},
      {"my demo", "/opt/shader system", false,
       {"cd 'my demo' && '/opt/shader system/shader-system-editor' --import .",
        "cd 'my demo' && '/opt/shader system/shader-system'"}},
      {"it's", "/usr/bin", true,
       {"cd 'it'\\''s' && shader-system-editor --import .", "cd 'it'\\''s' && shader-system"}},
  };
  // Quotes appear only where the shell needs them: tunnel stays bare, while a space brings single
  // quotes. In it's the quote is closed, an escaped quote added and the quoting reopened, giving
  // 'it'\''s'.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(new_demo::startCommands(c.dir, c.programDir, c.onPath), c.commands);
  }
}

} // namespace
