// Passes, channels and an image's sampling as read from whole configuration files: what is
// taken, the defaults, and every refusal reported naming its entry with the rest still read.
#include "engine/configuration.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using DezuDozore::Channels;
using DezuDozore::Configuration;
using DezuDozore::Filter;
using DezuDozore::PassFormat;
using DezuDozore::Wrap;

namespace {

// Runs the real file reader on a document given as text: the text goes into a temporary directory
// that lives until this function returns, and the parsed result is handed back by value. The read
// is expected to succeed even for documents with faulty entries, because such faults are listed in
// `problems` and do not fail the read. The checks are EXPECT and not ASSERT because a fatal gtest
// assertion can only be used in a function returning void.
Configuration readText(const std::string &text) {
  test_support::TempDir dir;
  EXPECT_TRUE(dir.write("configuration.json", text));
  Configuration c;
  EXPECT_TRUE(c.read(dir.file("configuration.json")));
  return c;
}

// Keeps the order of the configuration, so comparing the result checks both which passes were kept
// and how they are ordered.
std::vector<std::string> passNames(const Configuration &c) {
  std::vector<std::string> names;
  for (const DezuDozore::Pass &pass : c.shaders.passes)
    names.push_back(pass.name);
  return names;
}

// A piece of a JSON object without its outer braces: the tests put "{" before it and continue
// after it with a comma and the "shaders" member. "tiles" and "logo" are the image names that
// channels may use and that a pass may not take.
const char *const images = R"("assets": [
    {"type": "texture", "name": "tiles", "file": "tiles.png"},
    {"type": "texture", "name": "logo", "file": "logo.png"}])";

TEST(PassSettings, EverySettingIsRead) {
  // The std::string around the brace is needed, since two C string pointers cannot be joined with
  // +.
  const Configuration c = readText(std::string("{") + images + R"(,
    "shaders": {"fragment": "image.glsl", "channels": ["bufferA", "tiles", "spectrum", "keyboard"],
      "passes": [
        {"name": "bufferA", "fragment": "a.glsl", "vertex": "a.vert", "channels": ["bufferA", "bufferB"],
         "size": [640, 360], "format": "rgba32f", "filter": "nearest", "wrap": "repeat"},
        {"name": "bufferB", "fragment": "b.glsl", "format": "rgba8", "filter": "mipmap"}
      ]}})");
  // The streamed message is evaluated only when the expectation fails, so `front()` is never
  // called on an empty list.
  EXPECT_TRUE(c.problems.empty()) << c.problems.front();
  EXPECT_EQ(c.shaders.channels, (Channels{"bufferA", "tiles", "spectrum", "keyboard"}));
  // Fatal, because the references taken below index into the list.
  ASSERT_EQ(c.shaders.passes.size(), 2u);
  const DezuDozore::Pass &a = c.shaders.passes[0];
  EXPECT_EQ(a.name, "bufferA");
  EXPECT_EQ(a.fragment, "a.glsl");
  EXPECT_EQ(a.vertex, "a.vert");
  // The entry lists two channels; the slots after them are filled with empty names up to four. The
  // pass also names itself and a pass defined after it, and neither is reported.
  EXPECT_EQ(a.channels, (Channels{"bufferA", "bufferB", "", ""}));
  EXPECT_EQ(a.width, 640);
  EXPECT_EQ(a.height, 360);
  EXPECT_EQ(a.format, PassFormat::RGBA32F);
  EXPECT_EQ(a.filter, Filter::NEAREST);
  EXPECT_EQ(a.wrap, Wrap::REPEAT);
  const DezuDozore::Pass &b = c.shaders.passes[1];
  // The path of the entry with a zero-based index, in the same form that the problem messages
  // begin with.
  EXPECT_EQ(b.entry, "shaders/passes[1]");
  // What is left out takes the defaults: the demo's vertex shader, the picture's size,
  // rgba16f, linear, clamp, no channels.
  EXPECT_EQ(b.vertex, "");
  // Zero stands for "no size given". It cannot be mistaken for a configured size, whose sides must
  // be at least 1.
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.height, 0);
  EXPECT_EQ(b.format, PassFormat::RGBA8);
  EXPECT_EQ(b.filter, Filter::MIPMAP);
  EXPECT_EQ(b.wrap, Wrap::CLAMP);
  EXPECT_EQ(b.channels, Channels{});
  // bufferB sets its own format and filter, so the defaults of those two need a pass that names
  // neither.
  const Configuration plain = readText(R"({"shaders": {"passes": [{"name": "p", "fragment": "p.glsl"}]}})");
  ASSERT_EQ(plain.shaders.passes.size(), 1u);
  EXPECT_EQ(plain.shaders.passes[0].format, PassFormat::RGBA16F);
  EXPECT_EQ(plain.shaders.passes[0].filter, Filter::LINEAR);
  // The defaults also hold for a configuration that never read a file.
  EXPECT_TRUE(Configuration().shaders.passes.empty());
  EXPECT_EQ(Configuration().shaders.channels, Channels{});
}

// Each document holds one fault among good entries: the fault is reported naming its entry,
// and the passes that are kept are listed.
TEST(PassSettings, FaultsAreReportedNamingTheEntryAndTheRestIsKept) {
  // `shaders` is the inside of the "shaders" object, without its braces. `problems` and `passes`
  // are the complete lists expected after reading, in order.
  const struct {
    const char *what;
    std::string shaders;
    std::vector<std::string> problems;
    // A refused setting such as format, filter, wrap or size keeps its pass, while a missing
    // fragment file or an unusable name drops it. When two passes share a name the first one
    // stays, so a channel naming "a" still resolves after the second "a" is left out. The channels
    // of a dropped pass cause no message of their own.
    std::vector<std::string> passes;
  } cases[] = {
      {"unknown format", R"("passes": [{"name": "a", "fragment": "a.glsl", "format": "rgba4"}])",
       {R"(shaders/passes[0]/format: expected "rgba8", "rgba16f" or "rgba32f", got "rgba4")"},
       {"a"}},
      {"filter of the wrong kind", R"("passes": [{"name": "a", "fragment": "a.glsl", "filter": 3}])",
       {R"(shaders/passes[0]/filter: expected "nearest", "linear" or "mipmap", got the integer 3)"},
       {"a"}},
      {"unknown wrap", R"("passes": [{"name": "a", "fragment": "a.glsl", "wrap": "mirror"}])",
       {R"(shaders/passes[0]/wrap: expected "clamp" or "repeat", got "mirror")"},
       {"a"}},
      {"a side of 0", R"("passes": [{"name": "a", "fragment": "a.glsl", "size": [0, 5]}])",
       {"shaders/passes[0]/size: expected [width, height] with sides from 1 to 32767, got [0,5]"},
       {"a"}},
      {"a side too large", R"("passes": [{"name": "a", "fragment": "a.glsl", "size": [40000, 5]}])",
       {"shaders/passes[0]/size: expected [width, height] with sides from 1 to 32767, got [40000,5]"},
       {"a"}},
      {"three sides", R"("passes": [{"name": "a", "fragment": "a.glsl", "size": [1, 2, 3]}])",
       {"shaders/passes[0]/size: expected [width, height] with sides from 1 to 32767, got [1,2,3]"},
       {"a"}},
      {"a fraction", R"("passes": [{"name": "a", "fragment": "a.glsl", "size": [1.5, 2]}])",
       {"shaders/passes[0]/size: expected [width, height] with sides from 1 to 32767, got [1.5,2]"},
       {"a"}},
      {"a size that is no list", R"("passes": [{"name": "a", "fragment": "a.glsl", "size": "big"}])",
       {"shaders/passes[0]/size: expected [width, height] with sides from 1 to 32767, got a string"},
       {"a"}},
      {"no fragment file",
       R"("passes": [{"name": "a"}, {"name": "b", "fragment": ""}, {"name": "c", "fragment": "c.glsl"}])",
       {"shaders/passes[0]: no fragment file; the pass is left out",
        "shaders/passes[1]: no fragment file; the pass is left out"},
       {"c"}},
      {"an entry that is no object", R"("passes": [7, null, {"name": "a", "fragment": "a.glsl"}])",
       {"shaders/passes[0]: expected an object, got the integer 7",
        "shaders/passes[1]: expected an object, got null"},
       {"a"}},
      {"passes that are no list", R"("passes": {"name": "a", "fragment": "a.glsl"})",
       {"shaders/passes: expected an array, got an object"},
       {}},
      {"an empty name", R"("passes": [{"fragment": "a.glsl"}, {"name": "", "fragment": "b.glsl"}])",
       {"shaders/passes[0]/name: a pass needs a name; the pass is left out",
        "shaders/passes[1]/name: a pass needs a name; the pass is left out"},
       {}},
      {"a name taken by an earlier pass",
       R"("passes": [{"name": "a", "fragment": "a.glsl"}, {"name": "a", "fragment": "b.glsl"}])",
       {R"(shaders/passes[1]/name: "a" is the name of an earlier pass; the pass is left out)"},
       {"a"}},
      {"an image's name", R"("passes": [{"name": "tiles", "fragment": "a.glsl"}])",
       {R"(shaders/passes[0]/name: "tiles" is also an image's name; the pass is left out)"},
       {}},
      {"the soundtrack's name", R"("passes": [{"name": "spectrum", "fragment": "a.glsl"}])",
       {R"(shaders/passes[0]/name: "spectrum" is the soundtrack's texture; the pass is left out)"},
       {}},
      {"the keyboard's name", R"("passes": [{"name": "keyboard", "fragment": "a.glsl"}])",
       {R"(shaders/passes[0]/name: "keyboard" is the keyboard's texture; the pass is left out)"},
       {}},
      {"an unknown channel of the main shader and of a pass",
       R"("channels": ["tiles", "bufferX"], "passes": [{"name": "a", "fragment": "a.glsl", "channels": ["", "", "", "b"]}])",
       {R"(shaders/channels[1]: no image or pass is named "bufferX"; the channel is left empty)",
        R"(shaders/passes[0]/channels[3]: no image or pass is named "b"; the channel is left empty)"},
       {"a"}},
      {"a channel naming a pass that was left out",
       R"("channels": ["a"], "passes": [{"name": "a", "fragment": "a.glsl"}, {"name": "a", "fragment": "b.glsl"}, {"name": "tiles", "fragment": "c.glsl", "channels": ["a"]}])",
       {R"(shaders/passes[1]/name: "a" is the name of an earlier pass; the pass is left out)",
        R"(shaders/passes[2]/name: "tiles" is also an image's name; the pass is left out)"},
       {"a"}},
      {"five channels", R"("channels": ["tiles", "logo", "", "spectrum", "tiles"])",
       {"shaders/channels: 5 channels, but only 4 exist; the rest are left out"},
       {}},
      {"a channel that is no name", R"("channels": [1, "logo"])",
       {"shaders/channels[0]: expected a name, got the integer 1"},
       {}},
      {"channels that are no list", R"("channels": "tiles")",
       {"shaders/channels: expected an array of up to 4 names, got a string"},
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The closing braces end the "shaders" object and then the document. For example, the last
    // case becomes {"assets": [...], "shaders": {"channels": "tiles"}}.
    const Configuration read = readText(std::string("{") + images + R"(, "shaders": {)" + c.shaders + "}}");
    // Compares whole lists, so an additional message, a missing one or a changed order fails the
    // case as well. It also shows that the two image entries add no message.
    EXPECT_EQ(read.problems, c.problems);
    EXPECT_EQ(passNames(read), c.passes);
  }
}

// Pass "a" refers to itself and to "b", which comes after it, and "b" refers back to "a". Checking
// a channel against only the passes read so far would refuse "b" here, so the names have to be
// checked against the full list.
TEST(PassSettings, ChannelsMayNameImagesPassesEarlierOrLaterAndTheSoundtrack) {
  const Configuration c = readText(std::string("{") + images + R"(, "shaders": {
      "channels": ["b", "a", "logo", "spectrum"],
      "passes": [{"name": "a", "fragment": "a.glsl", "channels": ["a", "b", "tiles", "spectrum"]},
                 {"name": "b", "fragment": "b.glsl", "channels": [null, "a"]}]}})");
  EXPECT_TRUE(c.problems.empty()) << c.problems.front();
  EXPECT_EQ(c.shaders.channels, (Channels{"b", "a", "logo", "spectrum"}));
  ASSERT_EQ(c.shaders.passes.size(), 2u);
  EXPECT_EQ(c.shaders.passes[0].channels, (Channels{"a", "b", "tiles", "spectrum"}));
  // A null entry leaves its slot empty without a report and still takes up its position: [null,
  // "a"] puts "a" in the second channel, not the first.
  EXPECT_EQ(c.shaders.passes[1].channels, (Channels{"", "a", "", ""}));
}

TEST(PassSettings, AnImageMaySetItsOwnSampling) {
  const Configuration c = readText(R"({"assets": [
    {"type": "texture", "name": "a", "file": "a.png", "vflip": false, "filter": "nearest", "wrap": "clamp"},
    {"type": "texture", "name": "b", "file": "b.png"},
    {"type": "texture", "name": "c", "file": "c.png", "vflip": "yes", "filter": "cubic", "wrap": true}]})");
  // The third image is kept although all three of its sampling settings are refused.
  ASSERT_EQ(c.assets.size(), 3u);
  const DezuDozore::ImageSampling &a = c.assets[0].sampling;
  // An unset optional does not compare equal to false, so this passes only if the false from the
  // file was stored.
  EXPECT_EQ(a.vflip, false);
  EXPECT_EQ(a.filter, Filter::NEAREST);
  EXPECT_EQ(a.wrap, Wrap::CLAMP);
  // Unset and refused values leave the choice to how the image is used.
  for (const auto &asset : {c.assets[1], c.assets[2]}) {
    // Image "b" names none of the settings and "c" has each of them refused; both must end up
    // unset and not holding a default value.
    EXPECT_FALSE(asset.sampling.vflip.has_value()) << asset.name;
    EXPECT_FALSE(asset.sampling.filter.has_value()) << asset.name;
    EXPECT_FALSE(asset.sampling.wrap.has_value()) << asset.name;
  }
  // One message per refused setting: a bad vflip does not stop filter and wrap from being checked.
  // A string that is not among the choices is quoted as written, while a value of the wrong type
  // is described by its type.
  const std::vector<std::string> problems = {
      "assets[2]/vflip: expected true or false, got a string",
      R"(assets[2]/filter: expected "nearest", "linear" or "mipmap", got "cubic")",
      R"(assets[2]/wrap: expected "clamp" or "repeat", got a bool)"};
  // All the expected messages belong to assets[2], so this also proves that images "a" and "b"
  // were read without a report.
  EXPECT_EQ(c.problems, problems);
}

} // namespace
