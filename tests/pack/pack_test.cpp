// The pack command run as a user runs it, on copies of the bundled example and on small demos,
// with the zips it writes read back through libzip: the exact files of a release and their
// bytes and modes, its configuration, each refusal with nothing written, missing players
// built by the source tree's make targets, and the video beside the players. Where the
// players are given, they are stand-ins: these tests are about what is packed, not whether
// the players run (pack_players_test runs the real ones from an unzipped pack).
#include "pack_support.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pack_test;
using player_test::lines;
using player_test::readFile;
using player_test::TempDir;

// A source tree with stand-in players (their bytes name them) and, with `makefile`, a
// Makefile whose windows and portable targets make them, as the real tree's do.
void standInTree(const std::string &tree, bool players, bool makefile) {
  // The ASSERTs here leave only this helper when they fail; the calling test is marked as failed
  // but goes on.
  if (players) {
    ASSERT_TRUE(write(tree + "/build-windows/shader-system.exe", "MZ stand-in Windows player"));
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows:
    // unsplit, the E of ELF would become part of the number.
    ASSERT_TRUE(write(tree + "/build-portable/shader-system", "\x7f" "ELF stand-in Linux player"));
  }
  if (makefile) {
    ASSERT_TRUE(write(tree + "/Makefile",
                      "windows:\n\tmkdir -p build-windows && printf 'MZ made' > "
                      "build-windows/shader-system.exe\n"
                      "portable:\n\tmkdir -p build-portable && printf 'ELF made' > "
                      "build-portable/shader-system\n"));
  }
}

// The example's configuration with `edit` applied, written over the copy's own.
void editConfiguration(const std::string &demo, const std::function<void(Json::Value &)> &edit) {
  // The whole file is parsed, changed and written again, so the result is always well-formed JSON.
  // `demo` must be a copy, since its configuration is overwritten in place.
  Json::Value root = parseJson(readFile(demo + "/configuration.json"));
  edit(root);
  ASSERT_TRUE(
      write(demo + "/configuration.json", Json::writeString(Json::StreamWriterBuilder(), root)));
}

TEST(Pack, TheExamplePacksIntoAnEmptyDirectoryElsewhereWithExactlyItsFiles) {
  TempDir out, tree;
  ASSERT_TRUE(out.ok() && tree.ok());
  standInTree(tree.path(), true, false);
  // Taken before the run and compared after it: sizes and modification times would show a file of
  // the bundled example that was rewritten, added or removed.
  const std::string before = snapshot(EXAMPLE);
  const Ran ran = runPack(out.path(), "'" + EXAMPLE + "' --source '" + tree.path() + "'");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  // rfind with position 0 only matches at the start, so this is a prefix test; what follows the
  // count is left open. The 16 are the 20 names in the table below less its four folders: the top
  // one, music/, pics/ and shaders/.
  EXPECT_EQ(ran.out.rfind(std::string("pack: ") + RELEASE + ".zip: " + RELEASE +
                              "/ with 16 files, ",
                          0),
            0u)
      << ran.out;
  // Only the zip is written, and nothing in the demo.
  EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{std::string(RELEASE) + ".zip"});
  EXPECT_EQ(snapshot(EXAMPLE), before);

  const std::map<std::string, Item> zip = readZip(out.file(std::string(RELEASE) + ".zip"));
  const std::string top = std::string(RELEASE) + "/";
  // name in the release -> the file it is: the example's, "+" and the stand-in tree's for a
  // player, "" for the pack's own and the folders
  const std::map<std::string, std::string> expected = {
      {"", ""},
      {"music/", ""},
      {"pics/", ""},
      {"shaders/", ""},
      {"README.txt", ""},
      {"configuration.json", ""},
      {"tunnel-of-tiles.exe", "+build-windows/shader-system.exe"},
      {"tunnel-of-tiles", "+build-portable/shader-system"},
      {"pics/icon.png", "pics/icon.png"},
      {"pics/tiles.png", "pics/tiles.png"},
      {"pics/title.png", "pics/title.png"},
      {"music/loop.ogg", "music/loop.ogg"},
      {"shaders/vertex.glsl", "shaders/vertex.glsl"},
      {"shaders/fragment.glsl", "shaders/fragment.glsl"},
      {"sync_flash.track", "sync_flash.track"},
      {"sync_cam.x.track", "sync_cam.x.track"},
      {"sync_cam.y.track", "sync_cam.y.track"},
      {"sync_palette.x.track", "sync_palette.x.track"},
      {"sync_palette.y.track", "sync_palette.y.track"},
      {"sync_palette.z.track", "sync_palette.z.track"},
  };
  // Comparing whole sets fails on an extra entry as well as on a missing one. The loop below can
  // therefore skip a name that is not found, as it has been reported here.
  std::set<std::string> expectedNames;
  for (const auto &[name, source] : expected)
    expectedNames.insert(top + name);
  EXPECT_EQ(namesOf(zip), expectedNames);
  for (const auto &[name, source] : expected) {
    SCOPED_TRACE(name);
    const auto found = zip.find(top + name);
    if (found == zip.end())
      continue;
    const Item &item = found->second;
    // The release's top folder has the empty name, and back() on an empty string is undefined, so
    // empty() has to be asked first.
    const bool folder = name.empty() || name.back() == '/';
    const bool player = !source.empty() && source[0] == '+';
    // These are full st_mode values with the file type included: 040000 marks a directory and
    // 0100000 a regular file. Only the two players carry the execute bits; without them the Linux
    // one could not be started straight from the unzipped folder.
    EXPECT_EQ(item.mode, folder ? 040755u : player ? 0100755u : 0100644u);
    if (player) {
      EXPECT_EQ(item.bytes, readFile(tree.file(source.substr(1))));
    } else if (!source.empty()) {
      EXPECT_EQ(item.bytes, readFile(EXAMPLE + "/" + source));
    }
  }

  // The configuration is the example's in release mode, ending with its soundtrack.
  const Json::Value demo = parseJson(readFile(EXAMPLE + "/configuration.json"));
  Json::Value packed = parseJson(zip.at(top + "configuration.json").bytes);
  EXPECT_EQ(packed["demo"]["release"], Json::Value(true));
  EXPECT_EQ(packed["demo"]["end"], Json::Value("quit"));
  // The two values the pack sets are undone, then everything else must equal the example's
  // configuration. This relies on the example having "release" as false and no "end" of its own;
  // give it either and these lines have to change. Parsed values are compared, so layout and
  // member order do not matter.
  packed["demo"]["release"] = false;
  packed["demo"].removeMember("end");
  EXPECT_EQ(packed, demo);

  const std::string text = zip.at(top + "README.txt").bytes;
  for (const char *part :
       {"tunnel of tiles", "by shader system", "tunnel-of-tiles.exe", "./tunnel-of-tiles"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// A copy of the example in "<dir>/demo", beside a file outside it.
void copyExample(const TempDir &dir) {
  // Without the recursive option only the files directly in the example would be copied, and pics,
  // music and shaders would be absent.
  fs::copy(EXAMPLE, dir.file("demo"), fs::copy_options::recursive);
  // The outside file is a real shader that exists, so the case whose path leads to it is refused
  // for leaving the demo and not for a missing file.
  ASSERT_TRUE(dir.write("outside.glsl", readFile(EXAMPLE + "/shaders/fragment.glsl")));
}

TEST(Pack, EachRefusalNamesTheFileAndWhyAndWritesNothing) {
  // Each case edits a fresh copy of the demo, then runs the pack with `args` after the usual ones.
  // Paths in `errors` are written relative to the demo or cut short, because the temporary
  // directories have a different name in each run.
  const struct {
    const char *what;
    std::function<void(const std::string &demo)> edit;
    std::vector<std::string> errors; // each a part of some line on standard error
    const char *args;                // more arguments
  } cases[] = {
      {"an image is missing",
       [](const std::string &demo) { fs::remove(demo + "/pics/tiles.png"); },
       {"pics/tiles.png: No such file or directory (assets[0]/file)"},
       ""},
      {"the icon named is missing",
       [](const std::string &demo) { fs::remove(demo + "/pics/icon.png"); },
       {"pics/icon.png: No such file or directory (demo/icon)"},
       ""},
      {"a track has no track file and another file is missing too",
       [](const std::string &demo) {
         // Two files are removed at once, and both must be named in the same run: a pack that
         // stopped at the first missing file would fail this case.
         fs::remove(demo + "/sync_cam.y.track");
         fs::remove(demo + "/music/loop.ogg");
       },
       {"music/loop.ogg: No such file or directory (music/file)",
        "sync_cam.y.track: No such file or directory (the track file of track cam.y)"},
       ""},
      {"an absolute path",
       [](const std::string &demo) {
         editConfiguration(demo, [&](Json::Value &root) {
           // The path names a file that exists inside the demo, so being absolute is the only
           // thing wrong with it.
           root["assets"][1]["file"] = demo + "/pics/title.png";
         });
       },
       {"/pics/title.png: an absolute path", "(assets[1]/file)"},
       ""},
      {"a path that leaves the demo's directory",
       [](const std::string &demo) {
         editConfiguration(demo, [](Json::Value &root) {
           // From <dir>/demo this goes into shaders, back up to demo and then to <dir>, where
           // copyExample put outside.glsl.
           root["shaders"]["fragment"] = "shaders/../../outside.glsl";
         });
       },
       {"shaders/../../outside.glsl: leaves the demo's directory", "(shaders/fragment)"},
       ""},
      {"a backslash",
       [](const std::string &demo) {
         editConfiguration(demo, [](Json::Value &root) {
           // The C++ literal holds a single backslash; the JSON writer escapes it again in the
           // file, and the pack reads back one.
           root["shaders"]["vertex"] = "shaders\\vertex.glsl";
         });
       },
       {"shaders\\vertex.glsl: has a \"\\\"", "(shaders/vertex)"},
       ""},
      {"a pass file is missing",
       [](const std::string &demo) {
         editConfiguration(demo, [](Json::Value &root) {
           // Indexing a jsoncpp value creates what is not there, so this works whether or not the
           // example already has a pass.
           root["shaders"]["passes"][0]["name"] = "trails";
           root["shaders"]["passes"][0]["fragment"] = "shaders/trails.glsl";
         });
       },
       {"shaders/trails.glsl: No such file or directory (shaders/passes[0]/fragment)"},
       ""},
      {"an image that is a folder",
       [](const std::string &demo) {
         fs::remove(demo + "/pics/title.png");
         // The path still exists but is now a directory, which sets this case apart from that of a
         // missing image.
         fs::create_directory(demo + "/pics/title.png");
       },
       {"pics/title.png: ", "directory", "(assets[1]/file)"},
       ""},
      {"the fragment shader does not compile",
       [](const std::string &demo) {
         // The bad line is added to the working shader, so that line alone is what stops it
         // compiling.
         ASSERT_TRUE(write(demo + "/shaders/fragment.glsl",
                           readFile(demo + "/shaders/fragment.glsl") + "\nthis is not GLSL\n"));
       },
       {"[ERROR]: pack: fragment shader compile error: shaders/fragment.glsl",
        "[ERROR]: pack: shaders/fragment.glsl:", "the shaders do not build"},
       ""},
      {"an image that does not decode",
       [](const std::string &demo) {
         ASSERT_TRUE(write(demo + "/pics/title.png", "not a PNG at all"));
       },
       {"[ERROR]: pack: texture title: pics/title.png does not decode",
        "pics/title.png: this image cannot be used"},
       ""},
      {"a syntax error in the configuration",
       [](const std::string &demo) {
         ASSERT_TRUE(write(demo + "/configuration.json", "{\"demo\": {\"name\": \"x\",}"));
       },
       {"[ERROR]: pack: configuration.json:1:"},
       ""},
      {"a value the player refuses",
       [](const std::string &demo) {
         editConfiguration(demo, [](Json::Value &root) { root["screen"]["width"] = "wide"; });
       },
       {"configuration.json: screen/width: expected an integer"},
       ""},
      {"no configuration",
       [](const std::string &demo) { fs::remove(demo + "/configuration.json"); },
       {"configuration.json: No such file or directory (is "},
       ""},
      {"the players' name is a folder of the demo's",
       [](const std::string &demo) {
         // The player's file name is the demo's name in lower case, so "Shaders" gives "shaders",
         // the same as the folder that holds the demo's shaders. The Windows player would be
         // shaders.exe and does not collide, hence the message about the Linux one.
         editConfiguration(demo, [](Json::Value &root) { root["demo"]["name"] = "Shaders"; });
       },
       {"shaders: the portable Linux player would be a file where shaders/fragment"},
       ""},
      {"a video of a demo without a soundtrack",
       [](const std::string &demo) {
         editConfiguration(demo, [](Json::Value &root) { root["music"]["file"] = ""; });
       },
       {"--video: the demo has no soundtrack to take the video's length from"},
       "--video"},
      {"the output's folder does not exist",
       [](const std::string &) {},
       {"missing/party.zip: the folder ", "does not exist"},
       "-o missing/party.zip"},
      {"the output is a folder",
       [](const std::string &) {},
       {"demo.zip: is a directory"},
       "-o demo.zip"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // New directories for every case: no edit reaches the next one, and the check of the output's
    // folder starts from an empty one.
    TempDir dir, out, tree;
    ASSERT_TRUE(dir.ok() && out.ok() && tree.ok());
    standInTree(tree.path(), true, false);
    copyExample(dir);
    c.edit(dir.file("demo"));
    // The last case needs a folder where its zip would go. It is made here because an edit is only
    // given the demo's path, not the output's.
    if (std::string(c.args) == "-o demo.zip")
      fs::create_directory(out.file("demo.zip"));
    const Ran ran = runPack(out.path(), "'" + dir.file("demo") + "' --source '" + tree.path() +
                                            "' " + c.args);
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(ran.out, "");
    const std::vector<std::string> err = lines(ran.err);
    // Each expected part must be on a line that also starts with the pack's error prefix. Two
    // parts of one case may be found on different lines, and other lines are allowed.
    for (const std::string &error : c.errors) {
      bool found = false;
      for (const std::string &line : err)
        found = found ||
                (line.rfind("[ERROR]: pack: ", 0) == 0 && line.find(error) != std::string::npos);
      EXPECT_TRUE(found) << "no line with: " << error << "\n" << ran.err;
    }
    EXPECT_TRUE(!err.empty() && err.back() == "[ERROR]: pack: nothing was written") << ran.err;
    // Nothing at all in the output's folder, not even a temporary.
    std::vector<std::string> left = filesIn(out.path());
    // demo.zip is the folder made above for the last case, not something the pack wrote; in the
    // other cases there is nothing to erase.
    left.erase(std::remove(left.begin(), left.end(), "demo.zip"), left.end());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

TEST(Pack, TheOutputIsNamedByTheUserAndADemosOwnEndIsKept) {
  TempDir dir, out, tree;
  ASSERT_TRUE(dir.ok() && out.ok() && tree.ok());
  standInTree(tree.path(), true, false);
  copyExample(dir);
  // No icon written, and none at the player's default place: the release goes without.
  editConfiguration(dir.file("demo"), [](Json::Value &root) {
    // pics/icon.png itself stays in the copy. Its absence from the zip, checked below, shows that
    // a file no longer named by the configuration is not packed just because it is there.
    root["demo"].removeMember("icon");
    root["demo"]["end"] = "loop";
  });
  const std::vector<std::string> demoFiles = filesIn(dir.file("demo"));
  // The folder has to exist beforehand, since the pack refuses an output whose folder is missing.
  // The path given below climbs from <dir>/demo by ../.. to the parent of <dir>, which works
  // because the temporary directories are siblings; its quotes keep the space in the zip's name.
  fs::create_directory(out.file("sub"));
  // Run from the demo's own directory: a relative output is the user's, not the demo's.
  const Ran ran = runPack(dir.file("demo"), "-o '../../" + fs::path(out.path()).filename().string() +
                                                "/sub/Party 2027.zip' --source '" + tree.path() + "'");
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::map<std::string, Item> zip = readZip(out.file("sub/Party 2027.zip"));
  // The top folder follows the zip's name without its extension, while the players keep the name
  // they have from the demo.
  EXPECT_EQ(zip.count("Party 2027/tunnel-of-tiles.exe"), 1u);
  EXPECT_EQ(zip.count("Party 2027/pics/icon.png"), 0u);
  EXPECT_EQ(zip.count("Party 2027/pics/tiles.png"), 1u);
  ASSERT_EQ(zip.count("Party 2027/configuration.json"), 1u);
  const Json::Value packed = parseJson(zip.at("Party 2027/configuration.json").bytes);
  EXPECT_EQ(packed["demo"]["end"], Json::Value("loop"));
  EXPECT_EQ(packed["demo"]["release"], Json::Value(true));
  // A demo that loops must not be described as one that ends.
  EXPECT_EQ(zip.at("Party 2027/README.txt").bytes.find("ends when"), std::string::npos);
  EXPECT_EQ(filesIn(dir.file("demo")), demoFiles) << "nothing was written in the demo";
}

TEST(Pack, MissingPlayersAreMadeByTheTreesMakeTargetsOrTheCommandIsNamed) {
  TempDir out, tree, bare;
  ASSERT_TRUE(out.ok() && tree.ok() && bare.ok());
  // No players are given, only the Makefile, so any player found in the zip must have come from
  // running its targets.
  standInTree(tree.path(), false, true);
  const Ran made = runPack(out.path(), "'" + EXAMPLE + "' --source '" + tree.path() + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("build-windows/shader-system.exe is missing; running \"make windows\" in " +
                          tree.path()),
            std::string::npos)
      << made.out;
  EXPECT_NE(made.out.find("running \"make portable\""), std::string::npos) << made.out;
  const std::map<std::string, Item> zip = readZip(out.file(std::string(RELEASE) + ".zip"));
  ASSERT_EQ(zip.count(std::string(RELEASE) + "/tunnel-of-tiles.exe"), 1u);
  EXPECT_EQ(zip.at(std::string(RELEASE) + "/tunnel-of-tiles.exe").bytes, "MZ made");
  EXPECT_EQ(zip.at(std::string(RELEASE) + "/tunnel-of-tiles").bytes, "ELF made");

  // A tree with neither the players nor a Makefile: the commands are named, nothing written.
  TempDir empty;
  // A separate output directory, because `out` already holds the zip of the run above and could
  // not show that nothing was written.
  const Ran missing = runPack(empty.path(), "'" + EXAMPLE + "' --source '" + bare.path() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(bare.path() + "/build-windows/shader-system.exe: missing, and " +
                             bare.path() + " has no Makefile to run \"make windows\""),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("\"make portable\""), std::string::npos) << missing.err;
  EXPECT_EQ(filesIn(empty.path()), std::vector<std::string>{});
}

// A one-second demo of its own, small enough to export in a moment.
void writeSmallDemo(const TempDir &dir) {
  // The group and name decide the names expected later: g-clip for the zip and its folder, clip
  // for the players and clip.mp4 for the video. The files lie directly in the demo, so the release
  // has no inner folders.
  ASSERT_TRUE(dir.write("configuration.json", R"({
    "demo": {"group": "g", "name": "clip"},
    "screen": {"width": 64, "height": 36},
    "music": {"file": "tone.wav"},
    "shaders": {"vertex": "v.glsl", "fragment": "f.glsl", "majorVersion": 3, "minorVersion": 3}
  })"));
  ASSERT_TRUE(dir.write("v.glsl", player_test::QUAD_VERTEX_SHADER));
  ASSERT_TRUE(dir.write("f.glsl", "#version 330 core\nuniform float time;\nout vec4 color;\n"
                                  "void main() { color = vec4(time, 0.5, 0.0, 1.0); }\n"));
  // The video takes its length from the soundtrack, so this one-second tone is what fixes the
  // frame count: 1 s at 60 fps is the 60 frames expected in the test below.
  ASSERT_EQ(player_test::shell("sox -n -r 44100 -c 2 '" + dir.file("tone.wav") +
                               "' synth 1 sine 440 2>&1"),
            0);
}

TEST(Pack, WithVideoTheExportedMp4IsBesideThePlayers) {
  TempDir dir, out, tree;
  ASSERT_TRUE(dir.ok() && out.ok() && tree.ok());
  standInTree(tree.path(), true, false);
  writeSmallDemo(dir);
  const Ran ran =
      runPack(out.path(), "'" + dir.path() + "' --video --source '" + tree.path() + "'");
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The exporter's own summary comes before the pack's.
  EXPECT_NE(ran.out.find("[INFO]: pack: exporting the video clip.mp4"), std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("clip.mp4: 60 frames 64x36 at 60 fps"), std::string::npos) << ran.out;
  const std::map<std::string, Item> zip = readZip(out.file("g-clip.zip"));
  EXPECT_EQ(namesOf(zip),
            (std::set<std::string>{"g-clip/", "g-clip/README.txt", "g-clip/configuration.json",
                                   "g-clip/clip.exe", "g-clip/clip", "g-clip/clip.mp4",
                                   "g-clip/v.glsl", "g-clip/f.glsl", "g-clip/tone.wav"}));
  ASSERT_EQ(zip.count("g-clip/clip.mp4"), 1u);
  const std::string &video = zip.at("g-clip/clip.mp4").bytes;
  // ffprobe is given a file, so the entry's bytes are written out first, in a directory apart from
  // the output's, whose listing is checked at the end.
  TempDir look;
  ASSERT_TRUE(look.write("clip.mp4", video));
  std::string probed;
  // With -count_frames ffprobe decodes the stream and counts what it gets, so a damaged or
  // shortened video would not give 60. The csv form with p=0 prints the bare number and a newline.
  EXPECT_EQ(player_test::shell("ffprobe -v error -count_frames -select_streams v:0 "
                               "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                   look.file("clip.mp4") + "'",
                               &probed),
            0);
  EXPECT_EQ(probed, "60\n");
  EXPECT_NE(zip.at("g-clip/README.txt").bytes.find("clip.mp4"), std::string::npos);
  EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"g-clip.zip"});
}

} // namespace

namespace {

// Ctrl+C while a player is being built: the pack waits for the build it started, then removes
// its working folder and ends with status 130, leaving nothing in the output's folder.
TEST(Pack, AStoppedPackRemovesWhatItBegunAndWritesNothing) {
  // The tree has no players, so the pack must run make. In the recipe below, $$ is how make passes
  // a single $ to the shell. The loop gives up after 600 sleeps of 0.05 s, about 30 seconds, so a
  // build left without its "go" still ends.
  TempDir out, tree;
  ASSERT_TRUE(out.ok() && tree.ok());
  // The Windows target tells that it runs, then waits for the test's word.
  ASSERT_TRUE(write(tree.file("Makefile"),
                    "windows:\n\ttouch started; i=0; while [ ! -e go ] && [ $$i -lt 600 ]; do "
                    "sleep 0.05; i=$$((i+1)); done\n"));
  player_test::Options options;
  options.executable = SHADER_SYSTEM_PACK_EXECUTABLE;
  options.args = {EXAMPLE, "--source", tree.path()};
  options.withoutDisplay = true;
  // Longer than the 30 seconds allowed below for the build to start, so a slow start is reported
  // by that wait and not by this deadline.
  options.deadline = std::chrono::seconds(60);
  std::vector<std::string> during;
  options.whileRunning = [&](int pid) {
    // The signal must not be sent before the build runs, or the test would stop the pack at some
    // earlier point. "started" is the proof that make has reached the recipe.
    ASSERT_TRUE(test_support::waitUntil([&] { return fs::exists(tree.file("started")); },
                                        std::chrono::seconds(30)));
    // The order matters. The folder is listed while the build is held, so the working folder must
    // be there; then comes the signal, and only then "go". Were "go" written first, the build
    // could end and the pack move on before the signal arrived.
    during = filesIn(out.path());
    // Only the pack's own process gets the signal, whereas a terminal's Ctrl+C reaches the whole
    // foreground group. make therefore runs on until "go" appears, and the pack has a live build
    // to wait for.
    kill(pid, SIGINT);
    ASSERT_TRUE(write(tree.file("go"), ""));
  };
  const player_test::PlayerRun ran = player_test::runPlayer(out, options);
  ASSERT_TRUE(ran.exited) << ran.err;
  // 130 is the shell's convention for an end by SIGINT, 128 + 2. `exited` is asserted first
  // because the pack must return this status itself.
  EXPECT_EQ(ran.status, 130) << ran.err;
  EXPECT_NE(ran.err.find("[ERROR]: pack: stopped; nothing was written"), std::string::npos)
      << ran.err;
  // Its working folder was there while it built, beside the run's captured output (.stderr,
  // .stdout, removed once read), and is gone.
  ASSERT_EQ(during.size(), 3u);
  // filesIn sorts by name and ".sh" comes before ".st", so the working folder is first, ahead of
  // .stderr and .stdout. Only its beginning is compared, as the rest of the name is not fixed
  // here.
  EXPECT_EQ(during[0].rfind(std::string(".") + RELEASE + ".zip.", 0), 0u) << during[0];
  EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{});
}

} // namespace
