// Images and the configuration reloaded on save, on real OpenGL with real files and the
// player's own music on the silent output: a saved image changes the picture between frames,
// by name and in the channel that names it, and keeps its unit; one that no longer decodes
// keeps the last good image and says why; a saved configuration reopens the engine at the
// same time (the music keeps its stream and position, the editor link stays and is asked for
// the new track; its size, tempo and end reach the picture, the sync, the beat keys and the
// soundtrack's end alike), and one that no longer parses keeps the running demo and shows
// why. Frames run as the loop runs them, on the real clock; every wait is for the state
// itself, bounded in real time.
#include "frame_fixture.h"

#include "frame.h"
#include "live.h"
#include "live_reload.h"
#include "loop.h"
#include "pacer.h"
#include "shell.h"

#include "audio/audio.h"
#include "editor_peer.h"
#include "sound_files.h"

#include <lodepng.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using gl_test::Colour;
using gl_test::pixelNear;

// Left half samples image `a`, right half image `b`.
const char *const TWO_IMAGES = R"(#version 330 core
uniform sampler2D a;
uniform sampler2D b;
out vec4 colour;
void main() {
  colour = vec4(gl_FragCoord.x < 32.0 ? texture(a, vec2(0.5)).rgb : texture(b, vec2(0.5)).rgb, 1.0);
}
)";

// The shader reads no uniform and no texture, so both halves of the frame take the one colour and
// a check on it fails only if the program itself is wrong.
std::string solid(const std::string &rgb) {
  return "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(" + rgb +
         ", 1.0); }\n";
}

// `fragment` is spliced in as a file name. `extra` lands after the closing bracket of "assets", so
// it must be empty or begin with a comma, as `, "tracks": [...]` does. Both images are declared
// even for shaders that sample neither.
std::string configurationText(const std::string &fragment, const std::string &extra = "") {
  return R"({
  "demo": {"release": false},
  "screen": {"width": 800, "height": 600},
  "music": {"file": "none.ogg", "BPM": 120, "frequency": 44100},
  "shaders": {"vertex": "vertex.glsl", "fragment": ")" +
         fragment + R"(", "majorVersion": 3, "minorVersion": 3},
  "assets": [{"type": "texture", "name": "a", "file": "a.png"},
             {"type": "texture", "name": "b", "file": "b.png"}]
  )" + extra + "}\n";
}

// The image is a single pixel, so `rgb` must hold exactly three bytes and the shaders' lookup at
// 0.5, 0.5 gives that colour back. A failed ASSERT returns from this helper only; the calling test
// runs on.
void writePng(const std::string &file, std::vector<unsigned char> rgb) {
  ASSERT_EQ(lodepng::encode(file, rgb, 1, 1, LCT_RGB, 8), 0u);
}

// Matches a part of a line, since the reported lines also carry details such as the decoder's or
// the JSON parser's own words.
bool contains(const std::vector<std::string> &lines, const std::string &part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
    return line.find(part) != std::string::npos;
  });
}

class LiveReloadTest : public gl_test::HostFrameTest {
protected:
  void SetUp() override {
    HostFrameTest::SetUp();
    if (HasFatalFailure())
      return;
    inScratch = std::make_unique<test_support::WorkingDirectory>(scratch.path());
    ASSERT_TRUE(inScratch->ok());
    audioForceSilentOutput(true);
    write("vertex.glsl", gl_test::passThroughVertex);
    write("images.glsl", TWO_IMAGES);
    write("blue.glsl", solid("0.0, 0.0, 1.0"));
    writePng(path("a.png"), {0, 255, 0});
    writePng(path("b.png"), {0, 0, 255});
    write("configuration.json", configurationText("images.glsl"));
  }
  void TearDown() override {
    stopLive(player);
    player.music.cleanUp();
    audioForceSilentOutput(false);
    player.configurationFile = "configuration.json";
    HostFrameTest::TearDown();
    inScratch.reset();
  }

  // Starts the demo as the player does, from the configuration file in the scratch folder.
  void start() {
    player.configurationFile = "configuration.json";
    configuration = DezuDozore::Configuration();
    ASSERT_TRUE(configuration.read(player.configurationFile));
    player.music.initialize(44100, configuration.tune.file); // the silent clock
    ASSERT_TRUE(open());
    startLive(player);
  }

  // Frames about 1 ms apart until `done` holds (false after 10 s).
  bool framesUntil(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      beforeFrame(player);
      engine.advanceTo(player.music.position());
      if (done())
        return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  bool showing(const Colour &left, const Colour &right) {
    drawFrame();
    // The two-image shader splits at x = 32, so x = 10 falls in the half of `a` and x = 50 in the
    // half of `b`.
    return pixelNear(10, centreY, left) && pixelNear(50, centreY, right);
  }

  std::unique_ptr<test_support::WorkingDirectory> inScratch;
};

TEST_F(LiveReloadTest, ASavedImageChangesThePictureAndKeepsItsUnit) {
  start();
  ASSERT_TRUE(showing({0, 1, 0}, {0, 0, 1}));
  const GLuint textureOfA = engine.images()[0].handle;
  testing::internal::CaptureStdout();
  writePng(path("a.png"), {255, 0, 0});
  const bool changed = framesUntil([&] { return showing({1, 0, 0}, {0, 0, 1}); });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(changed) << "the picture never showed the new image";
  EXPECT_NE(out.find("[INFO]: image a reloaded after a save\n"), std::string::npos) << out;
  EXPECT_EQ(engine.images()[0].handle, textureOfA) << "the image keeps its texture and unit";
  EXPECT_TRUE(buildProblem(player).empty());
}

TEST_F(LiveReloadTest, ASavedImageShowsInTheChannelThatNamesItToo) {
  // The left half reads `a` through iChannel0 alone and never by its own name, so only the channel
  // can bring the new image to the picture.
  write("channel.glsl", R"(uniform sampler2D b;
void mainImage(out vec4 c, in vec2 p) {
  c = vec4(p.x < 32.0 ? texture(iChannel0, vec2(0.5)).rgb : texture(b, vec2(0.5)).rgb, 1.0);
}
)");
  std::string text = configurationText("channel.glsl");
  const std::string versions = "\"minorVersion\": 3}";
  // Without a match, find() gives npos and the replace() below would throw instead of failing with
  // a message.
  ASSERT_NE(text.find(versions), std::string::npos);
  text.replace(text.find(versions), versions.size(),
               "\"minorVersion\": 3, \"channels\": [\"a\"]}");
  write("configuration.json", text);
  start();
  ASSERT_TRUE(showing({0, 1, 0}, {0, 0, 1}));
  testing::internal::CaptureStdout();
  writePng(path("a.png"), {255, 0, 0});
  const bool changed = framesUntil([&] { return showing({1, 0, 0}, {0, 0, 1}); });
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(changed) << "the channel never showed the new image";
}

TEST_F(LiveReloadTest, ASavedPassFileRebuildsThePicture) {
  write("pass.glsl", solid("1.0, 1.0, 0.0"));
  write("through.glsl", R"(#version 330 core
uniform sampler2D tint;
out vec4 colour;
void main() { colour = vec4(texture(tint, vec2(0.5)).rgb, 1.0); }
)");
  write("configuration.json", R"({
  "demo": {"release": false},
  "screen": {"width": 800, "height": 600},
  "music": {"file": "none.ogg", "BPM": 120, "frequency": 44100},
  "shaders": {"vertex": "vertex.glsl", "fragment": "through.glsl",
              "majorVersion": 3, "minorVersion": 3,
              "passes": [{"name": "tint", "fragment": "pass.glsl"}]}
})");
  start();
  ASSERT_TRUE(showing({1, 1, 0}, {1, 1, 0}));
  testing::internal::CaptureStdout();
  // Only the pass's file changes; the main fragment file stays as it was, so a new colour proves
  // that the files of passes are watched too.
  write("pass.glsl", solid("1.0, 0.0, 1.0"));
  const bool changed = framesUntil([&] { return showing({1, 0, 1}, {1, 0, 1}); });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(changed) << "the pass's save never showed";
  EXPECT_NE(out.find("[INFO]: shaders rebuilt after a save\n"), std::string::npos) << out;
}

TEST_F(LiveReloadTest, ASavedCommonFileRebuildsEveryTabThatUsesIt) {
  write("common.glsl", "vec3 tint() { return vec3(1.0, 1.0, 0.0); }\n");
  write("image.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(tint(), 1.0); }\n");
  write("configuration.json", R"({
  "demo": {"release": false},
  "screen": {"width": 800, "height": 600},
  "music": {"file": "none.ogg", "BPM": 120, "frequency": 44100},
  "shaders": {"vertex": "vertex.glsl", "fragment": "image.glsl", "common": "common.glsl",
              "majorVersion": 3, "minorVersion": 3}
})");
  start();
  ASSERT_TRUE(showing({1, 1, 0}, {1, 1, 0}));
  testing::internal::CaptureStdout();
  write("common.glsl", "vec3 tint() { return vec3(0.0, 1.0, 1.0); }\n");
  const bool changed = framesUntil([&] { return showing({0, 1, 1}, {0, 1, 1}); });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(changed) << "the Common file's save never showed";
  EXPECT_NE(out.find("[INFO]: shaders rebuilt after a save\n"), std::string::npos) << out;
}

TEST_F(LiveReloadTest, AnImageThatNoLongerDecodesKeepsTheLastGoodOneAndSaysWhy) {
  start();
  ASSERT_TRUE(showing({0, 1, 0}, {0, 0, 1}));
  testing::internal::CaptureStderr();
  write("a.png", "not a picture at all");
  const bool reported = framesUntil([&] { return !buildProblem(player).empty(); });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reported);
  EXPECT_NE(err.find("[ERROR]: texture a: a.png does not decode: "), std::string::npos) << err;
  EXPECT_TRUE(contains(buildProblem(player), "image not reloaded")) << buildProblem(player).front();
  EXPECT_TRUE(contains(buildProblem(player), "texture a: a.png does not decode"));
  EXPECT_TRUE(showing({0, 1, 0}, {0, 0, 1})) << "the last good image, both units as before";

  // A good save mends it.
  writePng(path("a.png"), {255, 255, 0});
  EXPECT_TRUE(framesUntil([&] { return showing({1, 1, 0}, {0, 0, 1}); }));
  EXPECT_TRUE(buildProblem(player).empty());
}

TEST_F(LiveReloadTest, ASavedConfigurationReopensTheEngineAtTheSameTime) {
  start();
  ASSERT_TRUE(showing({0, 1, 0}, {0, 0, 1}));
  player.music.seek(3.25);
  const uint32_t stream = player.music.handle();
  testing::internal::CaptureStdout();
  write("configuration.json", configurationText("blue.glsl"));
  const bool changed = framesUntil([&] { return showing({0, 0, 1}, {0, 0, 1}); });
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(changed) << out;
  EXPECT_NE(out.find("[INFO]: configuration reloaded after a save\n"), std::string::npos) << out;
  EXPECT_EQ(player.music.handle(), stream) << "the same soundtrack goes on";
  EXPECT_DOUBLE_EQ(player.music.position(), 3.25);
  EXPECT_EQ(engine.configuration().shaders.fragment, "blue.glsl");

  // The new configuration's files are the ones watched now.
  write("blue.glsl", solid("1.0, 0.0, 1.0"));
  EXPECT_TRUE(framesUntil([&] { return showing({1, 0, 1}, {1, 0, 1}); }));
}

// The player and its engine go by one configuration: once a saved one is taken, its size, its
// tempo and its end are what the picture, the sync rows, the beat keys and the soundtrack's end
// go by, all from the next frame.
TEST_F(LiveReloadTest, ASavedSizeTempoAndEndReachThePictureTheSyncTheKeysAndTheEnd) {
  ASSERT_TRUE(writeWav(path("tune.wav"), chirp(44100, 2, 44100), 2, 44100)); // 1 s
  start();
  std::string error;
  ASSERT_TRUE(createPicture(player, error)) << error;
  ASSERT_EQ(engine.picture().width(), 800);
  ASSERT_DOUBLE_EQ(engine.sync().getRowRate(), 120.0 / 60.0 * 8);

  std::string text = configurationText("images.glsl", R"(, "sync": {"RPB": 4})");
  const auto change = [&text](const std::string &from, const std::string &to) {
    ASSERT_NE(text.find(from), std::string::npos) << from;
    text.replace(text.find(from), from.size(), to);
  };
  change(R"("release": false)", R"("release": false, "end": "loop")");
  change(R"("width": 800, "height": 600)", R"("width": 320, "height": 240)");
  change(R"("file": "none.ogg", "BPM": 120)", R"("file": "tune.wav", "BPM": 150)");
  const unsigned reloads = configurationReloads(player);
  write("configuration.json", text);
  ASSERT_TRUE(framesUntil([&] { return configurationReloads(player) != reloads; }));

  EXPECT_EQ(engine.picture().width(), 320);
  EXPECT_EQ(engine.picture().height(), 240);
  EXPECT_DOUBLE_EQ(engine.sync().getRowRate(), 150.0 / 60.0 * 4);
  // A beat is 0.4 s at 150 BPM.
  player.music.seek(0.2);
  playerKey(player, GLFW_KEY_RIGHT, GLFW_PRESS, 0);
  EXPECT_NEAR(player.music.position(), 0.6, 1.0 / 44100);
  // The new soundtrack plays again from its start once it has played to its end.
  ASSERT_NEAR(player.music.length(), 1.0, 1.0 / 44100);
  player.music.seek(0.9);
  player.music.play();
  FramePacer pacer(60.0);
  bool played = false, again = false;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!again && std::chrono::steady_clock::now() < deadline) {
    runFrame(player, pacer);
    const double now = player.music.position();
    played = played || now > 0.9;
    again = played && now < 0.5;
  }
  EXPECT_TRUE(again) << "the soundtrack did not start again at its end";
}

TEST_F(LiveReloadTest, AConfigurationThatNoLongerParsesKeepsTheRunningDemoAndSaysWhy) {
  const struct {
    const char *what;
    std::string text;
    const char *reason;
  } cases[] = {
      {"a syntax error", "{\"demo\": {\"release\": false,,}}",
       "configuration.json:1:28: Missing '}' or object member name"},
      {"not an object", "[1, 2]", "the document is an array, not an object"},
      {"shaders that do not build", configurationText("broken.glsl"),
       "configuration not reloaded: its shaders do not build"},
  };
  write("broken.glsl", "#version 330 core\nvoid main() { nope }\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ASSERT_TRUE(showing({0, 1, 0}, {0, 0, 1}));
    const unsigned reloads = configurationReloads(player);
    testing::internal::CaptureStderr();
    write("configuration.json", c.text);
    const bool shown = framesUntil([&] { return !buildProblem(player).empty(); });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(shown) << err;
    EXPECT_TRUE(contains(buildProblem(player), c.reason))
        << testing::PrintToString(buildProblem(player));
    EXPECT_NE(err.find("[ERROR]: "), std::string::npos);
    EXPECT_EQ(configurationReloads(player), reloads);
    EXPECT_TRUE(showing({0, 1, 0}, {0, 0, 1})) << "the running demo goes on";
    stopLive(player);
    engine.close();
    write("configuration.json", configurationText("images.glsl"));
  }
}

// What goes wrong as the demo opens in authoring mode — a refused value, a pass the
// configuration gets wrong, an image that does not decode — shows on the panel as well as the
// console, until a configuration taken by a save brings its own problems (or none).
TEST_F(LiveReloadTest, ProblemsAsTheDemoOpensAreOnThePanelUntilAConfigurationMendsThem) {
  write("broken.png", "\x89PNG not really");
  const std::string faults =
      R"(, "screen": {"width": "wide"},
  "shaders": {"vertex": "vertex.glsl", "fragment": "images.glsl", "majorVersion": 3,
              "minorVersion": 3, "passes": [{"name": "p", "fragment": "blue.glsl", "format": "rgb9"}]})";
  std::string text = configurationText("images.glsl");
  text.replace(text.find("\"b.png\"}"), 8, "\"broken.png\"}");
  text.replace(text.rfind('}'), 1, faults + "}");
  write("configuration.json", text);

  // As the player starts: the engine's errors collected while it opens, the panel from startLive.
  player.configurationFile = "configuration.json";
  configuration = DezuDozore::Configuration();
  ASSERT_TRUE(configuration.read(player.configurationFile));
  player.music.initialize(44100, configuration.tune.file);
  player.engineErrors->start();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(engine.open(configuration, player.engineReporter()));
  startLive(player);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string> expected = {
      "the demo started with these problems:",
      "configuration: screen/width: expected an integer in the signed 32-bit range, got a string",
      "configuration: shaders/passes[0]/format: expected \"rgba8\", \"rgba16f\" or \"rgba32f\", got \"rgb9\""};
  const std::vector<std::string> &panel = buildProblem(player);
  ASSERT_GE(panel.size(), 4u) << testing::PrintToString(panel);
  EXPECT_EQ(std::vector<std::string>(panel.begin(), panel.begin() + 3), expected)
      << testing::PrintToString(panel);
  EXPECT_TRUE(contains(panel, "texture b: broken.png does not decode")) << testing::PrintToString(panel);
  EXPECT_NE(err.find("[ERROR]: texture b: broken.png does not decode"), std::string::npos) << err;
  EXPECT_TRUE(showing({0, 1, 0}, {0, 1, 0})) << "the picture goes on: b's unit is a's";

  // A configuration saved with an image that still does not decode brings its own list.
  std::string next = configurationText("images.glsl");
  next.replace(next.find("\"b.png\"}"), 8, "\"broken.png\"}");
  testing::internal::CaptureStderr();
  write("configuration.json", next);
  const unsigned reloads = configurationReloads(player);
  ASSERT_TRUE(framesUntil([&] { return configurationReloads(player) != reloads; }));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(buildProblem(player).front(), "configuration reloaded with these problems:")
      << testing::PrintToString(buildProblem(player));
  EXPECT_FALSE(contains(buildProblem(player), "screen/width"));
  EXPECT_TRUE(contains(buildProblem(player), "texture b: broken.png does not decode"));

  // A clean one clears the panel.
  write("configuration.json", configurationText("images.glsl"));
  ASSERT_TRUE(framesUntil([&] { return configurationReloads(player) != reloads + 1; }));
  EXPECT_TRUE(buildProblem(player).empty()) << testing::PrintToString(buildProblem(player));
  EXPECT_TRUE(showing({0, 1, 0}, {0, 0, 1}));
}

TEST_F(LiveReloadTest, ATrackAddedToTheConfigurationIsAskedForOnTheLink) {
  test_support::EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  write("configuration.json",
        configurationText("images.glsl", R"(, "tracks": [{"type": "float1", "name": {"variable": "fade", "track": "fade"}}])"));
  start();
  engine.sync().connectPlayer("127.0.0.1", editor.port());
  // The link and the first request are awaited before the save, so the requests counted afterwards
  // come from the reload.
  ASSERT_TRUE(framesUntil([&] { return editor.linked() && editor.trackRequests().size() == 1; }));
  write("configuration.json",
        configurationText("images.glsl", R"(, "tracks": [{"type": "float1", "name": {"variable": "fade", "track": "fade"}},
                     {"type": "float2", "name": {"variable": "pan", "track": "pan"}}])"));
  // One request for `fade` plus two for the float2 `pan`, asked for as pan.x and pan.y, makes
  // three. Asking for `fade` again would add a fourth name and fail the exact list below.
  EXPECT_TRUE(framesUntil([&] { return editor.trackRequests().size() == 3; }));
  EXPECT_EQ(editor.trackRequests(), (std::vector<std::string>{"fade", "pan.x", "pan.y"}));
  // A link dropped and made again would count as a second connection, even though the editor would
  // be linked at the end in both cases.
  EXPECT_EQ(editor.connections(), 1) << "the link stayed up";
  EXPECT_TRUE(engine.sync().editorLinked());
}

} // namespace
