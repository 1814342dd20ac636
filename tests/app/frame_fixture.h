// Fixture of the player host's rendering tests: the engine fixture on the player's own engine
// and configuration (state.h), with the window as the player's `window`.
#pragma once

#include "engine_fixture.h"

#include "state.h"

namespace gl_test {

class HostFrameTest : public FrameTest {
protected:
  HostFrameTest() : FrameTest(::engine, ::configurations) {}

  void SetUp() override {
    FrameTest::SetUp();
    if (HasFatalFailure())
      return;
    window = gl->get();
    fullscreen = false;
  }

  void TearDown() override {
    FrameTest::TearDown();
    window = nullptr;
  }
};

} // namespace gl_test
