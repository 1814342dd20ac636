// The pack's web page (--web) run as a user runs it on the bundled example, with stand-ins
// for the web build's files in a source tree of its own: the zip's one folder holds exactly
// the page's files, the data unpacks with tar to the release's files, index.html is filled in
// for the demo; a missing web build is made by the tree's "make web" or the command is named;
// --web with --video is refused. tests/web runs a packed page in Chromium.
#include "pack_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace pack_test;
using player_test::readFile;
using player_test::TempDir;

const std::string WEB_RELEASE = std::string(RELEASE) + "-web";

// The page's template and script, and with `built` the web build's script and wasm (their
// bytes name them); with `makefile` a web target that makes the last two.
void standInWebTree(const std::string &tree, bool built, bool makefile) {
  ASSERT_TRUE(write(tree + "/web/page/index.html",
                    "<title>@TITLE@</title><body data-data=\"@DATA@\" data-directory=\"@DIRECTORY@\" "
                    "data-configuration=\"@CONFIGURATION@\">\n"));
  ASSERT_TRUE(write(tree + "/web/page/page.js", "// the page's script\n"));
  if (built) {
    ASSERT_TRUE(write(tree + "/build-web/build/shader-system.js", "// stand-in player script\n"));
    ASSERT_TRUE(write(tree + "/build-web/build/shader-system.wasm", "stand-in player wasm"));
  }
  if (makefile) {
    ASSERT_TRUE(write(tree + "/Makefile",
                      // web/ is a folder of the tree, as in the real one: the target is phony.
                      ".PHONY: web\nweb:\n\tmkdir -p build-web/build && printf 'made js' > "
                      "build-web/build/shader-system.js && printf 'made wasm' > "
                      "build-web/build/shader-system.wasm\n"));
  }
}

TEST(PackWeb, TheExamplesPageHoldsThePagesFilesAndTheReleaseAsItsData) {
  TempDir out, tree, unpacked;
  ASSERT_TRUE(out.ok() && tree.ok() && unpacked.ok());
  standInWebTree(tree.path(), true, false);
  const Ran ran = runPack(out.path(), "'" + EXAMPLE + "' --web --source '" + tree.path() + "'");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{WEB_RELEASE + ".zip"});

  const std::map<std::string, Item> zip = readZip(out.file(WEB_RELEASE + ".zip"));
  const std::string top = WEB_RELEASE + "/";
  std::set<std::string> expected;
  for (const char *name : {"", "index.html", "page.js", "shader-system.js", "shader-system.wasm",
                           "demo.tar", "README.txt"})
    expected.insert(top + name);
  ASSERT_EQ(namesOf(zip), expected);
  EXPECT_EQ(zip.at(top + "page.js").bytes, readFile(tree.file("web/page/page.js")));
  EXPECT_EQ(zip.at(top + "shader-system.wasm").bytes,
            readFile(tree.file("build-web/build/shader-system.wasm")));
  EXPECT_EQ(zip.at(top + "index.html").bytes,
            "<title>tunnel of tiles</title><body data-data=\"demo.tar\" data-directory=\"\" "
            "data-configuration=\"configuration.json\">\n");
  const std::string text = zip.at(top + "README.txt").bytes;
  for (const char *part : {"tunnel of tiles by shader system", "web server", "index.html"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

  // The data is the release a desktop pack holds: the configuration in release mode and every
  // file it names, byte for byte.
  ASSERT_TRUE(write(unpacked.file("demo.tar"), zip.at(top + "demo.tar").bytes));
  ASSERT_EQ(player_test::shell("cd '" + unpacked.path() + "' && mkdir data && tar -xf demo.tar -C data"),
            0);
  for (const char *file : {"pics/icon.png", "pics/tiles.png", "pics/title.png", "music/loop.ogg",
                           "shaders/vertex.glsl", "shaders/fragment.glsl", "sync_flash.track",
                           "sync_cam.x.track", "sync_palette.z.track"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(readFile(unpacked.file(std::string("data/") + file)), readFile(EXAMPLE + "/" + file));
  }
  const Json::Value packed = parseJson(readFile(unpacked.file("data/configuration.json")));
  EXPECT_EQ(packed["demo"]["release"], Json::Value(true));
  EXPECT_EQ(packed["demo"]["end"], Json::Value("quit"));
  EXPECT_FALSE(fs::exists(unpacked.file("data/README.txt")));
}

TEST(PackWeb, AMissingWebBuildIsMadeByTheTreesMakeWebOrTheCommandIsNamed) {
  TempDir out, tree, bare, empty;
  ASSERT_TRUE(out.ok() && tree.ok() && bare.ok() && empty.ok());
  standInWebTree(tree.path(), false, true);
  const Ran made = runPack(out.path(), "'" + EXAMPLE + "' --web --source '" + tree.path() + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("is missing; running \"make web\" in " + tree.path()), std::string::npos)
      << made.out;
  const std::map<std::string, Item> zip = readZip(out.file(WEB_RELEASE + ".zip"));
  ASSERT_EQ(zip.count(WEB_RELEASE + "/shader-system.wasm"), 1u);
  EXPECT_EQ(zip.at(WEB_RELEASE + "/shader-system.wasm").bytes, "made wasm");

  standInWebTree(bare.path(), false, false);
  const Ran missing = runPack(empty.path(), "'" + EXAMPLE + "' --web --source '" + bare.path() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(bare.path() + "/build-web/build/shader-system.js: missing, and " +
                             bare.path() + " has no Makefile to run \"make web\""),
            std::string::npos)
      << missing.err;
  EXPECT_EQ(filesIn(empty.path()), std::vector<std::string>{});
}

TEST(PackWeb, AWebPageTakesNoVideo) {
  TempDir out;
  ASSERT_TRUE(out.ok());
  const Ran ran = runPack(out.path(), "'" + EXAMPLE + "' --web --video");
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.err.find("[ERROR]: pack: --web: a web page holds no video"), std::string::npos)
      << ran.err;
  EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{});
}

} // namespace
