// One export, step by step: the output's place checked, the demo read as the player reads it,
// an off-screen context, the engine opened in it with its picture at the output size, the
// output opened, then every frame drawn, read back and handed to the encoding thread. Each
// step prints its own "[ERROR]: export: ..." line (the engine's messages carry the same
// prefix) and returns false; nothing is drawn before every step up to the output has
// succeeded, and a failed or stopped export leaves no file behind.
#pragma once

#include "frame_sink.h"
#include "offscreen/offscreen_context.h"
#include "options.h"
#include "readback.h"
#include "video_file.h"

#include "audio/decode.h"
#include "engine/configuration.h"
#include "engine/engine.h"
#include "engine/soundtrack_samples.h"

#include <memory>
#include <string>

namespace video_export {

// Prints "[ERROR]: export: <text>" on standard error.
void exportError(const std::string &text);

class Export {
public:
  explicit Export(Options options);
  ~Export();

  // The output's folder, name and kind, before anything is read or drawn.
  bool checkOutput();
  // The configuration, the output size against the memory cap, the soundtrack and the time
  // range.
  bool readDemo();
  // The OpenGL context; a hidden window only when `useDisplay` and a display is there.
  bool openContext(bool useDisplay = true);
  // The engine opened in that context as the player opens it in release mode (sync tracks
  // from the track files, texture images, shaders), its picture at the output size checked
  // against this OpenGL, and the read-back.
  bool buildPicture();
  // The video file (under a temporary name) or the frames directory.
  bool openOutput();
  // Draws every frame into `sink` (the opened output when null) with a progress line on a
  // terminal, after the frames before --from that render passes remember. False when stopped by a signal or when the output failed; the output is then
  // removed.
  bool renderAll(FrameSink *sink = nullptr);
  // Puts the output in place and prints the summary; or after a failure says what happened.
  // The process's exit status: 0, 1 for a failure, 128 + signal when stopped.
  int finish(bool rendered);

  // The video file's settings for this export (after readDemo).
  VideoSettings videoSettings() const;

  int64_t frames() const { return frameTotal; }
  int width() const { return options.width; }
  int height() const { return options.height; }
  // The RGBA frame `index`, bottom row first, drawn and read back at once (for tests and the
  // benchmark's frames from memory).
  bool drawOne(int64_t index, std::vector<uint8_t> &rgba);

private:
  // The frames before --from, drawn and not encoded (render passes remember them), with a
  // progress line on a terminal.
  void drawFramesBefore(bool terminal);

  Options options;
  OffscreenContext context;
  DezuDozore::Configuration configuration;
  Engine engine;
  Readback readback;
  audio::Pcm pcm;
  // The decoded soundtrack as the `spectrum` texture reads it, as the player reads its own.
  DezuDozore::DecodedSamples soundtrack;
  SoundSegment segment;
  bool withSound = false;
  int64_t frameTotal = 0;
  std::unique_ptr<FrameSink> output;
  std::string failure;  // the encoding thread's reason, once it failed
  double seconds = 0.0; // wall time of renderAll
};

} // namespace video_export
