// The player in a web page: the render engine in the page's WebGL 2 canvas, in release mode
// (track files, no editor link), on the clock of the soundtrack the page plays. The page (see
// page/page.js) owns the object once it is made: it starts it on the first click, hands it the
// soundtrack's decoded samples, and ends it on Escape. Runs on the browser's main thread.
#pragma once

#include "engine/engine.h"
#include "engine/soundtrack_samples.h"

#include <cstdint>
#include <emscripten/html5.h>
#include <string>
#include <vector>

class WebPlayer {
public:
  WebPlayer() = default;
  ~WebPlayer();
  WebPlayer(const WebPlayer &) = delete;
  WebPlayer &operator=(const WebPlayer &) = delete;

  // Reads the configuration at `path` (relative to the page's demo folder), makes the WebGL 2
  // context on the page's canvas and opens the engine with a picture of the configured size.
  // False when any of it fails; the reason has been printed as "[ERROR]: " lines, which the
  // page shows.
  bool open(const std::string &path);

  // Tells the page the demo is ready: its name for the start screen, the soundtrack's file and
  // what follows the soundtrack's end ("quit", "loop" or "": the last frame stays).
  void announce();

  // From the first click on: a frame at every display refresh, on the soundtrack's clock.
  void start();
  // Stops the frames and releases what the engine made; the canvas is cleared to black.
  void end();

  // The soundtrack's frames as the page decoded them, 16-bit interleaved, for `spectrum`;
  // kept here for as long as the player lives.
  void takeSamples(std::vector<int16_t> frames, uint32_t rate, uint32_t channels);

  // One frame at `time` seconds, drawn and shown in the canvas.
  void frame(double time);
  // The last frame's picture as RGBA rows, bottom row first (width() x height() x 4 bytes).
  const std::vector<uint8_t> &readPicture();
  int width() const { return configuration.width; }
  int height() const { return configuration.height; }
  // The time of the last frame drawn, and how many frames were drawn.
  double lastFrameTime() const { return lastTime; }
  int64_t framesDrawn() const { return frames; }

private:
  static void tick(void *player);

  DezuDozore::Configuration configuration;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  Engine engine;
  bool engineOpen = false;
  bool running = false;
  std::vector<int16_t> soundtrack;
  DezuDozore::DecodedSamples samples;
  std::vector<uint8_t> pixels;
  double lastTime = 0.0;
  int64_t frames = 0;
};
