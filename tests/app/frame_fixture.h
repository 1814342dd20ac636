// Fixture of the player host's rendering tests: the engine fixture on a player host's own
// engine and configuration (player.h), with the fixture's window as the player's window, its
// callbacks reaching the player as the real window's do.
#pragma once

#include "engine_fixture.h"

#include "player.h"

namespace gl_test {

// Made before the engine fixture, which holds references to its engine and configuration.
struct HostPlayer {
  Player player;
};

class HostFrameTest : protected HostPlayer, public FrameTest {
protected:
  HostFrameTest() : FrameTest(player.engine, player.configuration) {}

  void SetUp() override {
    FrameTest::SetUp();
    if (HasFatalFailure())
      return;
    window = gl->get();
    player.window = window;
    attachWindow(player, window);
  }

  void TearDown() override {
    FrameTest::TearDown();
    player.window = window = nullptr;
  }

  GLFWwindow *window = nullptr;
};

} // namespace gl_test
