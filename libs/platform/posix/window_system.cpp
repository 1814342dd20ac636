// The window system's hooks on X11; see platform/window_system.h. Key presses and the
// window's destruction reach the watch's own connection (X delivers them to every client that
// selected them). The close that a window manager sends (WM_DELETE_WINDOW) goes only to the
// window's owner, so takeCloseRequest takes that one message, and no other, from the owner's
// connection: GLFW made Xlib thread-safe, and a stuck driver is not inside Xlib. Kept apart
// from every other file, as Xlib's header defines names (None, Bool, Status) that collide.
#include "platform/window_system.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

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

// The handlers' receivers: Xlib's handlers take no data of ours.
void (*errorReport)(const std::string &) = nullptr;
void (*displayLost)() = nullptr;

int onError(Display *display, XErrorEvent *event) {
  if (errorReport) {
    char text[256] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    errorReport(std::string(text) + " (request " +
                std::to_string(static_cast<int>(event->request_code)) + ")");
  }
  return 0;
}

// Must not return into Xlib, which would end the process without a word.
int onDisplayLoss(Display *) {
  if (displayLost)
    displayLost();
  _exit(1);
}

} // namespace

WindowWatch::~WindowWatch() { stop(); }

bool WindowWatch::start(GLFWwindow *window) {
  stop();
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
  native = target;
  protocols = XInternAtom(playerDisplay, "WM_PROTOCOLS", False);
  deleteWindow = XInternAtom(playerDisplay, "WM_DELETE_WINDOW", False);
  return true;
}

void WindowWatch::stop() {
  if (own != nullptr)
    XCloseDisplay(static_cast<Display *>(own));
  own = player = nullptr;
}

WindowWatch::Events WindowWatch::wait(int timeoutMs) {
  Events events;
  Display *display = static_cast<Display *>(own);
  if (display == nullptr)
    return events;
  pollfd watch{ConnectionNumber(display), POLLIN, 0};
  poll(&watch, 1, timeoutMs);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape)
      events.escape = true;
    else if (event.type == DestroyNotify && event.xdestroywindow.window == Window(native))
      events.destroyed = true;
  }
  return events;
}

bool WindowWatch::takeCloseRequest() {
  if (player == nullptr)
    return false;
  CloseMessage close{Window(native), Atom(protocols), Atom(deleteWindow)};
  XEvent message;
  return XCheckIfEvent(static_cast<Display *>(player), &message, isCloseMessage,
                       reinterpret_cast<XPointer>(&close));
}

void catchWindowSystemErrors(void (*report)(const std::string &text)) {
  errorReport = report;
  XSetErrorHandler(onError);
}

void onDisplayLost(void (*lost)()) {
  displayLost = lost;
  XSetIOErrorHandler(onDisplayLoss);
  // A write to a display that has gone would otherwise end the process with SIGPIPE before
  // Xlib sees the failed write and calls the handler: the loss would go unnoticed.
  std::signal(SIGPIPE, SIG_IGN);
}

// GLFW reads Linux's game controllers from their device files: no library to keep.
void keepInputLibraries() {}

} // namespace platform
