// The frame pacer: its decision frame by frame on a table of frame times, then a real window
// under a display whose swap returns at once (Xvfb's does), where the frame rate must follow
// the refresh rate instead of running flat out.
#include "gl_window.h"
#include "pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

constexpr uint64_t kMs = 1000000;

// Feeds the pacer frames that each take `took` ns of work (`took[i]` for frame i, the last
// value repeated), starting at 1 s; returns each frame's pause (wake minus shown).
std::vector<uint64_t> pauses(FramePacer &pacer, const std::vector<uint64_t> &took, int frames) {
  std::vector<uint64_t> result;
  uint64_t start = 1000 * kMs;
  for (int i = 0; i < frames; ++i) {
    uint64_t shown = start + took[std::min<size_t>(size_t(i), took.size() - 1)];
    uint64_t wake = pacer.wakeAfter(shown);
    EXPECT_GE(wake, shown) << "frame " << i;
    result.push_back(wake - shown);
    start = wake;
  }
  return result;
}

TEST(Pacer, QuickSwapsArePacedToTheRefreshInterval) {
  FramePacer pacer(50.0); // 20 ms
  ASSERT_EQ(pacer.interval(), 20 * kMs);
  std::vector<uint64_t> paused = pauses(pacer, {1 * kMs}, 40);
  // The first frame and three more to see that the swap does not wait; then the fourth
  // quick frame starts the grid and waits a whole interval, and every later frame sleeps
  // the rest of its interval: one frame every 20 ms.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(paused[size_t(i)], 0u) << "frame " << i;
  EXPECT_EQ(paused[4], 20 * kMs);
  for (int i = 5; i < 40; ++i)
    EXPECT_EQ(paused[size_t(i)], 19 * kMs) << "frame " << i;
}

TEST(Pacer, NeverPausesWhereTheSwapWaits) {
  struct Case {
    const char *what;
    double hz;
    std::vector<uint64_t> took;
  } cases[] = {
      {"vsync at 60 Hz", 60.0, {16 * kMs + 600000}},
      {"vsync at 144 Hz", 144.0, {7 * kMs}},
      {"heavy frames without vsync", 60.0, {40 * kMs}},
      {"a queue of two quick swaps, then vsync", 60.0, {1 * kMs, 1 * kMs, 16 * kMs}},
      {"quick and waiting by turns", 60.0, {1 * kMs, 16 * kMs, 1 * kMs, 1 * kMs, 16 * kMs, 2 * kMs, 15 * kMs}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FramePacer pacer(c.hz);
    for (uint64_t pause : pauses(pacer, c.took, 30))
      EXPECT_EQ(pause, 0u);
  }
}

TEST(Pacer, LateFramesKeepTheGridUntilFourInARow) {
  FramePacer pacer(50.0); // 20 ms
  std::vector<uint64_t> took(10, 1 * kMs);
  took[6] = 13 * kMs; // preempted, yet within the interval
  took[8] = 30 * kMs; // a shader reload: past the next boundary
  took.insert(took.end(), {13 * kMs, 13 * kMs, 13 * kMs, 13 * kMs, 1 * kMs});
  std::vector<uint64_t> paused = pauses(pacer, took, 16);
  EXPECT_EQ(paused[5], 19 * kMs);
  EXPECT_EQ(paused[6], 7 * kMs) << "a late frame waits for the next boundary";
  EXPECT_EQ(paused[7], 19 * kMs);
  EXPECT_EQ(paused[8], 10 * kMs) << "one past the boundary too: one frame per interval";
  EXPECT_EQ(paused[9], 19 * kMs);
  for (int i = 10; i < 13; ++i)
    EXPECT_EQ(paused[size_t(i)], 7 * kMs) << "frame " << i;
  EXPECT_EQ(paused[13], 0u) << "the fourth slow frame in a row: the swap waits now";
  EXPECT_EQ(paused[14], 0u);
}

TEST(Pacer, AFrameWokenEarlyComesAtOnceAndTheNextKeepsTheGrid) {
  FramePacer pacer(50.0); // 20 ms
  std::vector<uint64_t> paused = pauses(pacer, {1 * kMs}, 8);
  ASSERT_EQ(paused[7], 19 * kMs);
  // The grid starts with the fifth frame, shown at 1005 ms; the eighth was shown at 1066 ms
  // and asked to wait to the boundary at 1085 ms. News woke it 5 ms into that pause.
  const uint64_t boundary = 1085 * kMs;
  const uint64_t woken = 1071 * kMs;
  pacer.wokeEarly(woken);
  // The early frame takes 1 ms and waits for the boundary it was early for, as any frame of
  // the grid: pacing goes on, neither skipped nor moved.
  EXPECT_EQ(pacer.wakeAfter(woken + 1 * kMs), boundary);
  EXPECT_EQ(pacer.wakeAfter(boundary + 1 * kMs), boundary + 20 * kMs);
}

TEST(Pacer, SlowFramesKeepTheGridWhileHeldAndEndItOnceReleased) {
  FramePacer pacer(50.0); // 20 ms
  std::vector<uint64_t> paused = pauses(pacer, {1 * kMs}, 6);
  ASSERT_EQ(paused[5], 19 * kMs);
  // A rebuild: frames of 13 ms, more than half the interval, six in a row. Each still waits
  // for the next boundary.
  pacer.hold(true);
  uint64_t start = 1005 * kMs + 2 * 20 * kMs; // the grid's boundary after the sixth frame
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pacer.wakeAfter(start + 13 * kMs), start + 20 * kMs) << "held frame " << i;
    start += 20 * kMs;
  }
  // Released, the next slow frame is the fourth in a row and more: pacing ends.
  pacer.hold(false);
  EXPECT_EQ(pacer.wakeAfter(start + 13 * kMs), start + 13 * kMs);
}

TEST(Pacer, UnknownRefreshRatesCountAsSixtyHertz) {
  for (double hz : {0.0, -1.0})
    EXPECT_EQ(FramePacer(hz).interval(), uint64_t(1e9 / 60.0)) << hz;
}

TEST(Pacer, FramesFollowTheRefreshRateOnADisplayThatDoesNotWait) {
  gl_test::GlWindow window(64, 48);
  ASSERT_TRUE(window.ok()) << gl_test::GlWindow::lastError();
  glfwSwapInterval(1);
  const double hz = monitorRefreshRate(window.get());
  FramePacer pacer(hz);
  const double interval = double(pacer.interval()) * 1e-9;
  auto frame = [&] {
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window.get());
    glfwPollEvents();
  };
  // Unpaced, to know that this display's swap does not wait (else there is nothing to pace).
  const int frames = 60;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i)
    frame();
  std::chrono::duration<double> unpaced = std::chrono::steady_clock::now() - start;
  if (unpaced.count() > frames * interval * 0.5)
    GTEST_SKIP() << "this display's swap waits for the refresh (" << unpaced.count() << " s)";

  start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    frame();
    pacer.frameShown();
  }
  std::chrono::duration<double> paced = std::chrono::steady_clock::now() - start;
  const double fps = frames / paced.count(), refresh = 1.0 / interval;
  // Never faster than the refresh (the first frames come before pacing starts); slower only
  // by a loaded machine's scheduling, hence the wide lower bound.
  EXPECT_LE(fps, refresh * 1.15) << "refresh " << refresh << " Hz";
  EXPECT_GE(fps, refresh / 3) << "refresh " << refresh << " Hz";
  RecordProperty("fps", std::to_string(fps));
}

} // namespace
