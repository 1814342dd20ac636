// Frame gaps with misbehaving editors: the device's update plus a 16 ms frame, timed start to
// start for 3 s, with an editor on loopback that is silent after accepting, answers half the
// greeting, stops in the middle of a message, or floods key edits. Goal: the longest gap with
// each stays within 3x the longest gap with no editor at all (counter `ratio` <= 3).
#include <benchmark/benchmark.h>

#include "frame_gaps.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

using frame_gaps::Clock;
using frame_gaps::Fault;

const auto FRAME = std::chrono::milliseconds(16);
const int FRAMES = 190; // past the link's 1 s bound, so given-up attempts are retried

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_FrameGapWithEditor(benchmark::State &state) {
  const Fault fault = static_cast<Fault>(state.range(0));
  double longest = 0.0, baseline = 0.0;
  for (auto _ : state) {
    baseline = milliseconds(frame_gaps::gapWithNoEditor(FRAMES, FRAME));
    test_support::EditorPeer editor(0, frame_gaps::greetingFor(fault));
    std::string error = editor.error();
    if (!editor.ok()) {
      state.SkipWithError(error.c_str());
      return;
    }
    sync_device *d = sync_create_device("bench");
    sync_get_track(d, "flood");
    sync_keep_link(d, "127.0.0.1", editor.port());
    bool accepted = false;
    std::thread acceptor([&] { accepted = frame_gaps::misbehave(editor, fault, error); });
    longest = milliseconds(frame_gaps::longestGap(d, FRAMES, FRAME));
    acceptor.join();
    editor.stop();
    sync_destroy_device(d);
    if (!accepted) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["longest_gap_ms"] = longest;
  state.counters["no_editor_gap_ms"] = baseline;
  state.counters["ratio"] = baseline > 0.0 ? longest / baseline : 0.0;
}
BENCHMARK(BM_FrameGapWithEditor)
    ->ArgName("fault")
    ->Arg(static_cast<int>(Fault::Silent))
    ->Arg(static_cast<int>(Fault::HalfGreeting))
    ->Arg(static_cast<int>(Fault::HalfMessage))
    ->Arg(static_cast<int>(Fault::Flood))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
