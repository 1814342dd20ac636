// Wrapped Shadertoy sources built and drawn by real OpenGL: Shadertoy's inputs arrive, the
// compatibility names work, a shader's own `time` or macros do not clash, alpha comes out 1,
// and the compiler's messages carry the lines of the user's file.
#include "shadertoy/shadertoy.h"

#include "gl_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A picture of 8 x 4 pixels in an RGBA8 texture, so alpha can be read back.
constexpr int W = 8, H = 4;

// Each test gets its own window, target picture and input image. build() leaves its result in
// `program`, draw() renders it into `picture`, and the test then reads pixels back.
class ShadertoyGl : public testing::Test {
protected:
  void SetUp() override {
    // A skip here keeps the test's body from running, but GoogleTest still calls TearDown().
    if (!window.ok())
      GTEST_SKIP() << "no OpenGL 3.3 context: " << gl_test::GlWindow::lastError();
    glGenTextures(1, &picture);
    glBindTexture(GL_TEXTURE_2D, picture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    // This framebuffer stays bound for the whole test. draw() binds none itself, so its clear and
    // its triangle land in `picture` only because of this line.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
    // With the viewport at the picture's size, pixel (1, 1) has its centre at (1.5, 1.5), which
    // the expected coordinates rely on.
    glViewport(0, 0, W, H);
    // One triangle over the whole picture.
    const GLfloat corners[] = {-1, -1, 3, -1, -1, 3};
    glGenVertexArrays(1, &quad);
    glBindVertexArray(quad);
    glGenBuffers(1, &corner);
    glBindBuffer(GL_ARRAY_BUFFER, corner);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    // Attribute 0 is the location build() gives to `corner`. The vertex array keeps this setup and
    // stays bound, so draw() needs no buffer calls.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    // A 1 x 1 image with alpha 0.5 for the channels.
    const unsigned char texel[] = {102, 153, 204, 128};
    // The bytes are chosen for round values: 102 / 255 = 0.4, 153 / 255 = 0.6 and 204 / 255 = 0.8.
    // An alpha of 128 / 255, about 0.5, can be told from the 1 a picture must end with.
    glGenTextures(1, &channel);
    glBindTexture(GL_TEXTURE_2D, channel);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // The default minifying filter wants mipmaps. With level 0 alone the texture would be
    // incomplete and would not give its texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  void TearDown() override {
    // Without a context SetUp() made no objects, and there is nothing to call OpenGL on.
    if (!window.ok())
      return;
    // This deletes the program of a test that stopped at a failed assertion or built only one.
    // OpenGL ignores the name 0, which the loops leave behind after deleting their own.
    glDeleteProgram(program);
    glDeleteTextures(1, &picture);
    glDeleteTextures(1, &channel);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteBuffers(1, &corner);
    glDeleteVertexArrays(1, &quad);
  }

  // Compiles `source` as given; 0 and the log in `log` when it does not compile.
  static GLuint compile(GLenum stage, const std::string &source, std::string &log) {
    const GLuint shader = glCreateShader(stage);
    const char *text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char buffer[4096] = "";
    // The log is fetched on success too, and what does not fit in the buffer is cut off.
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    log = buffer;
    if (ok == GL_TRUE)
      return shader;
    glDeleteShader(shader);
    return 0;
  }

  // Builds the wrapped `source` with a vertex stage of the same GLSL version; false with the
  // reason when it does not build.
  testing::AssertionResult build(const std::string &source, int major, int minor) {
    // The fields not set here keep Tab's defaults.
    shadertoy::Tab tab;
    tab.majorVersion = major;
    tab.minorVersion = minor;
    return build(source, tab);
  }
  // A successful build replaces the name in `program` without deleting the old one, so a test that
  // builds again has to delete the previous program first.
  testing::AssertionResult build(const std::string &source, const shadertoy::Tab &tab) {
    const std::string fragment = shadertoy::wrap(source, tab);
    // wrap() settles the GLSL version, whether from the shader's own #version or from the
    // context's numbers, so it is read back from the first line of the wrapped text.
    const std::string version = fragment.substr(0, fragment.find('\n'));
    // These three versions know only `attribute` for a vertex input; the later ones take `in`.
    const bool legacy = version == "#version 120" || version == "#version 110" ||
                        version == "#version 100";
    const std::string vertex = version + "\n" + (legacy ? "attribute" : "in") +
                               " vec2 corner;\nvoid main() { gl_Position = vec4(corner, 0.0, 1.0); }\n";
    std::string log;
    const GLuint v = compile(GL_VERTEX_SHADER, vertex, log);
    if (v == 0)
      return testing::AssertionFailure() << "vertex stage: " << log;
    const GLuint f = compile(GL_FRAGMENT_SHADER, fragment, log);
    if (f == 0) {
      glDeleteShader(v);
      return testing::AssertionFailure() << log << "\n--- wrapped source:\n" << fragment;
    }
    // `program` is set before linking, so a program that fails to link is still deleted by
    // TearDown().
    program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    // A bound location takes effect only at the next link, so this has to come before
    // glLinkProgram.
    glBindAttribLocation(program, 0, "corner");
    glLinkProgram(program);
    // The shaders are still attached, so they are only marked here and go when the program is
    // deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      char buffer[4096] = "";
      glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
      return testing::AssertionFailure() << "link: " << buffer;
    }
    return testing::AssertionSuccess();
  }

  // Draws with Shadertoy's inputs set (iTime 0.25, iChannel0 the test image) and `time` 0.75
  // where the shader declares it.
  void draw() {
    glUseProgram(program);
    // A name the shader does not use has location -1, and OpenGL ignores a value set there. That
    // is why the same inputs can be set for every shader.
    glUniform3f(glGetUniformLocation(program, "iResolution"), float(W), float(H), 1.0f);
    glUniform1f(glGetUniformLocation(program, "iTime"), 0.25f);
    glUniform1f(glGetUniformLocation(program, "time"), 0.75f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, channel);
    glUniform1i(glGetUniformLocation(program, "iChannel0"), 0);
    // Alpha is cleared to 0, so an alpha of 1 read afterwards must have come from the shader.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(0);
  }

  // The window is made before SetUp() runs and destroyed after TearDown(), so the OpenGL objects
  // are deleted before it goes.
  gl_test::GlWindow window;
  GLuint picture = 0, framebuffer = 0, quad = 0, corner = 0, channel = 0, program = 0;
};

TEST_F(ShadertoyGl, WrappedShadersBuildAndDrawWithAlphaOne) {
  // Pixel (1, 1) has fragCoord (1.5, 1.5); the image texel is (0.4, 0.6, 0.8).
  const gl_test::Colour coordinates = {1.5f / W, 1.5f / H, 0.25f, 1};
  const gl_test::Colour texel = {0.4f, 0.6f, 0.8f, 1};
  // Each source draws a colour worked out from draw()'s inputs. iGlobalTime * 4.0 is 0.25 * 4 = 1,
  // which leaves the texel as it is; the macro over iTime gives 0.25 * 2 = 0.5; fwidth(p.x) is 1,
  // as p.x grows by 1 from pixel to pixel.
  const struct {
    const char *what;
    int major, minor;
    const char *source;
    gl_test::Colour expected;
  } cases[] = {
      {"Shadertoy's inputs", 3, 3,
       "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
       "  fragColor = vec4(fragCoord / iResolution.xy, iTime, 0.2);\n}\n",
       coordinates},
      {"a 3.2 context", 3, 2,
       "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
       "  fragColor = vec4(fragCoord / iResolution.xy, iTime, 0.0);\n}\n",
       coordinates},
      {"the shader's own time and a macro named resolution", 3, 3,
       "uniform float time;\n#define resolution iResolution.xy\n"
       "void mainImage(out vec4 c, in vec2 p) { c = vec4(p / resolution, time, 0.0); }\n",
       {1.5f / W, 1.5f / H, 0.75f, 1}},
      {"a global named time and a macro over iTime", 3, 3,
       "float time = 0.5;\n#define iTime (iTime * 2.0)\n"
       "void mainImage(out vec4 c, in vec2 p) { c = vec4(time, iTime, 0.0, 0.0); }\n",
       {0.5f, 0.5f, 0, 1}},
      {"image alpha is dropped from the picture", 3, 3,
       "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }\n",
       texel},
      {"old names on GLSL ES 3.00", 3, 3,
       "#version 300 es\n"
       "void mainImage(out vec4 c, in vec2 p) {\n"
       "  c = texture2D(iChannel0, p / iResolution.xy) * iGlobalTime * 4.0;\n}\n",
       texel},
      {"gl_FragColor", 3, 3,
       "void mainImage(out vec4 c, in vec2 p) { gl_FragColor = vec4(0.1, 0.2, 0.3, 0.0); }\n",
       {0.1f, 0.2f, 0.3f, 1}},
      {"GLSL 1.20 with texture()", 3, 3,
       "#version 120\nvoid mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, vec2(0.5)); }\n",
       texel},
      {"an extension after code", 3, 3,
       "float f(float x) { return x; }\n"
       "#extension GL_OES_standard_derivatives : enable\n"
       "void mainImage(out vec4 c, in vec2 p) { c = vec4(f(0.5), fwidth(p.x), 0.0, 0.0); }\n",
       {0.5f, 1, 0, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(shadertoy::isShadertoy(c.source));
    ASSERT_TRUE(build(c.source, c.major, c.minor));
    draw();
    EXPECT_TRUE(gl_test::pixelNear(1, 1, c.expected));
    // One step of an 8-bit channel is about 0.004, so this tolerance accepts only a full 255.
    EXPECT_NEAR(gl_test::readPixel(1, 1)[3], 1.0f, 1e-6f);
    glDeleteProgram(program);
    // The name is cleared so that TearDown() does not delete it a second time.
    program = 0;
  }
}

TEST_F(ShadertoyGl, UninitialisedLocalsStartAtZero) {
  // The sums come back to 0 only from a start at 0: three steps of 0.1 less 0.3, and one step of
  // 0.25 less 0.25. In the last case m[1][1] goes to alpha, which a picture replaces with 1.
  const struct {
    const char *what;
    const char *source;
  } cases[] = {
      {"a vector set on a path never taken",
       "void mainImage(out vec4 c, in vec2 fragCoord) {\n"
       "  vec3 col;\n  if (fragCoord.x < 0.0) col = vec3(1.0);\n  c = vec4(col, 1.0);\n}\n"},
      {"a sum in a loop, several declarators",
       "void mainImage(out vec4 c, in vec2 p) {\n"
       "  float s, t = 0.0, u;\n  for (int i = 0; i < 3; i++) { s += 0.1; u += 0.1; }\n"
       "  c = vec4(s - 0.3, t, u - 0.3, 1.0);\n}\n"},
      {"an array and a struct", "struct Hit { vec3 n; float d[2]; };\n"
                                "void mainImage(out vec4 c, in vec2 p) {\n"
                                "  Hit h; float a[3]; mat2 m;\n"
                                "  for (int i = 0; i < 3; i++) a[i] += 0.25;\n"
                                "  c = vec4(h.n + h.d[1] + a[2] - 0.25, m[1][1]);\n}\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(build(c.source, 3, 3));
    draw();
    EXPECT_TRUE(gl_test::pixelNear(1, 1, {0, 0, 0, 1}));
    glDeleteProgram(program);
    program = 0;
  }
}

TEST_F(ShadertoyGl, ABufferKeepsTheAlphaItsMainImageWrote) {
  shadertoy::Tab buffer;
  // With `picture` off, the wrapper must leave alpha alone, whether it was written through the
  // parameter or through gl_FragColor.
  buffer.picture = false;
  for (const char *source :
       {"void mainImage(out vec4 c, in vec2 p) { c = vec4(0.1, 0.2, 0.3, 0.25); }\n",
        "void mainImage(out vec4 c, in vec2 p) { gl_FragColor = vec4(0.1, 0.2, 0.3, 0.25); }\n"}) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(build(source, buffer));
    draw();
    EXPECT_TRUE(gl_test::pixelNear(1, 1, {0.1f, 0.2f, 0.3f, 0.25f}));
    // 0.25 * 255 is 63.75 and is stored as 64, which reads back as about 0.251, so the check
    // allows one 8-bit step.
    EXPECT_NEAR(gl_test::readPixel(1, 1)[3], 0.25f, 1.0f / 255);
    glDeleteProgram(program);
    program = 0;
  }
}

TEST_F(ShadertoyGl, CompileMessagesGiveTheLinesOfTheUsersFile) {
  const std::string body = "void mainImage(out vec4 c, in vec2 p) {\n"
                           "  c = vec4(1.0);\n"
                           "}\n"
                           "float broken() {\n"
                           "  return 1.0 +;\n"   // the error: line 7 with the two lines before
                           "}\n";
  const struct {
    const char *what;
    int major, minor;
    std::string source;
  } cases[] = {
      {"3.3 context", 3, 3, "// one\n// two\n" + body},
      {"2.1 context (GLSL 1.20 counts lines differently)", 2, 1, "// one\n// two\n" + body},
      {"the shader's own GLSL ES version", 3, 3, "#version 300 es\n// two\n" + body},
      {"its own version after a comment", 3, 3, "// one\n#version 150\n" + body},
      {"an extension moved up", 3, 3, "#extension GL_OES_standard_derivatives : enable\n\n" + body},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string log;
    // The fragment stage is compiled without build(), since only its log matters.
    const GLuint shader = compile(GL_FRAGMENT_SHADER, shadertoy::wrap(c.source, c.major, c.minor), log);
    // Deleting 0 does nothing. A shader that compiled against expectation is freed here, before
    // the assertion leaves the test.
    glDeleteShader(shader);
    ASSERT_EQ(shader, 0u);
    // Mesa writes "0:7(15)"; other drivers "0(7)" or "0:7:".
    EXPECT_TRUE(log.find("0:7(") != std::string::npos || log.find("0(7)") != std::string::npos ||
                log.find("0:7:") != std::string::npos)
        << log;
  }
}

TEST_F(ShadertoyGl, CommonCodeIsSharedAndItsMessagesGiveItsOwnLines) {
  shadertoy::Tab tab;
  // The main source calls tint() without declaring it, so it builds only if the common code is
  // placed ahead of it.
  tab.common = "// shared\nvec3 tint() { return vec3(0.25, 0.5, 0.75); }\n";
  ASSERT_TRUE(build("void mainImage(out vec4 c, in vec2 p) { c = vec4(tint(), 0.0); }\n", tab));
  draw();
  EXPECT_TRUE(gl_test::pixelNear(1, 1, {0.25f, 0.5f, 0.75f, 1}));

  const struct {
    const char *what;
    int major, minor;
    std::string common, file;
    const char *position; // source string and line, as Mesa and others write them
  } cases[] = {
      {"an error in Common", 3, 3, "// one\n// two\nfloat f() { return 1.0 +; }\n",
       "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n", "1:3"},
      {"an error in the file", 3, 3, "// one\n// two\nfloat f() { return 1.0; }\n",
       "// one\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1.0) +; }\n", "0:2"},
      {"an error in Common under GLSL 1.20", 2, 1, "// one\nfloat f() { return 1.0 +; }\n",
       "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n", "1:2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    shadertoy::Tab failing;
    failing.majorVersion = c.major;
    failing.minorVersion = c.minor;
    failing.common = c.common;
    std::string log;
    const GLuint shader = compile(GL_FRAGMENT_SHADER, shadertoy::wrap(c.file, failing), log);
    glDeleteShader(shader);
    ASSERT_EQ(shader, 0u);
    const std::string position = c.position;
    // This cuts "1:3" into "1" and "3" for drivers that write 1(3); it relies on the string number
    // being a single digit.
    const std::string string = position.substr(0, 1), line = position.substr(2);
    EXPECT_TRUE(log.find(position + "(") != std::string::npos ||
                log.find(string + "(" + line + ")") != std::string::npos ||
                log.find(position + ":") != std::string::npos)
        << log;
  }
}

} // namespace
