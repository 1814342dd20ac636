// The frame watchdog; see frame_watchdog.h. Key presses and the window's destruction reach
// the watchdog's own connection (X delivers them to every client that selected them). The
// close that a window manager sends (WM_DELETE_WINDOW) goes only to the window's owner, so
// while a frame is stuck the watchdog also takes that one message, and no other, from the
// player's connection: GLFW made Xlib thread-safe, and the stuck driver is not inside Xlib.
#include "frame_watchdog.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

namespace {

using Clock = FrameWatchdog::Clock;

// How often the thread looks, at most, when nothing arrives.
constexpr int TICK_MS = 50;

int64_t ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

struct CloseMessage {
  Window window;
  Atom protocols, deleteWindow;
};

Bool isCloseMessage(Display *, XEvent *event, XPointer data) {
  const CloseMessage &close = *reinterpret_cast<const CloseMessage *>(data);
  return event->type == ClientMessage && event->xclient.window == close.window &&
         event->xclient.message_type == close.protocols && event->xclient.format == 32 &&
         Atom(event->xclient.data.l[0]) == close.deleteWindow;
}

} // namespace

void FrameWatchdog::endPlayer(double stuckSeconds, const char *asked) const {
  char text[160];
  std::snprintf(text, sizeof text,
                "a frame has not finished for %.1f s (an endless loop in the shader?); %s, so "
                "the player ends",
                stuckSeconds, asked);
  messages.error(text);
  // The author asked to quit, and the player quits: the status of any other Escape.
  _exit(0);
}

FrameWatchdog::~FrameWatchdog() { stop(); }

bool FrameWatchdog::start(GLFWwindow *window, const Reporter &reporter) {
  stop();
  messages = reporter;
  Display *playerDisplay = glfwGetX11Display();
  const Window target = glfwGetX11Window(window);
  if (playerDisplay == nullptr || target == 0)
    return false;
  Display *display = XOpenDisplay(DisplayString(playerDisplay));
  if (display == nullptr)
    return false;
  XSelectInput(display, target, KeyPressMask | StructureNotifyMask);
  XFlush(display);
  own = display;
  player = playerDisplay;
  xWindow = target;
  protocols = XInternAtom(playerDisplay, "WM_PROTOCOLS", False);
  deleteWindow = XInternAtom(playerDisplay, "WM_DELETE_WINDOW", False);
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
  if (own != nullptr) {
    XCloseDisplay(static_cast<Display *>(own));
    own = nullptr;
  }
  player = nullptr;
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
  Display *display = static_cast<Display *>(own);
  CloseMessage close{Window(xWindow), Atom(protocols), Atom(deleteWindow)};
  // When the author last asked to quit, and whether the window went away.
  int64_t escapeAt = 0;
  bool destroyed = false;
  int64_t toldAbout = 0; // the beat of the stuck frame the console was told about
  pollfd watch{ConnectionNumber(display), POLLIN, 0};
  while (!stopping) {
    poll(&watch, 1, TICK_MS);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape)
        escapeAt = ticks(Clock::now());
      else if (event.type == DestroyNotify && event.xdestroywindow.window == close.window)
        destroyed = true;
    }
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
    XEvent message;
    if (XCheckIfEvent(static_cast<Display *>(player), &message, isCloseMessage,
                      reinterpret_cast<XPointer>(&close)))
      endPlayer(seconds, "the window was closed");
  }
}
