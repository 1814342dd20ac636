// Frame gaps of the player's own frame with misbehaving editors: the example demo at its own
// size played in-process through the frame loop's frame (update, spectrum, render with the
// swap, pacing) for about 3 s, its bridge linked to an editor on loopback that is silent
// after accepting, answers half the greeting, stops in the middle of a message, or floods key
// edits. Goal: the longest gap with each stays within 3x the longest gap with no editor
// listening (counter `ratio` <= 3). Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include "example_frames.h"

#include <chrono>
#include <string>

namespace {

using example_frames::Clock;
using example_frames::ExampleDemo;
using example_frames::Fault;

const int FRAMES = 190; // past the link's 1 s bound, so given-up attempts are retried

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_PlayerFrameGapWithEditor(benchmark::State &state) {
  const frame_gaps::NamedFault &named = frame_gaps::FAULTS[state.range(0)];
  const Fault fault = named.fault;
  state.SetLabel(named.what);
  ExampleDemo demo;
  if (!demo.ok()) {
    state.SkipWithError(demo.error().c_str());
    return;
  }
  Clock::duration longest{}, baseline{};
  for (auto _ : state) {
    std::string error;
    bool linked = false;
    if (!demo.gapWithNoEditor(FRAMES, baseline, error) ||
        !demo.gapWithEditor(fault, FRAMES, longest, linked, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["longest_gap_ms"] = milliseconds(longest);
  state.counters["no_editor_gap_ms"] = milliseconds(baseline);
  state.counters["ratio"] =
      baseline > Clock::duration::zero() ? milliseconds(longest) / milliseconds(baseline) : 0.0;
}
BENCHMARK(BM_PlayerFrameGapWithEditor)
    ->ArgName("fault")
    ->DenseRange(0, frame_gaps::FAULT_COUNT - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
