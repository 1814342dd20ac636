// Building and reloading the shader program on real OpenGL: the compile and link messages,
// the states of `program`, what a frame shows after a failure, and the release of every
// object that a build leaves behind.
#include "frame_fixture.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>

namespace {

using gl_test::Colour;
using gl_test::FrameTest;
using gl_test::pixelNear;

// Red is the time itself, so after drawFrame(0.5) a centre pixel of 0.5 red shows both that this
// program drew and that its uniform was set.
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

// The semicolon after vec4(1.0) is missing, so this stage fails at compiling and linking is never
// the cause.
const char *const brokenFragment = R"(#version 330 core
out vec4 colour;
void main() { colour = vec4(1.0) }
)";

// The syntax is valid, but a vec3 cannot be assigned to the vec4 gl_Position, so compiling fails
// on the types.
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
  // The scan covers names 1 to 399 in ascending order, so a result compares directly with a sorted
  // list; an object with a higher name would go unseen.
  std::vector<GLuint> live;
  for (GLuint name = 1; name < 400; ++name)
    if (isObject(name))
      live.push_back(name);
  return live;
}
// These wrappers have exactly the signature that liveObjects takes, however the OpenGL header
// declares the calls behind them.
GLboolean isProgram(GLuint name) { return glIsProgram(name); }
GLboolean isShader(GLuint name) { return glIsShader(name); }
GLboolean isTexture(GLuint name) { return glIsTexture(name); }

bool linked(GLuint object) {
  // A query that fails writes nothing, so the starting value makes a name that is no program count
  // as not linked.
  GLint status = GL_FALSE;
  glGetProgramiv(object, GL_LINK_STATUS, &status);
  return status == GL_TRUE;
}

TEST_F(FrameTest, FirstBuildLinksLooksUpTheUniformsAndKeepsNoStageObjects) {
  shaders(timeRed);
  // Capturing starts just before the build, so the comparison below covers only what initShaders
  // prints.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(initShaders(true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(program, 0u);
  EXPECT_TRUE(linked(program));
  EXPECT_EQ(timeUniform, glGetUniformLocation(program, "time"));
  EXPECT_NE(timeUniform, -1);
  EXPECT_EQ(resolutionUniform, -1) << "the shader has no \"resolution\"";
  // Starting at -1 keeps a failed query from passing as "no stages attached".
  GLint attached = -1;
  glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 0);
  // OpenGL keeps a deleted shader alive while it is attached to a program, so an empty list needs
  // each stage both detached and deleted.
  EXPECT_EQ(liveObjects(isShader), std::vector<GLuint>{});
  EXPECT_EQ(liveObjects(isProgram), std::vector<GLuint>{program});

  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.5f, 0.0f, 0.0f}));
}

// `reported` must open the output, up to the space before the file path, and its stage word also
// selects which path the test expects; `notReported` may appear nowhere in the output.
struct CompileCase {
  const char *what;
  const char *vertex;
  const char *fragment;
  const char *reported;
  const char *notReported;
};

class CompileErrorTest : public FrameTest, public testing::WithParamInterface<CompileCase> {};

TEST_P(CompileErrorTest, ReportsTheFirstFailingStageAndClearsTheProgram) {
  const CompileCase &c = GetParam();
  // The first pass fails with no program built yet; the second builds a good one beforehand, so
  // the failing reload has something to clear.
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first build" : "reload");
    if (!first) {
      shaders(timeRed);
      ASSERT_TRUE(initShaders(true));
    }
    const GLuint before = program;
    shaders(c.fragment, c.vertex);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(initShaders(first));
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(err.rfind(c.reported, 0), 0u) << err;
    EXPECT_NE(err.find("error"), std::string::npos) << "the implementation's log: " << err;
    // The heading names the file; each of the log's lines then reads
    // "<file>:<line>:<column>: <message>", as editors and terminals turn into links.
    const std::string file = std::string(c.reported).find("vertex") != std::string::npos
                                 ? vertexPath
                                 : fragmentPath;
    std::istringstream lines(err);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, c.reported + file);
    int located = 0;
    while (std::getline(lines, line)) {
      const std::string start = "[ERROR]: " + file + ":";
      ASSERT_EQ(line.rfind(start, 0), 0u) << line;
      located += std::regex_search(line.substr(start.size()), std::regex("^[0-9]+:[0-9]+: ."));
    }
    // Log lines without a position are accepted, as long as one line carries a line and column.
    EXPECT_GE(located, 1) << err;
    EXPECT_EQ(err.find(c.notReported), std::string::npos) << err;
    EXPECT_EQ(program, 0u);
    EXPECT_EQ(liveObjects(isProgram), std::vector<GLuint>{}) << "replaced program " << before;
    EXPECT_EQ(liveObjects(isShader), std::vector<GLuint>{});
    drawFrame(0.5);
    EXPECT_TRUE(pixelNear(centreX, centreY, black));
  }
}

// In "both" each stage is broken, yet only the vertex stage may be reported: the build stops at
// the first failure.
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

TEST_F(FrameTest, LinkErrorAtStartUpClearsTheProgram) {
  shaders(unlinkableFragment);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(initShaders(true));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[ERROR]: program linking error: ", 0), 0u) << err;
  // Output longer than the heading plus its newline means that some of the linker's log follows.
  EXPECT_GT(err.size(), std::string("[ERROR]: program linking error: \n").size()) << err;
  EXPECT_EQ(program, 0u);
  EXPECT_EQ(liveObjects(isProgram), std::vector<GLuint>{});
  EXPECT_EQ(liveObjects(isShader), std::vector<GLuint>{});
}

TEST_F(FrameTest, LinkErrorOnReloadKeepsTheUnlinkedProgramAndDropsThePicture) {
  shaders(timeRed);
  ASSERT_TRUE(initShaders(true));
  const GLuint good = program;
  shaders(unlinkableFragment);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(initShaders(false));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[ERROR]: program linking error: ", 0), 0u) << err;
  // Unlike a failed link at start-up, a failed reload leaves a nonzero name here, so a nonzero
  // `program` alone does not mean that it can draw.
  EXPECT_NE(program, 0u);
  EXPECT_FALSE(linked(program));
  EXPECT_FALSE(glIsProgram(good)) << "the previous program is gone once both stages compiled";
  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, black));

  // From the failed-link state a good reload builds again and frees the unlinked object.
  const GLuint unlinked = program;
  shaders(timeRed);
  ASSERT_TRUE(initShaders(false));
  EXPECT_FALSE(glIsProgram(unlinked));
  drawFrame(0.25);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.25f, 0.0f, 0.0f}));
}

TEST_F(FrameTest, GoodReloadAfterAFailedOneRestoresThePictureWithFreshLocations) {
  cosmonaut.gateways.resize(1);
  cosmonaut.gateways[0].type = DezuDozore::FLOAT3;
  cosmonaut.gateways[0].variable = "second";
  cosmonaut.gateways[0].valueX = 0.25;
  shaders(timeRed);
  ASSERT_TRUE(initShaders(true));
  const GLint firstTime = timeUniform;
  // `timeRed` has no uniform called "second", so the gateway gets -1 until `timeGreen` is built.
  EXPECT_EQ(cosmonaut.gateways[0].location, -1);

  shaders(brokenFragment);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(initShaders(false));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(timeUniform, firstTime) << "a failed build leaves the locations alone";
  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, black));

  shaders(timeGreen);
  ASSERT_TRUE(initShaders(false));
  EXPECT_EQ(timeUniform, glGetUniformLocation(program, "time"));
  // The locations must really differ, or a build that kept the old one would pass unnoticed.
  EXPECT_NE(timeUniform, firstTime);
  EXPECT_EQ(cosmonaut.gateways[0].location, glGetUniformLocation(program, "second"));
  EXPECT_NE(cosmonaut.gateways[0].location, -1);
  drawFrame(0.5);
  // Red is first.x + second.x = 0 + 0.25, as a uniform that is never set stays zero after linking;
  // green is the time, 0.5.
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.25f, 0.5f, 0.0f}));
}

TEST_F(FrameTest, ReleaseModeBuildFailuresPrintNothing) {
  configurations.demo.release = true;
  // One source fails at compiling and the other at linking, so both error paths are checked for
  // silence.
  for (const char *fragment : {brokenFragment, unlinkableFragment}) {
    shaders(fragment);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(initShaders(true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(program, 0u);
  }
}

TEST_F(FrameTest, AMissingShaderFileFailsTheBuildWithTheImplementationsMessage) {
  shaders(timeRed);
  ASSERT_TRUE(initShaders(true));
  fragmentPath = path("no-such-file.glsl");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(initShaders(false));
  const std::string err = testing::internal::GetCapturedStderr();
  // The missing file reads as empty text, which may be refused at compiling or at linking, so only
  // the shared prefix is checked.
  EXPECT_EQ(err.rfind("[ERROR]: ", 0), 0u) << err;
  drawFrame(0.5);
  EXPECT_TRUE(pixelNear(centreX, centreY, black));
}

TEST_F(FrameTest, ReadShaderSourceGivesTheWholeFileOrNothing) {
  // The tab, the CRLF and the missing last newline would each expose reading that converts line
  // ends or rebuilds the text line by line.
  const std::string content = "line one\n\tline two\r\nno newline at the end";
  write("source.glsl", content);
  EXPECT_EQ(readShaderSource(path("source.glsl")), content);
  EXPECT_EQ(readShaderSource(path("missing.glsl")), "");
}

TEST_F(FrameTest, ReloadsReplaceAndReleaseEveryObjectOfTheBuildBefore) {
  for (int i = 0; i < 2; ++i) {
    DezuDozore::Textures::Texture texture;
    texture.name = i == 0 ? "a" : "b";
    texture.width = texture.height = 2;
    // 2 x 2 pixels of four bytes make 16; the first texture is filled with 0 and the second with
    // 100.
    texture.pixels.assign(16, static_cast<unsigned char>(100 * i));
    textures.entries.push_back(texture);
  }
  shaders(timeRed);
  ASSERT_TRUE(initShaders(true));
  // The last index is 29 and 29 % 3 is 2, so the loop ends on a good build, which the checks after
  // it rely on.
  for (int reload = 0; reload < 30; ++reload) {
    const GLuint oldProgram = program;
    const GLuint oldA = textures.entries[0].handle;
    const GLuint oldB = textures.entries[1].handle;
    // Every third reload fails to compile, every third fails to link.
    shaders(reload % 3 == 0 ? brokenFragment : reload % 3 == 1 ? unlinkableFragment : timeRed);
    testing::internal::CaptureStderr();
    const bool built = initShaders(false);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(built, reload % 3 == 2);
    if (built) {
      // OpenGL may hand a freed name out again, so an old handle that is still a texture is a leak
      // only if neither entry uses it now.
      EXPECT_FALSE(glIsTexture(oldA) && oldA != textures.entries[0].handle &&
                   oldA != textures.entries[1].handle);
      EXPECT_FALSE(glIsTexture(oldB) && oldB != textures.entries[0].handle &&
                   oldB != textures.entries[1].handle);
    }
    // After a compile failure the old program is 0, and a new program may reuse the old name;
    // neither case says anything about a leak.
    if (oldProgram != 0 && oldProgram != program) {
      EXPECT_FALSE(glIsProgram(oldProgram));
    }
  }
  EXPECT_EQ(liveObjects(isShader), std::vector<GLuint>{});
  EXPECT_EQ(liveObjects(isProgram), std::vector<GLuint>{program});
  std::vector<GLuint> handles = {textures.entries[0].handle, textures.entries[1].handle};
  // liveObjects lists names in ascending order, while the two handles may come in either order.
  std::sort(handles.begin(), handles.end());
  // Equality allows just the two current textures, so one left over from any of the 30 reloads
  // would show here.
  EXPECT_EQ(liveObjects(isTexture), handles);
}

} // namespace
