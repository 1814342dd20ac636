// The example demo played in-process by a player host of its own through the player's frame
// (runFrame: the engine's frame with the sync rows and the spectrum, the picture shown with the
// swap, pacing) in a hidden window, from a scratch copy of examples/demo with its soundtrack on
// the silent output, the sync bridge linking to loopback.
// Frames are timed start to start, with each misbehaving editor and with none listening.
// Shared by the frame gap test and its benchmark; needs a display.
#pragma once

#include "frame.h"
#include "live.h"
#include "log.h"
#include "loop.h"
#include "pacer.h"
#include "player.h"
#include "shell.h"
#include "sync_transport.h"

#include "audio/audio.h"
#include "sync/device.h"

#include "editor_peer.h"
#include "frame_gaps.h"
#include "gl_window.h"
#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace example_frames {

using frame_gaps::Clock;
using frame_gaps::Fault;

class ExampleDemo {
public:
  // The picture is drawn at `width` x `height`; 0 keeps the example's own size.
  explicit ExampleDemo(int width = 0, int height = 0) {
    if (!scratch.ok()) {
      problem = "no scratch directory";
      return;
    }
    std::error_code copied;
    std::filesystem::copy(SHADER_SYSTEM_SOURCE_DIR "/examples/demo", scratch.path(),
                          std::filesystem::copy_options::recursive, copied);
    if (copied) {
      problem = "cannot copy the example: " + copied.message();
      return;
    }
    inDemo = std::make_unique<test_support::WorkingDirectory>(scratch.path());
    gl = std::make_unique<gl_test::GlWindow>(320, 180);
    if (!inDemo->ok() || !gl->ok()) {
      problem = inDemo->ok() ? "no OpenGL 3.3 core context: " + gl_test::GlWindow::lastError()
                             : "cannot enter the example's copy";
      return;
    }
    player.window = gl->get();
    attachWindow(player, player.window);
    glfwSwapInterval(1);
    if (!player.configuration.read("configuration.json")) {
      problem = "cannot read the example's configuration";
      return;
    }
    if (width > 0 && height > 0) {
      player.configuration.width = width;
      player.configuration.height = height;
    }
    // No sound card on CI: the soundtrack is decoded and timed, not heard.
    audioForceSilentOutput(true);
    startMusic(player);
    player.music.play();
  }

  ~ExampleDemo() {
    player.music.cleanUp();
    audioForceSilentOutput(false);
    player.window = nullptr;
  }

  ExampleDemo(const ExampleDemo &) = delete;
  ExampleDemo &operator=(const ExampleDemo &) = delete;

  bool ok() const { return problem.empty(); }
  const std::string &error() const { return problem; }

  // Each run below stops after `frames` frames, or after RUN_LIMIT should frames stall.

  // The longest gap of `frames` frames with nobody listening on the editor's port: every
  // frame's update may try to connect.
  bool gapWithNoEditor(int frames, Clock::duration &longest, std::string &error) {
    test_support::RefusingPort refusing;
    if (!refusing.ok()) {
      error = "no refusing port";
      return false;
    }
    return withEngine(refusing.port(), error, [&] { longest = gap(frames); });
  }

  // The longest gap of `frames` frames with an editor on loopback misbehaving as `fault` says.
  // `linked` tells whether the link was up after the last frame.
  bool gapWithEditor(Fault fault, int frames, Clock::duration &longest, bool &linked,
                     std::string &error) {
    test_support::EditorPeer editor(0, frame_gaps::greetingFor(fault));
    if (!editor.ok()) {
      error = editor.error();
      return false;
    }
    bool came = false;
    const bool ran = withEngine(editor.port(), error, [&] {
      FramePacer pacer(monitorRefreshRate(player.window));
      came = frame_gaps::gapWithEditor(
          editor, fault, frames, [&](int) { runFrame(player, pacer); }, longest, error, RUN_LIMIT);
      linked = player.engine.sync().editorLinked();
      // A flood still queued is dropped with the link, not waited for.
      editor.stop();
    });
    return ran && came;
  }

private:
  // Opens the demo's engine as start-up does, with its picture and the live additions, runs
  // a few frames so that the new program's first draws are behind, links the bridge to `port`
  // on loopback, runs `frames`, and closes the engine again.
  template <class Frames>
  bool withEngine(unsigned short port, std::string &error, Frames &&frames) {
    const bool built = player.engine.open(player.configuration, player.reporter(),
                                          &playerTransport(), false, &player);
    std::string pictureError;
    const bool pictured = built && createPicture(player, pictureError);
    if (built && pictured) {
      startLive(player);
      gap(WARM_UP_FRAMES);
      player.engine.sync().connectPlayer("127.0.0.1", port);
      frames();
      stopLive(player);
    } else {
      error = built ? "picture: " + pictureError : "the example's shaders did not build";
    }
    player.engine.close();
    return built && pictured;
  }

  static constexpr int WARM_UP_FRAMES = 5;
  // Far beyond any healthy run: a link that stalls its frames ends the run in bounded time.
  static constexpr Clock::duration RUN_LIMIT = std::chrono::seconds(10);

  Clock::duration gap(int frames) {
    FramePacer pacer(monitorRefreshRate(player.window));
    return frame_gaps::longestGap(
        frames, [&](int) { runFrame(player, pacer); }, RUN_LIMIT);
  }

  test_support::TempDir scratch;
  std::unique_ptr<test_support::WorkingDirectory> inDemo;
  std::unique_ptr<gl_test::GlWindow> gl;
  std::string problem;
  Player player;
};

} // namespace example_frames
