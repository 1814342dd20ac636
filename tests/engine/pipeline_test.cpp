// Building pipelines on real OpenGL: the compile and link messages, what runs and what a
// frame shows after a failed build, a build made from exactly the text read (a file changed
// in between changes nothing), the release of every object a build leaves behind, and a new
// pipeline made ready to draw without any of its fragments running, here and in another
// context that shares this one's objects (a build thread's).
#include "endless_frames.h"
#include "engine_fixture.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using gl_test::Colour;
using gl_test::FrameTest;
using gl_test::pixelNear;

const char *const timeRed = R"(#version 330 core
uniform float time;
out vec4 colour;
void main() { colour = vec4(time, 0.0, 0.0, 1.0); }
)";

// Declares other uniforms first, so "time" gets another location than in `timeRed`.
const char *const timeGreen = R"(#version 330 core
uniform vec3 first;
uniform vec3 second;
uniform float time;
out vec4 colour;
void main() { colour = vec4(first.x + second.x, time, 0.0, 1.0); }
)";

const char *const brokenFragment = R"(#version 330 core
out vec4 colour;
void main() { colour = vec4(1.0) }
)";

const char *const brokenVertex = R"(#version 330 core
in vec3 position;
void main() { gl_Position = position; }
)";

// Compiles, but calls a function that no stage defines.
const char *const unlinkableFragment = R"(#version 330 core
float shade();
out vec4 colour;
void main() { colour = vec4(shade()); }
)";

const Colour black = {0.0f, 0.0f, 0.0f, 1.0f};

// Names of the live objects among the first few hundred, to see what a build leaves behind.
std::vector<GLuint> liveObjects(GLboolean (*isObject)(GLuint)) {
  std::vector<GLuint> live;
  for (GLuint name = 1; name < 400; ++name)
    if (isObject(name))
      live.push_back(name);
  return live;
}
GLboolean isProgram(GLuint name) { return glIsProgram(name); }
GLboolean isShader(GLuint name) { return glIsShader(name); }
GLboolean isTexture(GLuint name) { return glIsTexture(name); }

// Whether text starts "<digits>:<digits>: " and a message: a compiler's line and column.
bool startsWithLineAndColumn(const std::string &text) {
  size_t at = 0;
  for (int field = 0; field < 2; ++field) {
    const size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
      ++at;
    if (at == digits || at >= text.size() || text[at] != ':')
      return false;
    ++at;
  }
  return text.size() > at + 1 && text[at] == ' ';
}

bool linked(GLuint object) {
  GLint status = GL_FALSE;
  glGetProgramiv(object, GL_LINK_STATUS, &status);
  return status == GL_TRUE;
}

TEST_F(FrameTest, FirstBuildLinksLooksUpTheUniformsAndKeepsNoStageObjects) {
  shaders(timeRed);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(open());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const Pipeline &running = engine.pipeline();
  ASSERT_TRUE(running.ok());
  EXPECT_TRUE(linked(running.program()));
  EXPECT_EQ(running.builtIn("time"), glGetUniformLocation(running.program(), "time"));
  EXPECT_NE(running.builtIn("time"), -1);
  EXPECT_EQ(running.builtIn("resolution"), -1) << "the shader has no \"resolution\"";
  GLint attached = -1;
  glGetProgramiv(running.program(), GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 0);
  EXPECT_EQ(liveObjects(isShader), std::vector<GLuint>{});
  EXPECT_EQ(liveObjects(isProgram), std::vector<GLuint>{running.program()});
  EXPECT_EQ(engine.builds(), 1u) << "start-up reads and builds once";

  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.5f, 0.0f, 0.0f}));
}

struct CompileCase {
  const char *what;
  const char *vertex;
  const char *fragment;
  const char *reported;
  const char *notReported;
};

class CompileErrorTest : public FrameTest, public testing::WithParamInterface<CompileCase> {};

// At start-up nothing runs after a failure; later the running pipeline goes on drawing.
TEST_P(CompileErrorTest, ReportsTheFirstFailingStageAndLeavesWhatRuns) {
  const CompileCase &c = GetParam();
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first build" : "rebuild");
    engine.close();
    if (!first) {
      shaders(timeRed);
      ASSERT_TRUE(open());
    }
    const GLuint before = engine.pipeline().program();
    shaders(c.fragment, c.vertex);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(first ? open() : rebuild());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.reported, 0), 0u) << err;
    EXPECT_NE(err.find("error"), std::string::npos) << "the implementation's log: " << err;
    // The heading names the file; each of the log's lines then reads
    // "<file>:<line>:<column>: <message>", as editors and terminals turn into links.
    const std::string file = std::string(c.reported).find("vertex") != std::string::npos
                                 ? path("vertex.glsl")
                                 : path("fragment.glsl");
    std::istringstream lines(err);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, c.reported + file);
    int located = 0;
    while (std::getline(lines, line)) {
      const std::string start = "[ERROR]: " + file + ":";
      ASSERT_EQ(line.rfind(start, 0), 0u) << line;
      located += startsWithLineAndColumn(line.substr(start.size()));
    }
    EXPECT_GE(located, 1) << err;
    EXPECT_EQ(err.find(c.notReported), std::string::npos) << err;
    EXPECT_EQ(engine.pipeline().program(), before);
    EXPECT_EQ(liveObjects(isProgram), first ? std::vector<GLuint>{} : std::vector<GLuint>{before});
    EXPECT_EQ(liveObjects(isShader), std::vector<GLuint>{});
    drawFrame(0.5);
    EXPECT_TRUE(pixelNear(centreX, centreY, first ? black : Colour{0.5f, 0.0f, 0.0f}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, CompileErrorTest,
    testing::Values(
        CompileCase{"fragment", gl_test::passThroughVertex, brokenFragment,
                    "[ERROR]: fragment shader compile error: ", "vertex shader"},
        CompileCase{"vertex", brokenVertex, timeRed, "[ERROR]: vertex shader compile error: ",
                    "fragment shader"},
        CompileCase{"both", brokenVertex, brokenFragment,
                    "[ERROR]: vertex shader compile error: ", "fragment shader"}),
    [](const testing::TestParamInfo<CompileCase> &info) { return std::string(info.param.what); });

TEST_F(FrameTest, LinkErrorAtStartUpLeavesNoProgram) {
  shaders(unlinkableFragment);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(open());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[ERROR]: program linking error: ", 0), 0u) << err;
  EXPECT_GT(err.size(), std::string("[ERROR]: program linking error: \n").size()) << err;
  EXPECT_FALSE(engine.pipeline().ok());
  EXPECT_EQ(liveObjects(isProgram), std::vector<GLuint>{});
  EXPECT_EQ(liveObjects(isShader), std::vector<GLuint>{});
}

TEST_F(FrameTest, LinkErrorOnARebuildKeepsTheRunningPipelineAndLeavesNoUnlinkedProgram) {
  shaders(timeRed);
  ASSERT_TRUE(open());
  const GLuint good = engine.pipeline().program();
  shaders(unlinkableFragment);
  testing::internal::CaptureStderr();
  Pipeline failed = engine.build(engine.readSources());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[ERROR]: program linking error: ", 0), 0u) << err;
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure.heading, "program linking error");
  EXPECT_EQ(failed.failure.file, "") << "a link log points into no one file";
  EXPECT_FALSE(engine.use(std::move(failed)));
  EXPECT_EQ(engine.pipeline().program(), good);
  EXPECT_EQ(liveObjects(isProgram), std::vector<GLuint>{good});
  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.5f, 0.0f, 0.0f}));

  shaders(timeRed);
  ASSERT_TRUE(rebuild());
  EXPECT_FALSE(glIsProgram(good)) << "the replaced pipeline is released";
  drawFrame(0.25);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.25f, 0.0f, 0.0f}));
}

TEST_F(FrameTest, AGoodRebuildAfterAFailedOneTakesFreshLocations) {
  DezuDozore::Track second;
  second.type = DezuDozore::FLOAT3;
  second.track = "second";
  second.variable = "second";
  configuration.tracks = {second};
  shaders(timeRed);
  ASSERT_TRUE(open());
  ASSERT_EQ(engine.sync().gateways.size(), 1u);
  engine.sync().gateways[0].valueX = 0.25;
  const GLint firstTime = engine.pipeline().builtIn("time");
  EXPECT_EQ(engine.pipeline().variables, std::vector<GLint>{-1});

  shaders(brokenFragment);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rebuild());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(engine.pipeline().builtIn("time"), firstTime) << "a failed build leaves the running pipeline";

  shaders(timeGreen);
  ASSERT_TRUE(rebuild());
  const GLuint program = engine.pipeline().program();
  EXPECT_EQ(engine.pipeline().builtIn("time"), glGetUniformLocation(program, "time"));
  EXPECT_NE(engine.pipeline().builtIn("time"), firstTime);
  EXPECT_EQ(engine.pipeline().variables,
            std::vector<GLint>{glGetUniformLocation(program, "second")});
  EXPECT_NE(engine.pipeline().variables[0], -1);
  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.25f, 0.5f, 0.0f}));
}

TEST_F(FrameTest, ReleaseModeBuildFailuresPrintNothing) {
  configuration.demo.release = true;
  for (const char *fragment : {brokenFragment, unlinkableFragment}) {
    engine.close();
    shaders(fragment);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(open());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(engine.pipeline().ok());
  }
}

TEST_F(FrameTest, AMissingShaderFileIsNamedAndTheRunningPipelineStays) {
  shaders(timeRed);
  ASSERT_TRUE(open());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(engine.use(engine.build(
      readShaderSources(path("vertex.glsl"), path("no-such-file.glsl"), engine.reporter()))));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[ERROR]: cannot read shader " + path("no-such-file.glsl") + ": ", 0), 0u)
      << err;
  EXPECT_NE(err.find("[ERROR]: fragment shader compile error: "), std::string::npos) << err;
  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.5f, 0.0f, 0.0f}));
}

TEST_F(FrameTest, ReadShaderSourceGivesTheWholeFileOrNothing) {
  const std::string content = "line one\n\tline two\r\nno newline at the end";
  write("source.glsl", content);
  const Reporter silent;
  EXPECT_EQ(readShaderSource(path("source.glsl"), silent), content);
  EXPECT_EQ(readShaderSource(path("missing.glsl"), silent), "");
}

// A save landing while a rebuild runs: the build uses the text it read, whatever the file
// holds by the time it compiles, so a broken text written in between cannot take the picture
// away, and a good text written after a broken read waits for its own save.
TEST_F(FrameTest, ABuildUsesTheTextItReadWhateverTheFileBecomes) {
  shaders(timeRed);
  ASSERT_TRUE(open());
  const GLuint first = engine.pipeline().program();

  shaders(timeGreen);
  ShaderSources read = engine.readSources();
  shaders(brokenFragment); // the file changes after the read, before the build
  ASSERT_TRUE(engine.use(engine.build(std::move(read))));
  EXPECT_FALSE(glIsProgram(first));
  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.0f, 0.5f, 0.0f}));

  const GLuint running = engine.pipeline().program();
  read = engine.readSources(); // the broken text
  shaders(timeRed);            // a good text lands before the build
  testing::internal::CaptureStderr();
  EXPECT_FALSE(engine.use(engine.build(std::move(read))));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(engine.pipeline().program(), running);
  EXPECT_TRUE(glIsProgram(running));
  drawFrame(0.25);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.0f, 0.25f, 0.0f}));
}

TEST_F(FrameTest, RebuildsReleaseEveryObjectOfThePipelineTheyReplace) {
  shaders(timeRed);
  ASSERT_TRUE(open());
  std::vector<DezuDozore::Textures::Texture> images(2);
  for (int i = 0; i < 2; ++i) {
    images[i].name = i == 0 ? "a" : "b";
    images[i].width = images[i].height = 2;
    images[i].pixels.assign(16, static_cast<unsigned char>(100 * i));
  }
  engine.loadImages(images);
  for (int reload = 0; reload < 30; ++reload) {
    const GLuint old = engine.pipeline().program();
    // Every third rebuild fails to compile, every third fails to link.
    shaders(reload % 3 == 0 ? brokenFragment : reload % 3 == 1 ? unlinkableFragment : timeRed);
    testing::internal::CaptureStderr();
    const bool built = rebuild();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(built, reload % 3 == 2);
    if (built)
      EXPECT_FALSE(glIsProgram(old));
    else
      EXPECT_EQ(engine.pipeline().program(), old);
  }
  EXPECT_EQ(liveObjects(isShader), std::vector<GLuint>{});
  EXPECT_EQ(liveObjects(isProgram), std::vector<GLuint>{engine.pipeline().program()});
  std::vector<GLuint> handles = {engine.images()[0].handle, engine.images()[1].handle};
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(liveObjects(isTexture), handles);
}

TEST_F(FrameTest, ANewPipelineIsMadeReadyWithoutAnyOfItsFragmentsRunning) {
  shaders(timeRed);
  ASSERT_TRUE(open());
  const GLuint running = engine.pipeline().program();
  Pipeline early = engine.build(engine.readSources());
  EXPECT_FALSE(engine.prepareToDraw(early)) << "no frame has shown the running one yet";
  drawFrame(0.5);
  // A fragment stage that never ends: had one of its fragments run, this would never return.
  shaders(test_support::ENDLESS_FRAGMENT);
  Pipeline endless = engine.build(engine.readSources());
  ASSERT_TRUE(endless.ok());
  EXPECT_TRUE(engine.prepareToDraw(endless));
  // Nothing shown changed, and the next frame is the running pipeline's as before.
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(engine.pipeline().program(), running);
  drawFrame(0.25);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.25f, 0.0f, 0.0f}));
  // The same vertex stage in other words is not the one the last frame ran: nothing is done.
  shaders(timeGreen, std::string(gl_test::passThroughVertex) + "// changed\n");
  Pipeline otherVertex = engine.build(engine.readSources());
  ASSERT_TRUE(otherVertex.ok());
  EXPECT_FALSE(engine.prepareToDraw(otherVertex));
  // A pipeline made ready draws as any other once in use.
  shaders(timeGreen);
  Pipeline green = engine.build(engine.readSources());
  ASSERT_TRUE(engine.prepareToDraw(green));
  ASSERT_TRUE(engine.use(std::move(green)));
  drawFrame(0.75);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.0f, 0.75f, 0.0f}));
}

// Each of `built`'s programs drawn once with `layout` on a thread of its own, in a hidden
// window's context that shares `share`'s objects, as the player's build thread does. True
// when the rehearsal drew.
bool rehearseElsewhere(GLFWwindow *share, const Pipeline &built, const FrameLayout &layout) {
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  GLFWwindow *other = glfwCreateWindow(1, 1, "rehearsals", nullptr, share);
  glfwDefaultWindowHints();
  EXPECT_NE(other, nullptr) << "no second context sharing the first";
  if (other == nullptr)
    return false;
  bool drawn = false;
  std::thread([&] {
    glfwMakeContextCurrent(other);
    Quad quad;
    quad.create();
    drawn = Engine::rehearse(built, layout, quad);
    glFinish();
    quad.release();
    glfwMakeContextCurrent(nullptr);
  }).join();
  glfwDestroyWindow(other);
  return drawn;
}

TEST_F(FrameTest, ANewPipelineIsRehearsedInASharedContextWithoutAnyOfItsFragmentsRunning) {
  shaders(timeRed);
  ASSERT_TRUE(open());
  std::vector<DezuDozore::Textures::Texture> images(1);
  images[0].name = "a";
  images[0].width = images[0].height = 2;
  images[0].pixels.assign(16, 100);
  engine.loadImages(images);
  ASSERT_TRUE(rebuild());
  const GLuint running = engine.pipeline().program();
  EXPECT_FALSE(engine.frameLayout(engine.readSources()).usable) << "no frame has been drawn";
  drawFrame(0.5);
  // A fragment stage that never ends: had one of its fragments run, this would never return.
  shaders(test_support::ENDLESS_FRAGMENT);
  ShaderSources sources = engine.readSources();
  const FrameLayout layout = engine.frameLayout(sources);
  ASSERT_TRUE(layout.usable);
  EXPECT_EQ(layout.images, std::vector<GLuint>{engine.images()[0].handle});
  Pipeline endless = engine.build(std::move(sources));
  ASSERT_TRUE(endless.ok());
  EXPECT_TRUE(rehearseElsewhere(gl->get(), endless, layout));
  // Nothing shown changed, and the next frame is the running pipeline's as before.
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(engine.pipeline().program(), running);
  drawFrame(0.25);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.25f, 0.0f, 0.0f}));
  // A vertex stage other than the one the last frame ran to its end is never rehearsed.
  shaders(timeGreen, std::string(gl_test::passThroughVertex) + "// changed\n");
  sources = engine.readSources();
  const FrameLayout otherVertex = engine.frameLayout(sources);
  EXPECT_FALSE(otherVertex.usable);
  Pipeline changed = engine.build(std::move(sources));
  ASSERT_TRUE(changed.ok());
  EXPECT_FALSE(rehearseElsewhere(gl->get(), changed, otherVertex));
  // A rehearsed pipeline that samples an image draws as any other once in use: the units
  // the rehearsal set in its program are the ones `use` gives.
  shaders(R"(#version 330 core
uniform float time;
uniform sampler2D a;
out vec4 colour;
void main() { colour = vec4(time, texture(a, vec2(0.5)).g, 0.0, 1.0); }
)");
  sources = engine.readSources();
  const FrameLayout sampling = engine.frameLayout(sources);
  Pipeline image = engine.build(std::move(sources));
  ASSERT_TRUE(rehearseElsewhere(gl->get(), image, sampling));
  ASSERT_TRUE(engine.prepareToDraw(image));
  ASSERT_TRUE(engine.use(std::move(image)));
  drawFrame(0.75);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.75f, 100.0f / 255.0f, 0.0f}));
}

} // namespace
