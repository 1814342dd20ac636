// The live additions to the loop; see live.h. The overlay measures the frame's CPU time from
// beforeFrame to drawLive, which is the player's own work without the wait for the swap.
#include "live.h"

#include "frame_watchdog.h"
#include "live_reload.h"
#include "log.h"
#include "panel_layout.h"
#include "player.h"
#include "text_panel.h"
#include "transport.h"

#include <chrono>
#include <cstdio>

namespace {

using Clock = LiveState::Clock;

// Font pixels per screen pixel: two up to 1600 pixels wide, three beyond; smaller where
// `rows` rows would not fit the panel's area at that size.
int textScale(int windowWidth, const TextPanel::Area &area, int rows = 1) {
  return panel_layout::fittingScale(windowWidth >= 1600 ? 3 : 2, area.width, area.height, rows);
}

// The rows the error panel holds at least where a smaller font can give them: a heading and
// the first lines of the reason.
constexpr int ERROR_ROWS = 4;

void countFrame(LiveState &live, Clock::time_point now) {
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

const std::vector<std::string> &overlayLines(Player &player) {
  const LiveState &live = player.live;
  using Loop = DezuDozore::Transport::Loop;
  const DezuDozore::Transport &transport = live.transport;
  std::vector<std::string> &lines = player.live.lines;
  lines.clear();
  lines.push_back(
      format("time %.3f s   row %.2f", live.time, live.time * player.engine.sync().getRowRate()));
  lines.push_back(format("%.1f fps   frame %.2f ms cpu", live.framesPerSecond,
                         live.frameMilliseconds));
  const bool linked = player.engine.sync().editorLinked();
  lines.push_back(std::string(linked ? "editor linked" : "editor not linked") +
                  (player.music.isPlaying() ? "   playing" : "   paused"));
  if (transport.loop() == Loop::Started)
    lines.push_back(format("loop from %.2f s: L again at its end", transport.loopStart()));
  else if (transport.loop() == Loop::On)
    lines.push_back(format("loop %.2f - %.2f s", transport.loopStart(), transport.loopEnd()));
  return lines;
}

// Where the picture is shown in a window framebuffer of `width` x `height` pixels (y counted
// from the bottom): between black bars, or the whole window without a picture.
FitRect shownPicture(const Player &player, int width, int height) {
  const RenderTarget &picture = player.engine.picture();
  if (!picture.ok())
    return {0, 0, width, height};
  return fitRect(picture.width(), picture.height(), width, height);
}

} // namespace

void startLive(Player &player) {
  LiveState &live = player.live;
  player.engine.followSoundtrack(player.music.handle());
  live.rateSince = live.frameStart = Clock::now();
  watchShaders(player);
  showOpenProblems(player);
  if (player.authoring() && player.window != nullptr &&
      !live.watchdog.start(player.window, player.reporter()))
    player.error("frame watchdog: no connection of its own to the window system; a frame that "
                 "never ends will not let Escape through");
}

void beforeFrame(Player &player) {
  LiveState &live = player.live;
  const Clock::time_point now = Clock::now();
  live.frameInterval = std::chrono::duration<double>(now - live.frameStart).count();
  live.frameStart = now;
  if (!player.authoring())
    return;
  // The last frame has returned, its events handled.
  live.watchdog.beat();
  reloadOnSave(player, live.frameStart);
  // A reloaded configuration may bring a tempo that has no beats to loop.
  live.transport.keepTempo(player.configuration.tune.BPM);
  // The editor has the transport while linked; its loop waits until it lets go.
  if (!player.engine.sync().editorLinked())
    live.transport.follow(player.music);
}

void prepareFrame(Player &player, double time) { player.live.time = time; }

void drawLive(Player &player) {
  LiveState &live = player.live;
  if (!player.authoring())
    return;
  countFrame(live, Clock::now());
  live.errorRows.clear();
  live.overlayRows.clear();
  const std::vector<std::string> &problem = buildProblem(player);
  if (problem.empty() && !live.overlay)
    return;
  int width = 0, height = 0;
  glfwGetFramebufferSize(player.window, &width, &height);
  if (!problem.empty()) {
    // The reason stands over the top third of the picture at most, so the picture stays in
    // view; what does not fit is on the console, and the last row says so. Its letters shrink
    // where that third would otherwise hold fewer than four rows.
    const FitRect fit = shownPicture(player, width, height);
    const TextPanel::Area top{fit.x, height - fit.y - fit.height, fit.width, fit.height / 3};
    const int scale = textScale(width, top, ERROR_ROWS);
    live.errorRows = panel_layout::layOut(
        problem, panel_layout::room(top.width, top.height, scale), true);
    live.errorPanel.draw(live.errorRows, TextPanel::Corner::TopLeft, top, width, height, scale,
                         {255, 170, 150, 255});
    live.errorArea = top;
    live.errorScale = scale;
  }
  if (live.overlay) {
    // The overlay belongs to the picture: inside it, never on the bars, the first lines kept.
    const FitRect fit = shownPicture(player, width, height);
    const TextPanel::Area picture{fit.x, height - fit.y - fit.height, fit.width, fit.height};
    const int scale = textScale(width, picture);
    live.overlayRows = panel_layout::layOut(
        overlayLines(player), panel_layout::room(picture.width, picture.height, scale), false);
    live.overlayPanel.draw(live.overlayRows, TextPanel::Corner::BottomLeft, picture, width,
                           height, scale, {255, 255, 255, 255});
  }
}

double frameSeconds(const Player &player) { return player.live.frameInterval; }

const std::vector<std::string> &errorPanelRows(const Player &player) {
  return player.live.errorRows;
}

const std::vector<std::string> &overlayRows(const Player &player) {
  return player.live.overlayRows;
}

PanelPlace errorPanelPlace(const Player &player) {
  const TextPanel::Area &area = player.live.errorArea;
  return {area.x, area.y, area.width, area.height, player.live.errorScale};
}

bool liveKey(Player &player, int key, int mods) {
  LiveState &live = player.live;
  if (!player.authoring())
    return false;
  if (key == GLFW_KEY_TAB) {
    live.overlay = !live.overlay;
    return true;
  }
  if (player.engine.sync().editorLinked())
    return false;
  return live.transport.key(key, mods, player.configuration.tune.BPM, player.music);
}

void stopLive(Player &player) {
  LiveState &live = player.live;
  live.watchdog.stop();
  stopWatchingShaders(player);
  live.errorPanel.release();
  live.overlayPanel.release();
  live.overlay = false;
  live.transport = DezuDozore::Transport();
}
