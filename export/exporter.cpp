// One export; see exporter.h. The drawing thread (this one, which owns the context) renders
// frame i at from + i x den / num, starts its read-back and collects the frame started a few
// frames before; the encoding thread converts and encodes, so both run at once.
#include "exporter.h"

#include "frame_queue.h"
#include "output_path.h"
#include "png_frames.h"
#include "progress.h"
#include "stop_signal.h"

#include "platform/files.h"
#include "sound_tab/sound_tab.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <thread>

namespace video_export {

namespace {

// Read-backs in flight: enough for the GPU to finish a frame while the next is drawn.
const int readbackDepth = 3;
// Frames waiting between the threads.
const std::size_t queuedFrames = 4;
// The most memory the frames of one export may take, those read back and those queued: a
// size beyond it is a typing slip rather than a video anyone can hold.
const uint64_t frameMemoryCap = uint64_t(2) << 30;

std::string seconds3(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

std::string rateText(const Rational &fps) {
  return fps.den == 1 ? std::to_string(fps.num)
                      : std::to_string(fps.num) + "/" + std::to_string(fps.den);
}

// A frame sink's writes on the encoding thread; the first failure cancels the queue.
void encodeFrames(FrameQueue &queue, FrameSink &sink, std::string &failure) {
  while (FrameQueue::Frame *frame = queue.takeFilled()) {
    const bool written = sink.write(frame->pixels.data(), frame->index, failure);
    queue.giveBack(frame);
    if (!written) {
      queue.cancel();
      return;
    }
  }
}

} // namespace

void exportError(const std::string &text) { std::cerr << "[ERROR]: export: " << text << std::endl; }

Export::Export(Options given) : options(std::move(given)) {}

Export::~Export() {
  if (output)
    output->abandon();
  readback.release();
  engine.close();
}

bool Export::checkOutput() {
  const std::string problem = options.container == Container::FRAMES
                                  ? framesPathProblem(options.framesDir)
                                  : videoPathProblem(options.output);
  if (!problem.empty())
    exportError(problem);
  return problem.empty();
}

bool Export::readDemo() {
  if (!configuration.read(options.configuration)) {
    exportError("cannot read " + options.configuration);
    return false;
  }
  for (const std::string &line : configuration.consoleLines())
    exportError(line);
  // Past the break every setting is a default the author never wrote: no video from that.
  if (configuration.brokenOff) {
    exportError(options.configuration + ": nothing after that point was read; mend the file");
    return false;
  }
  if (options.width == 0) {
    options.width = configuration.width;
    options.height = configuration.height;
  }
  if (options.width <= 0 || options.height <= 0) {
    exportError("size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                ": give a size above 0 with --size WxH");
    return false;
  }
  const uint64_t frameMemory = uint64_t(readbackDepth + queuedFrames) *
                               uint64_t(options.width) * uint64_t(options.height) * 4;
  if (frameMemory > frameMemoryCap) {
    exportError("size " + std::to_string(options.width) + "x" +
                std::to_string(options.height) + ": its frames would take " +
                std::to_string(frameMemory >> 20) + " MiB, more than the " +
                std::to_string(frameMemoryCap >> 20) + " MiB an export may use");
    return false;
  }

  std::string reason;
  // A Sound tab is the soundtrack: rendered in a context of its own, as none is open yet.
  std::string file = configuration.tune.file;
  if (!configuration.shaders.sound.empty()) {
    const std::string rendered =
        sound_tab::soundtrackFile(configuration, Reporter(Reporter::Style::Export), true);
    if (!rendered.empty())
      file = rendered;
  }
  withSound = !file.empty() && audio::decodeFile(file.c_str(), pcm, reason);
  if (!withSound && !file.empty())
    exportError("music: cannot decode " + file + ": " + reason + "; the video has no sound");
  const double length = withSound ? static_cast<double>(pcm.frames) / pcm.rate : 0.0;
  if (!options.hasTo) {
    if (!withSound) {
      exportError("no soundtrack to take the length from: give --to");
      return false;
    }
    options.to = length;
  }
  if (options.from >= options.to) {
    exportError("--from " + secondsText(options.from) + " is not before the end, " +
                secondsText(options.to) + " s");
    return false;
  }
  frameTotal = frameCount(options.to - options.from, options.fps);
  soundtrack.follow(pcm);
  if (withSound) {
    segment.samples = pcm.samples.data();
    segment.rate = pcm.rate;
    segment.channels = pcm.channels;
    segment.available = static_cast<int64_t>(pcm.frames);
    segment.first = std::llround(options.from * pcm.rate);
    segment.count = std::llround(options.to * pcm.rate) - segment.first;
  }
  return true;
}

bool Export::openContext(bool useDisplay) {
  std::string error;
  if (!context.open(configuration.shaders.majorVersion, configuration.shaders.minorVersion,
                    useDisplay, error)) {
    exportError("no OpenGL context: " + error);
    return false;
  }
  return true;
}

bool Export::buildPicture() {
  // The output size is checked against this OpenGL before anything is built for it.
  std::string error;
  if (!engine.createPicture(options.width, options.height, error)) {
    exportError(error);
    return false;
  }
  if (configuration.shaders.vertex.empty() || configuration.shaders.fragment.empty()) {
    exportError("no shader files in the configuration");
    return false;
  }
  // As in release mode: keys come from the track files, the editor is never contacted. The
  // engine's messages carry the exporter's prefix.
  if (!engine.open(configuration, Reporter(Reporter::Style::Export))) {
    exportError("the shaders do not build (the log is above)");
    return false;
  }
  engine.followSoundtrack(soundtrack);
  // Exports must not depend on when they run.
  engine.fixDate(true);
  if (!readback.create(options.width, options.height, readbackDepth)) {
    exportError("no memory for reading frames back");
    return false;
  }
  return true;
}

bool Export::openOutput() {
  std::string error;
  if (options.container == Container::FRAMES) {
    auto frames = std::make_unique<PngFrames>();
    if (!frames->open(options.framesDir, options.width, options.height, frameTotal, error)) {
      exportError(error);
      return false;
    }
    output = std::move(frames);
    return true;
  }
  auto video = std::make_unique<VideoFile>();
  if (!video->open(options.output, videoSettings(), error)) {
    exportError(error);
    return false;
  }
  output = std::move(video);
  return true;
}

VideoSettings Export::videoSettings() const {
  VideoSettings settings;
  settings.container = options.container;
  settings.width = options.width;
  settings.height = options.height;
  settings.fps = options.fps;
  settings.quality = options.quality;
  settings.lossless = options.lossless;
  settings.sound = withSound ? &segment : nullptr;
  return settings;
}

bool Export::drawOne(int64_t index, std::vector<uint8_t> &rgba) {
  rgba.resize(readback.frameBytes());
  engine.renderFrame(frameTime(options.from, index, options.fps));
  readback.start();
  return readback.collect(rgba.data());
}

void Export::drawFramesBefore(bool terminal) {
  const int64_t before = framesBefore(options.from, options.fps);
  if (before == 0)
    return;
  // Without passes nothing remembers a frame: only the count and the last time are needed.
  if (engine.pipeline().passes.empty()) {
    engine.continueAfter(before, frameTime(options.from, -1, options.fps));
    return;
  }
  auto lastProgress = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  for (int64_t k = before; k >= 1 && !stopRequested(); --k) {
    engine.renderFrame(frameTime(options.from, -k, options.fps));
    const auto now = std::chrono::steady_clock::now();
    if (terminal && now - lastProgress > std::chrono::milliseconds(250)) {
      lastProgress = now;
      std::fprintf(stderr, "\rdrawing the %lld frames before --from for the passes: %lld%%\033[K",
                   static_cast<long long>(before),
                   static_cast<long long>((before - k) * 100 / before));
      std::fflush(stderr);
    }
  }
}

bool Export::renderAll(FrameSink *sink) {
  FrameSink &into = sink != nullptr ? *sink : *output;
  FrameQueue queue(queuedFrames, readback.frameBytes());
  std::thread encoder(encodeFrames, std::ref(queue), std::ref(into), std::ref(failure));
  const bool terminal = platform::isTerminal(stderr);
  const auto start = std::chrono::steady_clock::now();
  // The first line at once, so even a short export shows what it is doing.
  auto lastProgress = start - std::chrono::seconds(1);
  int64_t collected = 0;
  bool ok = true;
  // `failure` belongs to the encoding thread until it is joined.
  std::string readFailure;
  auto collectOne = [&] {
    FrameQueue::Frame *frame = queue.takeFree();
    if (frame == nullptr)
      return false;
    if (!readback.collect(frame->pixels.data())) {
      queue.giveBack(frame);
      readFailure = "a frame could not be read back";
      return false;
    }
    frame->index = collected++;
    queue.push(frame);
    return true;
  };
  drawFramesBefore(terminal);
  for (int64_t i = 0; i < frameTotal && ok; ++i) {
    if (stopRequested())
      break;
    engine.renderFrame(frameTime(options.from, i, options.fps));
    readback.start();
    if (readback.full())
      ok = collectOne();
    const auto now = std::chrono::steady_clock::now();
    if (terminal && now - lastProgress > std::chrono::milliseconds(250)) {
      lastProgress = now;
      const double elapsed = std::chrono::duration<double>(now - start).count();
      std::fprintf(stderr, "\r%s\033[K", progressLine(collected, frameTotal, elapsed).c_str());
      std::fflush(stderr);
    }
  }
  while (ok && !readback.empty() && !stopRequested())
    ok = collectOne();
  while (!readback.empty()) {
    // Stopped or failed: the copies still in flight are collected and dropped.
    std::vector<uint8_t> drop(readback.frameBytes());
    readback.collect(drop.data());
  }
  if (stopRequested() || !ok)
    queue.cancel();
  queue.close();
  encoder.join();
  if (failure.empty())
    failure = readFailure;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (terminal) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
  return ok && failure.empty() && !stopRequested() && collected == frameTotal;
}

int Export::finish(bool rendered) {
  std::string error;
  if (rendered && output->finish(error)) {
    output.reset();
    const std::string where =
        options.container == Container::FRAMES ? options.framesDir + "/" : options.output;
    std::cout << "export: " << where << ": " << frameTotal << " frames " << options.width << "x"
              << options.height << " at " << rateText(options.fps) << " fps, "
              << seconds3(static_cast<double>(frameTotal) * options.fps.den / options.fps.num)
              << " s" << (withSound && options.container != Container::FRAMES ? " with sound" : "")
              << ", in " << seconds3(seconds) << " s ("
              << fpsText(frameTotal, seconds) << " fps)"
              << std::endl;
    return 0;
  }
  if (output)
    output->abandon();
  output.reset();
  if (stopRequested()) {
    exportError(std::string("stopped by ") + (stopSignal() == SIGINT ? "Ctrl+C" : "a signal") +
                "; the partial output was removed");
    return 128 + stopSignal();
  }
  exportError((error.empty() ? failure : error) + "; the partial output was removed");
  return 1;
}

} // namespace video_export
