// The pack's rules, from small tables: the release's name, paths kept inside the demo's
// directory, the command line, the release's configuration, the files a configuration names
// and which of them a release must hold.
#include "contents.h"
#include "demo_files.h"
#include "options.h"
#include "release_configuration.h"
#include "release_name.h"
#include "release_text.h"

#include "json_settings/json_document.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Letters are put in lower case and each run of other characters between letters or digits becomes
// one dash, with none at either end. "  Fr!!Ends " gives fr-ends, and the two bytes of the ü in
// münchen make a single gap, hence m-nchen.
TEST(PackRules, TheReleaseIsNamedAfterGroupAndDemoInLowerCaseWithOneDashPerGap) {
  const struct {
    const char *group, *name, *release, *program;
  } cases[] = {
      {"shader system", "tunnel of tiles", "shader-system-tunnel-of-tiles", "tunnel-of-tiles"},
      {"  Fr!!Ends ", "Demo 2: The Return.", "fr-ends-demo-2-the-return", "demo-2-the-return"},
      {"ABC", "___", "abc", "demo"},
      {"", "", "demo", "demo"},
      {"m\xc3\xbcnchen", "x_y-z", "m-nchen-x-y-z", "x-y-z"},
      {"CAPS", "MiXeD42", "caps-mixed42", "mixed42"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.group) + " / " + c.name);
    // The release joins group and demo, and a part with nothing usable in it drops out together
    // with its dash: ABC with ___ gives abc. The word demo stands in only when both parts come out
    // empty.
    EXPECT_EQ(pack::releaseName(c.group, c.name), c.release);
    // The program is named after the demo alone, so here ___ by itself already falls back to demo.
    EXPECT_EQ(pack::fileName(c.name), c.program);
  }
}

// Paths are judged as text, with no directory made for the test: sync_a/../sync_b.track becomes
// sync_b.track although no folder sync_a exists. Windows forms, a drive letter or backslashes, are
// refused on Linux as well, because the release is unpacked on both systems.
TEST(PackRules, APathMustStayInsideTheDemosDirectory) {
  const struct {
    const char *path;
    const char *name;   // "" when refused
    const char *reason; // part of the reason when refused
  } cases[] = {
      {"shaders/fragment.glsl", "shaders/fragment.glsl", ""},
      {"./shaders//fragment.glsl", "shaders/fragment.glsl", ""},
      {"shaders/../pics/./tiles.png", "pics/tiles.png", ""},
      {"sync_a/../sync_b.track", "sync_b.track", ""},
      {"/etc/passwd", "", "an absolute path"},
      {"C:/demo/tiles.png", "", "an absolute path"},
      {"\\\\server\\tiles.png", "", "an absolute path"},
      {"pics\\tiles.png", "", "folder's separator"},
      {"../demo/music/loop.ogg", "", "leaves the demo's directory"},
      {"pics/../../tiles.png", "", "leaves the demo's directory"},
      {".", "", "names the demo's directory"},
      {"pics/..", "", "names the demo's directory"},
      {"", "", "no file named"},
  };
  // "../demo/music/loop.ogg" is refused even if the demo's own folder happens to be called demo:
  // once a path climbs above the start, coming back does not help.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::string name, reason;
    const bool inside = pack::insideDemo(c.path, name, reason);
    // An empty name column marks a refused row, so one table serves both outcomes: accepted rows
    // compare the cleaned name, refused ones look for a part of the reason.
    EXPECT_EQ(inside, c.name[0] != '\0') << reason;
    if (inside)
      EXPECT_EQ(name, c.name);
    else
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// Accepted rows check all the parsed options, refused rows the exact message. With no arguments
// the demo directory is the current one, and P.ZIP shows that the ending may be in capitals, while
// out/.zip fails for having no name before the ending.
TEST(PackRules, TheCommandLineTakesADirectoryAZipAndFlags) {
  const struct {
    std::vector<std::string> args;
    const char *error; // "" when accepted
    const char *dir, *output, *source;
    bool video, help;
  } cases[] = {
      {{}, "", ".", "", "", false, false},
      {{"demo", "-o", "out/party.zip", "--video"}, "", "demo", "out/party.zip", "", true, false},
      {{"--output", "P.ZIP", "--source", "/src", "demo"}, "", "demo", "P.ZIP", "/src", false, false},
      {{"--help", "--bogus"}, "", ".", "", "", false, true},
      {{"-o"}, "-o: needs a value", "", "", "", false, false},
      {{"-o", ""}, "-o: needs a value", "", "", "", false, false},
      {{"-o", "party.tar"}, "party.tar: the output must be a FILE.zip", "", "", "", false, false},
      {{"-o", "out/.zip"}, "out/.zip: the output must be a FILE.zip", "", "", "", false, false},
      {{"one", "two"}, "two: one demo directory only, one was given before", "", "", "", false,
       false},
      {{"demo", "--bogus"}, "--bogus: unknown option", "", "", "", false, false},
  };
  for (const auto &c : cases) {
    std::string joined;
    for (const std::string &arg : c.args)
      joined += "[" + arg + "]";
    SCOPED_TRACE(joined);
    // New options for each row, so the expected values also pin the defaults of whatever the
    // arguments leave out.
    pack::Options options;
    std::string error;
    const bool parsed = pack::parseOptions(c.args, options, error);
    // --help followed by --bogus is accepted: once help is asked for, the rest of the line is not
    // held against the user.
    EXPECT_EQ(parsed, c.error[0] == '\0') << error;
    // After a refusal only the message counts; the option columns of those rows are fillers and
    // are not compared.
    if (!parsed) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    EXPECT_EQ(options.demoDir, c.dir);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.sourceTree, c.source);
    EXPECT_EQ(options.video, c.video);
    EXPECT_EQ(options.help, c.help);
  }
  // Every option is in the usage.
  for (const char *option : {"-o, --output FILE.zip", "--video", "--source DIR", "--help",
                             "--version"})
    EXPECT_NE(pack::usage().find(option), std::string::npos) << option;
}

// Parses with the project's own reader, which lets comments through. It uses EXPECT because ASSERT
// needs a function that returns nothing, so a refused text is reported and the test goes on.
Json::Value parsed(const std::string &text) {
  const json_settings::JsonDocument document = json_settings::parseDocument(text);
  EXPECT_TRUE(document.refusals.empty()) << text;
  return document.root;
}

// Whatever the demo says about release is replaced by true, while an end it has set is kept. A
// null end counts as not set and becomes quit, the same as a missing one.
TEST(PackRules, TheReleasesConfigurationIsInReleaseModeAndEndsWithItsSoundtrack) {
  const struct {
    const char *demo;
    const char *end; // the packed demo/end
  } cases[] = {
      {"{}", "quit"},
      {"{\"demo\": {\"release\": false, \"name\": \"n\"}}", "quit"},
      {"{\"demo\": {\"end\": \"loop\"}}", "loop"},
      {"{\"demo\": {\"end\": null, \"release\": 0}}", "quit"},
      {"// a comment the player skips\n{\"demo\": 3, \"screen\": {\"width\": 64}}", "quit"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.demo);
    Json::Value demo = parsed(c.demo);
    // The packed text is parsed again, so the comparison is by value and does not depend on
    // spacing or the order of keys.
    const Json::Value packed = parsed(pack::releaseConfiguration(demo));
    EXPECT_EQ(packed["demo"]["release"], Json::Value(true));
    EXPECT_EQ(packed["demo"]["end"], Json::Value(c.end));
    // Everything else is as the demo wrote it.
    Json::Value rest = packed;
    // The two settings the pack may change are taken out of both documents; whatever is left has
    // to be equal, so a setting that was lost, added or altered shows up.
    rest["demo"].removeMember("release");
    rest["demo"].removeMember("end");
    if (demo["demo"].isObject()) {
      demo["demo"].removeMember("release");
      demo["demo"].removeMember("end");
    } else {
      // Where demo is missing or is no object, such as the 3 in the last case, the pack writes an
      // object in its place. Without its two settings that object is empty, so the expected side
      // gets an empty one too.
      demo["demo"] = Json::Value(Json::objectValue);
    }
    // The message packs the original text again, because the demo value has been edited by this
    // point.
    EXPECT_EQ(rest, demo) << pack::releaseConfiguration(parsed(c.demo));
  }
}

// Builds the text twice: with an end and a video, and with neither, to see that the lines about
// them disappear instead of staying behind with nothing to name.
TEST(PackRules, TheReleaseTextNamesTheDemoItsGroupAndHowToRunIt) {
  const std::string text = pack::releaseText("tunnel of tiles", "shader system",
                                             "tunnel-of-tiles", true, "tunnel-of-tiles.mp4");
  for (const char *part : {"tunnel of tiles\r\nby shader system\r\n", "tunnel-of-tiles.exe",
                           "./tunnel-of-tiles", "Escape", "ends when the soundtrack does",
                           "tunnel-of-tiles.mp4"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // With CR LF endings even a blank line reads CR LF CR LF, so two line feeds in a row can only
  // come from a line that ends without its CR.
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << "every line ends in CR LF";
  const std::string looping = pack::releaseText("n", "g", "n", false, "");
  EXPECT_EQ(looping.find("ends when"), std::string::npos) << looping;
  EXPECT_EQ(looping.find(".mp4"), std::string::npos) << looping;
}

// A reference cut down to what these tests compare, leaving out its size cap. The equality and the
// printing below are for GoogleTest, which needs the first to compare lists.
struct Named {
  std::string setting, path;
  bool required;
  bool operator==(const Named &other) const {
    return setting == other.setting && path == other.path && required == other.required;
  }
};

// GoogleTest finds this operator through the type's namespace, so it has to stay in the same one
// as Named; otherwise a mismatch would be shown as raw bytes.
std::ostream &operator<<(std::ostream &out, const Named &named) {
  return out << named.setting << " " << named.path << (named.required ? "" : " (optional)");
}

// Gives pack::references its two inputs from one text: the configuration as the player reads it,
// which needs a real file, and the plain JSON document. The results come back in the order they
// were reported.
std::vector<Named> namedBy(const std::string &text) {
  TempDir dir;
  EXPECT_TRUE(dir.write("configuration.json", text));
  DezuDozore::Configuration configuration;
  configuration.read(dir.file("configuration.json"));
  std::vector<Named> named;
  for (const pack::Reference &reference : pack::references(configuration, parsed(text)))
    named.push_back(Named{reference.setting, reference.path, reference.required});
  return named;
}

TEST(PackRules, EveryFileTheConfigurationNamesIsFoundInItsOrder) {
  // This is the example shipped in the source tree, so adding or renaming one of its assets or
  // tracks means updating the list below.
  const std::vector<Named> example = namedBy(
      test_support::readFile(std::string(SHADER_SYSTEM_SOURCE_DIR) +
                             "/examples/demo/configuration.json"));
  // The order is fixed by kind: icon, soundtrack, shaders, assets, then tracks. A track is named
  // in the configuration by its track name alone, and its file name, sync_ plus the name plus
  // .track, is worked out from that.
  const std::vector<Named> expected = {
      {"demo/icon", "pics/icon.png", true},
      {"music/file", "music/loop.ogg", true},
      {"shaders/vertex", "shaders/vertex.glsl", true},
      {"shaders/fragment", "shaders/fragment.glsl", true},
      {"assets[0]/file", "pics/tiles.png", true},
      {"assets[1]/file", "pics/title.png", true},
      {"track flash", "sync_flash.track", true},
      {"track cam.x", "sync_cam.x.track", true},
      {"track cam.y", "sync_cam.y.track", true},
      {"track palette.x", "sync_palette.x.track", true},
      {"track palette.y", "sync_palette.y.track", true},
      {"track palette.z", "sync_palette.z.track", true},
  };
  EXPECT_EQ(example, expected);

  // Unwritten icon and soundtrack are the player's defaults, which it goes without; a pass's
  // own vertex shader, the Shadertoy tabs, a cube map's faces, a volume and a track name that
  // needs escaping in its file's name are all named.
  const std::vector<Named> more = namedBy(R"({
    "shaders": {"vertex": "v.glsl", "fragment": "f.glsl", "common": "common.glsl",
                "passes": [{"name": "a", "fragment": "a.glsl"},
                           {"name": "b", "fragment": "b.glsl", "vertex": "bv.glsl"}]},
    "assets": [{"type": "texture", "name": "t", "file": "t.png"},
               {"type": "cubemap", "name": "sky",
                "files": ["px.png", "nx.png", "py.png", "ny.png", "pz.png", "nz.png"]},
               {"type": "volume", "name": "noise", "file": "noise.bin"}],
    "tracks": [{"type": "float1", "name": {"variable": "v", "track": "fade in"}}]
  })");
  // The order does not follow the text: common is written before the passes but listed after them,
  // and a pass gives its fragment shader before its vertex one. In "fade in" the space becomes a
  // dash and its hexadecimal code, 20, so the file is sync_fade-20in.track.
  const std::vector<Named> expectedMore = {
      {"demo/icon", "assets/pics/qv.png", false},
      {"music/file", "tune.mp3", false},
      {"shaders/vertex", "v.glsl", true},
      {"shaders/fragment", "f.glsl", true},
      {"shaders/passes[0]/fragment", "a.glsl", true},
      {"shaders/passes[1]/fragment", "b.glsl", true},
      {"shaders/passes[1]/vertex", "bv.glsl", true},
      {"shaders/common", "common.glsl", true},
      {"assets[0]/file", "t.png", true},
      {"assets[1]/files[0]", "px.png", true},
      {"assets[1]/files[1]", "nx.png", true},
      {"assets[1]/files[2]", "py.png", true},
      {"assets[1]/files[3]", "ny.png", true},
      {"assets[1]/files[4]", "pz.png", true},
      {"assets[1]/files[5]", "nz.png", true},
      {"assets[2]/file", "noise.bin", true},
      {"track fade in", "sync_fade-20in.track", true},
  };
  EXPECT_EQ(more, expectedMore);

  // An empty icon or soundtrack is none.
  const std::vector<Named> none = namedBy(R"({"demo": {"icon": ""}, "music": {"file": ""},
    "shaders": {"vertex": "v.glsl", "fragment": "f.glsl"}})");
  // A setting written as empty is left out of the list altogether, unlike an unwritten one, which
  // is listed with its default path as optional.
  const std::vector<Named> expectedNone = {{"shaders/vertex", "v.glsl", true},
                                           {"shaders/fragment", "f.glsl", true}};
  EXPECT_EQ(none, expectedNone);
}

// One broken reference does not stop the collecting: good files are gathered and problems listed
// side by side, so a user can mend them all after one run.
TEST(PackRules, CollectingKeepsEachFileOnceAndListsEveryProblem) {
  TempDir dir;
  ASSERT_TRUE(dir.write("f.glsl", "x") && dir.write("t.png", "x") && dir.write("sync_a.track", ""));
  // A directory with a picture's name: it exists, so a check for existence alone would let it
  // through.
  std::filesystem::create_directory(dir.file("folder.png"));
  // The fields are the setting, the path as written, whether the file is required, and the largest
  // size allowed, mostly 1 << 20, which is one mebibyte.
  const std::vector<pack::Reference> references = {
      {"shaders/vertex", "f.glsl", true, 1 << 20},
      {"shaders/fragment", "./f.glsl", true, 1 << 20},   // the same file again
      {"demo/icon", "assets/pics/qv.png", false, 1 << 20}, // a default the player goes without
      {"assets[0]/file", "t.png", false, 1 << 20},
      {"assets[1]/file", "gone.png", true, 1 << 20},
      {"assets[2]/file", "folder.png", true, 1 << 20},
      {"assets[3]/file", "t.png", true, 0},               // larger than its kind's cap
      {"track a", "sync_a.track", true, 1 << 20},
      {"track b", "sync_b.track", true, 1 << 20},
      {"music/file", "../tune.ogg", true, 1 << 20},
  };
  const pack::DemoFiles files = pack::collect(dir.path(), references);
  std::vector<std::string> names;
  for (const pack::Entry &entry : files.entries) {
    names.push_back(entry.name);
    // The name is the cleaned path inside the release and the source is the file on disk, so
    // ./f.glsl and f.glsl lead to the same entry.
    EXPECT_EQ(entry.source, dir.file(entry.name));
  }
  // Files keep the order in which they are first named. The empty sync_a.track is taken like the
  // others, and the missing optional icon appears neither here nor among the problems.
  EXPECT_EQ(names, (std::vector<std::string>{"f.glsl", "t.png", "sync_a.track"}));
  // Asserted because the lines below index the list up to its fourth line.
  ASSERT_EQ(files.problems.size(), 4u);
  // rfind with position 0 tests for a prefix: the problem must start with this text, and anything
  // after it is left free.
  EXPECT_EQ(files.problems[0].rfind("gone.png: No such file or directory (assets[1]/file)", 0), 0u)
      << files.problems[0];
  EXPECT_EQ(files.problems[1].rfind("folder.png: ", 0), 0u) << files.problems[1];
  // The middle of this message is left open; it only has to say that a directory is the trouble.
  EXPECT_NE(files.problems[1].find("directory"), std::string::npos) << files.problems[1];
  EXPECT_EQ(files.problems[2],
            "sync_b.track: No such file or directory (the track file of track b)");
  EXPECT_EQ(files.problems[3].rfind("../tune.ogg: leaves the demo's directory", 0), 0u)
      << files.problems[3];
  EXPECT_NE(files.problems[3].find("(music/file)"), std::string::npos) << files.problems[3];
}

} // namespace

namespace {

// Checks the names of a whole release before it is written: clashes between entries, and names
// that Windows would refuse or take for something else although Linux accepts them.
TEST(PackRules, EveryNameInTheReleaseUnpacksAsItselfOnLinuxAndWindows) {
  using pack::Entry;
  // An entry has a name in the release, then either a source file or its content, whether it is a
  // program, and what it is, which the messages quote. This player is shared by several cases; its
  // name demo clashes with demo/a.glsl, which needs a folder of that name, but not with demo.exe.
  const Entry player{"demo", "", "x", true, "the portable Linux player"};
  const struct {
    const char *what;
    std::string folder;
    pack::Contents entries;
    std::vector<std::string> problems; // each the start of one line, in order
  } cases[] = {
      {"the example's names",
       "shader-system-tunnel-of-tiles",
       {player, {"demo.exe", "", "x", true, "the Windows player"},
        {"pics/tiles.png", "p", "", false, "assets[0]/file"},
        {"sync_cam.x.track", "t", "", false, "track cam.x"}},
       {}},
      {"one name twice",
       "r",
       {{"README.txt", "", "x", false, "the release's text"},
        {"README.txt", "README.txt", "", false, "assets[0]/file"}},
       {"README.txt: both the release's text and assets[0]/file would be this file"}},
      {"a file where a folder is needed",
       "r",
       {player, {"demo/a.glsl", "a", "", false, "shaders/fragment"}},
       {"demo: the portable Linux player would be a file where shaders/fragment needs a folder"}},
      {"names that differ only in case",
       "r",
       {{"Pics/a.png", "a", "", false, "assets[0]/file"},
        {"pics/A.png", "b", "", false, "assets[1]/file"}},
       {"pics/A.png (assets[1]/file) and Pics/a.png (assets[0]/file) differ only in case"}},
      {"names Windows cannot give a file",
       "r",
       {{"a:b.png", "a", "", false, "assets[0]/file"},
        {"shaders/aux.glsl", "b", "", false, "shaders/fragment"},
        {"music./loop.ogg", "c", "", false, "music/file"},
        {"tab\there.track", "d", "", false, "track x"},
        {"com10.png", "e", "", false, "assets[1]/file"}},
       {"a:b.png: \"a:b.png\" has a \":\"", "shaders/aux.glsl: \"aux.glsl\" is a device's name",
        "music./loop.ogg: \"music.\" ends in \".\"",
        "tab\there.track: \"tab\there.track\" has a control character"}},
      {"a release's folder Windows cannot make", "party?", {player},
       {"party?: the release's folder has a \"?\""}},
  };
  // In the Windows case five entries give four problems. aux.glsl is refused because a device's
  // name stays reserved with an ending after it, while com10.png passes because the numbered COM
  // devices have a single digit.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems = pack::nameProblems(c.folder, c.entries);
    // The counts must match before the lines are compared one by one; this also makes a case with
    // no expected problems fail on an unexpected one.
    ASSERT_EQ(problems.size(), c.problems.size()) << testing::PrintToString(problems);
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_EQ(problems[i].rfind(c.problems[i], 0), 0u) << problems[i];
  }
}

} // namespace
