// The Sound tab rendered; see sound_tab.h.
#include "sound_tab/sound_tab.h"

#include "audio/decode.h"
#include "build_log/build_log.h"
#include "engine/pipeline.h"
#include "engine/quad.h"
#include "gl_build/gl_build.h"
#include "offscreen/offscreen_context.h"
#include "shadertoy/shadertoy.h"
#include "sync/bytes.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace sound_tab {

namespace {

// Turns a Shadertoy Sound tab into a cached WAV file. soundtrackFile drives the rest: jobFor
// gathers sources, rate and length, cachePath derives a file name from them, and a file of the
// expected size under that name ends the work early. Otherwise render draws the samples on the GPU
// and reads them back, wavBytes puts a header before them, and the bytes reach their final name by
// a rename. The frame count is rounded the same way in render and in the size check, and the two
// must stay equal for a cached file to be recognised.
constexpr int SIDE = shadertoy::SOUND_SIDE;

// A vertex stage in the fragment source's own GLSL version.
std::string vertexFor(const std::string &fragment) {
  // The fragment source must open with its #version line, because everything up to the first line
  // break is copied as the version.
  const std::string version = fragment.substr(0, fragment.find('\n'));
  const bool legacy = version == "#version 100" || version == "#version 110" ||
                      version == "#version 120";
  return version + "\n" + (legacy ? "attribute" : "in") +
         " vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); }\n";
}

// Low byte first, as WAV fields need: 0x1234 goes out as 34 12.
void put16(std::vector<unsigned char> &out, uint16_t value) {
  out.push_back((unsigned char)(value & 0xff));
  out.push_back((unsigned char)(value >> 8));
}
void put32(std::vector<unsigned char> &out, uint32_t value) {
  unsigned char bytes[4];
  put32le(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

} // namespace

// Needs a current OpenGL context. The draw framebuffer, viewport and 2D texture binding are put
// back afterwards, while the current program ends up as 0. `stereo` is assigned only on success
// and `errors` only on failure.
bool render(const Job &job, std::vector<int16_t> &stereo, std::vector<std::string> &errors,
            const std::function<void(double)> &progress) {
  shadertoy::Tab tab;
  tab.majorVersion = job.majorVersion;
  tab.minorVersion = job.minorVersion;
  tab.picture = false;
  tab.sound = true;
  tab.common = job.common;
  if (!shadertoy::isShadertoy(job.source, tab)) {
    errors = {job.file + ": a Sound tab defines vec2 mainSound(int samp, float time) "
                         "(or mainSound(float time)) and no main"};
    return false;
  }
  const std::string fragment = shadertoy::wrap(job.source, tab);
  std::string log;
  const GLuint vertex = gl_build::compileStage(GL_VERTEX_SHADER, vertexFor(fragment), log);
  // A failed vertex stage skips this compile, so `log` still holds the vertex stage's messages.
  const GLuint shader = vertex == 0 ? 0 : gl_build::compileStage(GL_FRAGMENT_SHADER, fragment, log);
  if (shader == 0) {
    glDeleteShader(vertex);
    errors = consoleLines("sound shader compile error", log,
                          std::vector<std::string>{job.file, job.commonFile});
    return false;
  }
  const GLuint program = gl_build::link(vertex, shader, log, {{0, "position"}});
  if (program == 0) {
    errors = consoleLines("sound shader linking error", log, std::string());
    return false;
  }
  // A float picture of SIDE x SIDE samples, left and right in red and green.
  GLint framebufferBefore = 0, viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferBefore);
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The context may be a running demo's: its texture binding comes back as it was.
  GLint textureBefore = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureBefore);
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, SIDE, SIDE, 0, GL_RG, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, GLuint(textureBefore));
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  Quad quad;
  quad.create();
  // Frames, not single values: 180 s at 44100 gives 7938000 frames, which with SIDE at 512 takes
  // 31 blocks of 262144, the last one partly used.
  const uint64_t total = uint64_t(std::llround(job.seconds * job.rate));
  std::vector<int16_t> out;
  // An incomplete framebuffer skips only the drawing; the clean-up below still runs before the
  // failure is returned.
  if (complete) {
    out.reserve(std::size_t(total) * 2);
    glViewport(0, 0, SIDE, SIDE);
    glUseProgram(program);
    // A tab that never uses iSampleRate has no such active uniform; its location is then -1, which
    // OpenGL ignores.
    glUniform1f(glGetUniformLocation(program, "iSampleRate"), float(job.rate));
    const GLint start = glGetUniformLocation(program, "shadertoySoundStart");
    std::vector<float> block(std::size_t(SIDE) * SIDE * 2);
    const uint64_t perBlock = uint64_t(SIDE) * SIDE;
    for (uint64_t first = 0; first < total; first += perBlock) {
      // Each block tells the shader the index of its first sample. At the 600 s and 192000 Hz
      // limits of jobFor the index stays below 115200000, well within a GLint.
      glUniform1i(start, GLint(first));
      quad.draw();
      const uint64_t count = std::min(perBlock, total - first);
      // Rounded up to whole rows, so the last block reads no more than it needs: 73680 remaining
      // frames at 512 a row make 144 rows. The unused end of the last row is left out by the
      // `count` bound below.
      const GLsizei rows = GLsizei((count + SIDE - 1) / SIDE);
      // A pixel is two floats, 8 bytes, so rows carry no padding at this alignment and `block` is
      // one unbroken run of left, right pairs.
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, SIDE, rows, GL_RG, GL_FLOAT, block.data());
      for (uint64_t i = 0; i < count * 2; ++i) {
        // The finite test has to come first, since clamp would pass a NaN on to lround. Infinities
        // also become silence, not full scale.
        const float v = std::isfinite(block[i]) ? std::clamp(block[i], -1.0f, 1.0f) : 0.0f;
        // Scaling by 32767 keeps both ends in range: 1.0 gives 32767, -1.0 gives -32767 and 0.5
        // gives 16384.
        out.push_back(int16_t(std::lround(v * 32767.0f)));
      }
      if (progress)
        progress(double(first + count) / double(total));
    }
    glUseProgram(0);
  }
  quad.release();
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebufferBefore));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  if (!complete) {
    errors = {job.file + ": this OpenGL cannot draw into a float picture for the sound"};
    return false;
  }
  stereo = std::move(out);
  return true;
}

std::vector<unsigned char> wavBytes(uint32_t rate, const std::vector<int16_t> &samples) {
  const uint32_t data = uint32_t(samples.size() * 2);
  std::vector<unsigned char> out;
  out.reserve(44 + data);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own field: the 44 header bytes less the first 8,
  // plus the samples.
  put32(out, 36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1); // PCM
  put16(out, 2); // stereo
  put32(out, rate);
  // Bytes per second: a stereo frame is 4 bytes, so 44100 Hz gives 176400.
  put32(out, rate * 4);
  put16(out, 4);
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, data);
  for (int16_t sample : samples)
    put16(out, uint16_t(sample));
  return out;
}

Job jobFor(const DezuDozore::Configuration &configuration, const Reporter &reporter) {
  const DezuDozore::Shaders &shaders = configuration.shaders;
  Job job;
  job.file = shaders.sound;
  job.source = readShaderSource(shaders.sound, reporter);
  if (!shaders.common.empty()) {
    job.common = readShaderSource(shaders.common, reporter);
    job.commonFile = shaders.common;
  }
  job.majorVersion = shaders.majorVersion;
  job.minorVersion = shaders.minorVersion;
  job.rate = uint32_t(std::clamp(configuration.tune.frequency, 8000, 192000));
  // As long as the music, when there is a music file: its length is known without decoding.
  std::string reason;
  // With no music file, one that does not open, or one without a known length, `seconds` keeps its
  // default.
  if (!configuration.tune.file.empty()) {
    if (const auto decoder = audio::openDecoder(configuration.tune.file.c_str(), reason))
      if (decoder->rate > 0 && decoder->frames > 0)
        job.seconds = double(decoder->frames) / decoder->rate;
  }
  if (job.seconds > MAX_SECONDS) {
    reporter.error("sound: " + job.file + ": " + std::to_string(int(job.seconds)) +
                   " s is more than a Sound tab is rendered for; it plays " +
                   std::to_string(int(MAX_SECONDS)) + " s");
    job.seconds = MAX_SECONDS;
  }
  return job;
}

std::string cachePath(const Job &job, std::string &error) {
  // The zero bytes keep neighbouring fields apart, so moving text from the tab's end to Common's
  // start changes the hashed string. File names are not part of it: a renamed tab with the same
  // text finds the same WAV.
  const std::size_t key = std::hash<std::string>()(
      job.source + '\0' + job.common + '\0' + std::to_string(job.rate) + '\0' +
      std::to_string(job.seconds) + '\0' + std::to_string(job.majorVersion) + '.' +
      std::to_string(job.minorVersion));
  char name[64];
  std::snprintf(name, sizeof name, "shader-system-sound-%016zx.wav", key);
  std::error_code failure;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(failure);
  if (failure) {
    error = failure.message();
    return "";
  }
  return (folder / name).string();
}

std::string soundtrackFile(const DezuDozore::Configuration &configuration, const Reporter &reporter,
                           bool ownContext) {
  const Job job = jobFor(configuration, reporter);
  std::string reason;
  const std::string path = cachePath(job, reason);
  if (path.empty()) {
    reporter.error("sound: no temporary folder for the rendered sound: " + reason);
    return "";
  }
  const std::filesystem::path file = path;
  std::error_code error;
  // Named after everything that makes it: a start with the same tab finds it made.
  const uint64_t frames = uint64_t(std::llround(job.seconds * job.rate));
  // A missing file sets `error`, and a file of another length fails the comparison; both lead to a
  // new render. For 180 s at 44100 the expected size is 31752044 bytes.
  if (std::filesystem::file_size(file, error) == 44 + frames * 4 && !error)
    return file.string();

  // Declared at function level so that a context opened here outlives the render call below.
  // Without `ownContext` it stays unopened and the caller's current context is used.
  OffscreenContext context;
  if (ownContext && !context.open(job.majorVersion, job.minorVersion, false, reason)) {
    reporter.error("sound: no OpenGL context to render " + job.file + ": " + reason);
    return "";
  }
  const auto began = std::chrono::steady_clock::now();
  int shown = -1;
  std::vector<int16_t> samples;
  std::vector<std::string> errors;
  const bool rendered = render(job, samples, errors, [&](double done) {
    // Long renders say how far they are, a line for every quarter.
    const int quarter = int(done * 4.0);
    // `shown` moves only when a line is printed, so quarters passed within the first second stay
    // silent and the one then current is still reported.
    if (quarter != shown && std::chrono::steady_clock::now() - began > std::chrono::seconds(1)) {
      shown = quarter;
      reporter.info("sound: rendering " + std::to_string(int(job.seconds)) + " s of " + job.file +
                    ": " + std::to_string(int(done * 100.0)) + "%");
    }
  });
  if (!rendered) {
    for (const std::string &line : errors)
      reporter.error(line);
    return "";
  }
  // Written beside its name and renamed, so an interrupted run leaves no half file to reuse.
  const std::vector<unsigned char> bytes = wavBytes(job.rate, samples);
  // A name of its own, so two players rendering the same tab never write one file.
  const std::filesystem::path partial =
      file.string() + "." + std::to_string(std::random_device()()) + ".part";
  {
    // The enclosing block closes the stream before the rename, which Windows can refuse for an
    // open file.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      reporter.error("sound: cannot write " + partial.string());
      return "";
    }
  }
  // Both names are in the same folder, so the rename copies no data, and it replaces a file
  // already at that name.
  std::filesystem::rename(partial, file, error);
  if (error) {
    reporter.error("sound: cannot write " + file.string() + ": " + error.message());
    return "";
  }
  return file.string();
}

} // namespace sound_tab
