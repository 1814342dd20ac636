// The frame watchdog; see frame_watchdog.h. Key presses and the window's destruction come
// through the watchdog's own connection; while a frame is stuck the watchdog also takes the
// window's close request, and nothing else, from the player's queue (platform/window_system.h).
#include "frame_watchdog.h"

#include "platform/process.h"

#include <algorithm>
#include <cstdio>

namespace {

using Clock = FrameWatchdog::Clock;

// How often the thread looks, at most, when nothing arrives.
constexpr int TICK_MS = 50;

int64_t ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

} // namespace

void FrameWatchdog::endPlayer(double stuckSeconds, const char *asked) const {
  char text[160];
  std::snprintf(text, sizeof text,
                "a frame has not finished for %.1f s (an endless loop in the shader?); %s, so "
                "the player ends",
                stuckSeconds, asked);
  messages.error(text);
  // The author asked to quit, and the player quits: the status of any other Escape.
  platform::exitNow(0);
}

FrameWatchdog::~FrameWatchdog() { stop(); }

bool FrameWatchdog::start(GLFWwindow *watched, const Reporter &reporter) {
  stop();
  messages = reporter;
  if (!window.start(watched))
    return false;
  stopping = false;
  recentCount = 0;
  longestRecent = 0;
  lastBeat = ticks(Clock::now());
  thread = std::thread([this] { run(); });
  return true;
}

void FrameWatchdog::stop() {
  if (thread.joinable()) {
    stopping = true;
    thread.join();
  }
  window.stop();
}

void FrameWatchdog::beat() {
  const int64_t now = ticks(Clock::now());
  recent[recentCount++ % RECENT] = now - lastBeat.exchange(now);
  int64_t longest = 0;
  for (int i = 0; i < RECENT && i < recentCount; ++i)
    longest = std::max(longest, recent[i]);
  longestRecent = longest;
}

std::chrono::seconds FrameWatchdog::noticeAfter(Clock::duration longest) {
  if (longest <= Clock::duration::zero())
    return NOTICE_AT_MOST;
  const auto scaled = std::chrono::ceil<std::chrono::seconds>(20 * longest);
  return std::clamp<std::chrono::seconds>(scaled, NOTICE, NOTICE_AT_MOST);
}

void FrameWatchdog::run() {
  // When the author last asked to quit, and whether the window went away.
  int64_t escapeAt = 0;
  bool destroyed = false;
  int64_t toldAbout = 0; // the beat of the stuck frame the console was told about
  while (!stopping) {
    const platform::WindowWatch::Events events = window.wait(TICK_MS);
    if (events.escape)
      escapeAt = ticks(Clock::now());
    if (events.destroyed)
      destroyed = true;
    const Clock::time_point now = Clock::now();
    const int64_t beatAt = lastBeat;
    const Clock::duration stuck = now - Clock::time_point(Clock::duration(beatAt));
    const double seconds = std::chrono::duration<double>(stuck).count();
    const std::chrono::seconds notice = noticeAfter(Clock::duration(longestRecent.load()));
    if (stuck > notice && toldAbout != beatAt) {
      toldAbout = beatAt;
      char text[160];
      std::snprintf(text, sizeof text,
                    "a frame has not finished for %.0f s (an endless loop in the shader?); "
                    "Escape or closing the window ends the player",
                    double(notice.count()));
      messages.error(text);
    }
    // A press the frame loop has not taken within the grace: it came after the last frame's
    // events, and no frame has ended since. A merely slow frame takes it in time itself.
    if (escapeAt > beatAt && now - Clock::time_point(Clock::duration(escapeAt)) > GRACE)
      endPlayer(seconds, "Escape was pressed");
    if (stuck <= GRACE)
      continue;
    if (destroyed)
      endPlayer(seconds, "the window was destroyed");
    if (window.takeCloseRequest())
      endPlayer(seconds, "the window was closed");
  }
}
