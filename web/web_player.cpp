// The player in a web page; see web_player.h. The page's side of each call is in page/page.js.
#include "web_player.h"

#include <emscripten.h>

#include <cmath>
#include <iostream>
#include <utility>

namespace {

// The clock: where the page's soundtrack stands, in seconds.
double soundtrackTime() { return EM_ASM_DOUBLE({ return Module.soundtrackTime(); }); }

// A jump of the clock larger than this (a seek) starts the passes' feedback afresh, as the
// desktop player does; a frame's step is a small fraction of it.
constexpr double JUMP_SECONDS = 0.5;

} // namespace

WebPlayer::~WebPlayer() { end(); }

bool WebPlayer::open(const std::string &path) {
  const Reporter reporter(Reporter::Style::Page);
  if (!configuration.read(path) && !configuration.refusal.empty())
    reporter.error("configuration: cannot read " + path + ": " + configuration.refusal);
  for (const std::string &problem : configuration.problems)
    reporter.error("configuration: " + problem);
  // The page shows the show: never an editor link, keys only from the track files.
  configuration.demo.release = true;

  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = false;
  attributes.depth = false;
  attributes.stencil = false;
  attributes.antialias = false;
  context = emscripten_webgl_create_context("#canvas", &attributes);
  if (context <= 0) {
    reporter.error("this browser has no WebGL 2, which the demo needs");
    context = 0;
    return false;
  }
  emscripten_webgl_make_context_current(context);
  // Float render targets for the passes (rgba16f, rgba32f) need this extension in WebGL 2.
  emscripten_webgl_enable_extension(context, "EXT_color_buffer_float");

  std::string error;
  if (!engine.createPicture(configuration.width, configuration.height, error))
    reporter.error("picture: " + error);
  engineOpen = true;
  if (!engine.open(configuration, reporter)) {
    reporter.error("the shaders do not build (the log is above)");
    return false;
  }
  engine.followSoundtrack(samples);
  return true;
}

void WebPlayer::announce() {
  // What the page does once the soundtrack has played to its end, as the desktop player does.
  const char *end = configuration.demo.end == DezuDozore::DemoEnd::Quit   ? "quit"
                    : configuration.demo.end == DezuDozore::DemoEnd::Loop ? "loop"
                                                                          : "";
  EM_ASM({ Module.demoReady($0, UTF8ToString($1), UTF8ToString($2), UTF8ToString($3)); }, this,
         configuration.demo.name.c_str(), configuration.tune.file.c_str(), end);
}

void WebPlayer::start() {
  if (running || !engineOpen)
    return;
  running = true;
  emscripten_set_main_loop_arg(&WebPlayer::tick, this, 0, 0);
}

void WebPlayer::end() {
  if (running)
    emscripten_cancel_main_loop();
  running = false;
  if (engineOpen && context != 0) {
    emscripten_webgl_make_context_current(context);
    engine.close();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  engineOpen = false;
  if (context != 0)
    emscripten_webgl_destroy_context(context);
  context = 0;
}

void WebPlayer::takeSamples(std::vector<int16_t> decoded, uint32_t rate, uint32_t channels) {
  soundtrack = std::move(decoded);
  samples.follow(soundtrack.data(), channels > 0 ? soundtrack.size() / channels : 0, rate,
                 channels);
  engine.followSoundtrack(samples);
}

void WebPlayer::tick(void *player) {
  auto *self = static_cast<WebPlayer *>(player);
  self->frame(soundtrackTime());
}

void WebPlayer::frame(double time) {
  if (!engineOpen)
    return;
  if (frames > 0 && std::fabs(time - lastTime) > JUMP_SECONDS)
    engine.clearPasses();
  engine.renderFrame(time);
  int width = 0, height = 0;
  emscripten_webgl_get_drawing_buffer_size(context, &width, &height);
  if (engine.picture().ok())
    engine.picture().present(width, height);
  lastTime = time;
  ++frames;
}

const std::vector<uint8_t> &WebPlayer::readPicture() {
  pixels.assign(std::size_t(width()) * std::size_t(height()) * 4, 0);
  if (engineOpen && engine.picture().ok()) {
    engine.picture().bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width(), height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  return pixels;
}
