// The live additions to the loop; see live.h. The overlay measures the frame's CPU time from
// beforeFrame to drawLive, which is the player's own work without the wait for the swap.
#include "live.h"

#include "live_reload.h"
#include "state.h"
#include "text_panel.h"
#include "transport.h"

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Font pixels per screen pixel: two up to 1600 pixels wide, three beyond.
int textScale(int width) { return width >= 1600 ? 3 : 2; }

struct Live {
  TextPanel errorPanel;
  TextPanel overlayPanel;
  DezuDozore::Transport transport;
  bool overlay = false;
  double time = 0.0;

  Clock::time_point frameStart{};
  double frameMilliseconds = 0.0;
  // Frames per second over the last half second.
  Clock::time_point rateSince{};
  int rateFrames = 0;
  double framesPerSecond = 0.0;
  std::vector<std::string> lines;
} live;

bool authoring() { return !configurations.demo.release; }

void countFrame(Clock::time_point now) {
  live.frameMilliseconds = std::chrono::duration<double, std::milli>(now - live.frameStart).count();
  ++live.rateFrames;
  const double span = std::chrono::duration<double>(now - live.rateSince).count();
  if (span >= 0.5) {
    live.framesPerSecond = live.rateFrames / span;
    live.rateFrames = 0;
    live.rateSince = now;
  }
}

std::string format(const char *pattern, double a, double b = 0.0) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

const std::vector<std::string> &overlayLines() {
  using Loop = DezuDozore::Transport::Loop;
  const DezuDozore::Transport &transport = live.transport;
  std::vector<std::string> &lines = live.lines;
  lines.clear();
  lines.push_back(
      format("time %.3f s   row %.2f", live.time, live.time * engine.sync().getRowRate()));
  lines.push_back(format("%.1f fps   frame %.2f ms cpu", live.framesPerSecond,
                         live.frameMilliseconds));
  const bool linked = engine.sync().editorLinked();
  lines.push_back(std::string(linked ? "editor linked" : "editor not linked") +
                  (music.isPlaying() ? "   playing" : "   paused"));
  if (transport.loop() == Loop::Started)
    lines.push_back(format("loop from %.2f s: L again at its end", transport.loopStart()));
  else if (transport.loop() == Loop::On)
    lines.push_back(format("loop %.2f - %.2f s", transport.loopStart(), transport.loopEnd()));
  return lines;
}

} // namespace

void startLive() {
  engine.followSoundtrack(music.handle());
  live.transport.setTempo(configurations.tune.BPM);
  live.rateSince = live.frameStart = Clock::now();
  watchShaders();
}

void beforeFrame() {
  live.frameStart = Clock::now();
  if (!authoring())
    return;
  reloadOnSave(live.frameStart);
  // The editor has the transport while linked; its loop waits until it lets go.
  if (!engine.sync().editorLinked())
    live.transport.follow(music);
}

void prepareFrame(double time) {
  live.time = time;
}

void drawLive() {
  if (!authoring())
    return;
  countFrame(Clock::now());
  const std::vector<std::string> &problem = buildProblem();
  if (problem.empty() && !live.overlay)
    return;
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  const int scale = textScale(width);
  if (!problem.empty())
    live.errorPanel.draw(problem, TextPanel::Corner::TopLeft, width, height, scale,
                         {255, 170, 150, 255});
  if (live.overlay)
    live.overlayPanel.draw(overlayLines(), TextPanel::Corner::BottomLeft, width, height, scale,
                           {255, 255, 255, 255});
}

bool liveKey(int key, int mods) {
  if (!authoring())
    return false;
  if (key == GLFW_KEY_TAB) {
    live.overlay = !live.overlay;
    return true;
  }
  if (engine.sync().editorLinked())
    return false;
  return live.transport.key(key, mods, music);
}

void stopLive() {
  stopWatchingShaders();
  live.errorPanel.release();
  live.overlayPanel.release();
  live.overlay = false;
  live.transport = DezuDozore::Transport();
}
