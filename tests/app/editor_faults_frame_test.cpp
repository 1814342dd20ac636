// Editors that misbehave on a real loopback link must never stall the player's frame: the
// example demo played in-process through the frame loop's own frame, with an editor that is
// silent after accepting, answers half the greeting, stops in the middle of a message or
// floods key edits. The longest gap between frames stays near the gap with no editor at all
// (each case gets three tries, so that only a stall that comes every time fails it).
#include "example_frames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;
using example_frames::Clock;
using example_frames::ExampleDemo;
using example_frames::Fault;

// About a second and a half of frames: past the link's 1 s bound, so an exchange given up
// is followed by another attempt within the run.
const int FRAMES = 90;

long long milliseconds(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

TEST(EditorFaultsOnTheFrame, NoMisbehavingEditorStallsThePlayersFrame) {
  // A small picture keeps the software rasteriser's share of each frame small.
  ExampleDemo demo(320, 180);
  ASSERT_TRUE(demo.ok()) << demo.error();
  std::string error;
  Clock::duration baseline{};
  ASSERT_TRUE(demo.gapWithNoEditor(FRAMES, baseline, error)) << error;
  ASSERT_GT(baseline, Clock::duration::zero());
  // The goal is 3x; the margin keeps a loaded machine's scheduling from failing the test,
  // while a link that waits for its 1 s bound inside a frame still does.
  const Clock::duration bound = 3 * baseline + 500ms;
  // A link that waits inside a frame does so on every try; a busy machine's scheduler rarely
  // stalls the same case three times in a row. So a case fails only when all its tries do.
  const int TRIES = 3;

  for (const frame_gaps::NamedFault &c : frame_gaps::FAULTS) {
    SCOPED_TRACE(c.what);
    Clock::duration longest{};
    bool linked = false;
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
      ASSERT_TRUE(demo.gapWithEditor(c.fault, FRAMES, longest, linked, error)) << error;
      std::printf("%s (try %d): longest gap %lld ms, with no editor %lld ms\n", c.what, attempt,
                  milliseconds(longest), milliseconds(baseline));
      if (longest < bound)
        break;
    }
    EXPECT_LT(longest, bound) << "longest gap " << milliseconds(longest) << " ms, with no editor "
                              << milliseconds(baseline) << " ms, in each of " << TRIES << " tries";
    if (c.fault == Fault::Flood) {
      EXPECT_TRUE(linked) << "a flood is no reason to drop the link";
    }
  }
}

} // namespace
