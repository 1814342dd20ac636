// Real frame trials: the player's binary started as the trial child, with its own surfaceless
// context. A good frame passes; a frame that never ends is cut off at its limit and its
// process is gone; a loop bound from a uniform is tried with the value sent; a trial that
// cannot be made says why. Time limits here are the trial's own; waits allow a loaded machine.
#include "frame_trial/frame_trial.h"

#include "endless_frames.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;
using frame_trial::FrameTrial;
using frame_trial::Request;
using State = FrameTrial::State;

const char *const VERTEX = "#version 330 core\n"
                           "layout(location = 0) in vec3 corner;\n"
                           "void main() { gl_Position = vec4(corner, 1.0); }\n";

const char *const GOOD = "#version 330 core\n"
                         "uniform float time;\n"
                         "out vec4 colour;\n"
                         "void main() { colour = vec4(fract(time), 0.0, 0.0, 1.0); }\n";

const char *const ENDLESS = test_support::ENDLESS_FRAGMENT;
const char *const BOUNDED = test_support::BOUNDED_FRAGMENT;

Request request(const char *fragment) {
  Request r;
  r.picture.width = 320;
  r.picture.height = 180;
  r.picture.vertex = VERTEX;
  r.picture.fragment = fragment;
  r.picture.uniforms = {{"time", frame_inputs::Type::FLOAT, {1.5f}}};
  return r;
}

// Polls as the player's frames do until the trial ends; its last state.
State run(FrameTrial &trial, std::chrono::seconds bound = 90s) {
  const auto end = FrameTrial::Clock::now() + bound;
  State state = trial.state();
  while (FrameTrial::Clock::now() < end) {
    state = trial.poll(FrameTrial::Clock::now());
    if (state != State::Building && state != State::Drawing)
      return state;
    std::this_thread::sleep_for(5ms);
  }
  return state;
}

// True once the process has ended and been reaped (any trial's poll reaps what has ended).
bool gone(pid_t pid) {
  FrameTrial reaper;
  return test_support::waitUntil([&] {
    reaper.poll(FrameTrial::Clock::now());
    return kill(pid, 0) != 0 && errno == ESRCH;
  });
}

TEST(FrameTrial, AGoodFramePassesWithOrWithoutASpare) {
  for (bool spare : {false, true}) {
    SCOPED_TRACE(spare ? "a spare prepared" : "started for the trial");
    pid_t child = -1;
    {
      FrameTrial trial;
      if (spare)
        trial.prepare(SHADER_SYSTEM_EXECUTABLE, 3, 3);
      ASSERT_TRUE(
          trial.start(SHADER_SYSTEM_EXECUTABLE, request(GOOD), 30s, FrameTrial::Clock::now()))
          << trial.reason();
      child = trial.child();
      EXPECT_EQ(run(trial), State::Passed) << trial.reason();
    }
    // Kept as the next spare, it ends with the trial.
    EXPECT_TRUE(gone(child));
  }
  // A spare of another version opens the one asked for.
  FrameTrial trial;
  trial.prepare(SHADER_SYSTEM_EXECUTABLE, 3, 2);
  Request r = request(GOOD);
  ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, r, 30s, FrameTrial::Clock::now()));
  EXPECT_EQ(run(trial), State::Passed) << trial.reason();
}

TEST(FrameTrial, AFrameThatNeverEndsIsCutOffAndItsProcessIsGone) {
  FrameTrial trial;
  ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, request(ENDLESS), 1s, FrameTrial::Clock::now()));
  const pid_t child = trial.child();
  EXPECT_EQ(run(trial), State::TimedOut) << trial.reason();
  EXPECT_EQ(trial.child(), -1);
  EXPECT_TRUE(gone(child)) << "the trial's process " << child << " still runs";
}

TEST(FrameTrial, TheFrameIsTriedWithTheInputsSent) {
  // A limit that a hundred rounds per pixel meet even on a loaded machine, and a short one
  // for the bound out of reach.
  const struct {
    float bound;
    State expected;
    std::chrono::seconds limit;
  } cases[] = {{10.0f, State::Passed, 30s}, {3.0e38f, State::TimedOut, 1s}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bound);
    Request r = request(BOUNDED);
    r.picture.uniforms = {{"bound", frame_inputs::Type::FLOAT, {c.bound}}};
    FrameTrial trial;
    ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, r, c.limit, FrameTrial::Clock::now()));
    EXPECT_EQ(run(trial), c.expected) << trial.reason();
  }
}

TEST(FrameTrial, EachProgramIsTriedWithItsOwnTypedInputs) {
  // The loop ends only when the program was given exactly its own values: an int, an array of
  // vec3 and a vec2; a pass's are not the picture's.
  const auto bounded = [](const char *check) {
    std::string fragment = BOUNDED;
    const std::string declared = "uniform float bound;\n";
    fragment.replace(fragment.find(declared), declared.size(),
                     std::string("uniform int iFrame;\n"
                                 "uniform vec3 iChannelResolution[4];\n"
                                 "uniform vec2 resolution;\n"
                                 "#define bound ((") +
                         check + ") ? 10.0 : 3.0e38)\n");
    return fragment;
  };
  const auto frameWith = [&](int frame, float channelHeight) {
    Request r = request(GOOD);
    r.picture.fragment = bounded("iFrame == 7 && iChannelResolution[2].y == 6.0 && resolution.x == 320.0");
    r.picture.uniforms = {{"iFrame", frame_inputs::Type::INT, {float(frame)}},
                          {"iChannelResolution", frame_inputs::Type::VEC3X4,
                           {0, 0, 0, 0, 0, 0, 5, channelHeight, 1, 0, 0, 0}},
                          {"resolution", frame_inputs::Type::VEC2, {320, 180}}};
    frame_inputs::Program pass;
    pass.width = 4;
    pass.height = 2;
    pass.format = GL_RGBA32F;
    pass.vertex = VERTEX;
    pass.fragment = bounded("resolution == vec2(4.0, 2.0) && iFrame == 7");
    pass.uniforms = {{"resolution", frame_inputs::Type::VEC2, {4, 2}},
                     {"iFrame", frame_inputs::Type::INT, {7}}};
    r.passes = {pass};
    return r;
  };
  const struct {
    const char *what;
    Request request;
    State expected;
    std::chrono::seconds limit;
  } cases[] = {{"its own values", frameWith(7, 6), State::Passed, 30s},
               {"another frame", frameWith(8, 6), State::TimedOut, 1s},
               {"another channel size", frameWith(7, 5), State::TimedOut, 1s}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FrameTrial trial;
    ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, c.request, c.limit, FrameTrial::Clock::now()));
    EXPECT_EQ(run(trial), c.expected) << trial.reason();
    // The pass was drawn in every case: its own values end its loop.
    EXPECT_EQ(trial.passesDrawn(), 1u);
  }
}

TEST(FrameTrial, ATrialThatCannotBeMadeSaysWhy) {
  const struct {
    const char *what;
    Request request;
    const char *reason;
  } cases[] = {
      {"broken shader", request("#version 330 core\nvoid main() { nonsense }\n"),
       "fragment shader does not compile"},
      {"no such context", [] {
         Request r = request(GOOD);
         r.major = 9;
         return r;
       }(),
       "no OpenGL context"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FrameTrial trial;
    ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, c.request, 30s, FrameTrial::Clock::now()));
    EXPECT_EQ(run(trial), State::Failed);
    EXPECT_NE(trial.reason().find(c.reason), std::string::npos) << trial.reason();
  }
  FrameTrial missing;
  EXPECT_FALSE(missing.start("/nonexistent/shader-system", request(GOOD), 30s,
                             FrameTrial::Clock::now()));
  EXPECT_EQ(missing.state(), State::Failed);
  EXPECT_NE(missing.reason().find("cannot start"), std::string::npos) << missing.reason();
}

TEST(FrameTrial, AChildWhoseFrameFinishedTriesTheNextAndOneCutOffIsNotKept) {
  FrameTrial trial;
  Request other = request(GOOD);
  other.picture.fragment += "// another save\n";
  ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, request(GOOD), 30s, FrameTrial::Clock::now()));
  const pid_t first = trial.child();
  ASSERT_EQ(run(trial), State::Passed) << trial.reason();
  ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, other, 30s, FrameTrial::Clock::now()));
  EXPECT_EQ(trial.child(), first) << "a child whose frame finished takes the next request";
  EXPECT_EQ(run(trial), State::Passed) << trial.reason();
  ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, request(ENDLESS), 1s, FrameTrial::Clock::now()));
  EXPECT_EQ(trial.child(), first);
  EXPECT_EQ(run(trial), State::TimedOut) << trial.reason();
  EXPECT_TRUE(gone(first)) << "a child cut off is never kept";
  ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, request(GOOD), 30s, FrameTrial::Clock::now()));
  EXPECT_NE(trial.child(), first);
  EXPECT_EQ(run(trial), State::Passed) << trial.reason();
}

TEST(FrameTrial, CancellingKillsTheChildAndANewTrialStartsAfresh) {
  FrameTrial trial;
  ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, request(ENDLESS), 60s, FrameTrial::Clock::now()));
  const pid_t endless = trial.child();
  ASSERT_TRUE(test_support::waitUntil(
      [&] { return trial.poll(FrameTrial::Clock::now()) == State::Drawing; }, 60s))
      << trial.reason();
  ASSERT_TRUE(trial.start(SHADER_SYSTEM_EXECUTABLE, request(GOOD), 30s, FrameTrial::Clock::now()));
  EXPECT_TRUE(gone(endless));
  EXPECT_EQ(run(trial), State::Passed) << trial.reason();
  trial.cancel();
  EXPECT_EQ(trial.state(), State::Idle);
}

} // namespace
