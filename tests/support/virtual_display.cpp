// The private X server and the window reads of virtual_display.h.
#include "virtual_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace display_test {

namespace {

// A bare cast without a null check; the callers test `display` first.
Display *dpy(void *p) { return static_cast<Display *>(p); }

// A failed GetImage (a window that went away) must not end the test process.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

// Scales one colour channel to 0 to 255 whatever its width: for the mask 0xF800 the shift is 11
// and max is 31, so a raw 16 becomes 16 * 255 / 31 = 131. An 8-bit channel comes out unchanged.
int channel(unsigned long pixel, unsigned long mask) {
  // Without a set bit the search for the lowest one below would never end.
  if (mask == 0)
    return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0)
    ++shift;
  const unsigned long max = mask >> shift;
  return int(((pixel & mask) >> shift) * 255 / max);
}

} // namespace

// Nothing is thrown when a step fails: the reason goes into `problem` and the object stays
// destructible.
VirtualDisplay::VirtualDisplay(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) {
    problem = "pipe failed";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The server's own chatter would mix with the test's output: it goes to a file, read when
  // the server does not start.
  char chatterPath[] = "/tmp/virtual-display-XXXXXX";
  const int chatter = mkstemp(chatterPath);
  server = fork();
  if (server == 0) {
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    const int out = chatter >= 0 ? chatter : open("/dev/null", O_WRONLY);
    dup2(out, 1);
    dup2(out, 2);
    // With -displayfd the server picks a free display number itself and writes it to the pipe, so
    // parallel tests do not collide. -noreset keeps it from resetting when its last client leaves.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
    // Reached only when Xvfb could not be started. _exit skips the exit handlers and buffered
    // output copied from the test process.
    _exit(127);
  }
  // The parent must give up its write end, or a server that dies would not show as end of file and
  // the loop below would sit out its timeout.
  close(ready[1]);
  // Returns what the server wrote, up to about 64 KiB, then closes and deletes the file, so each
  // path calls it once. pread takes its own offset because the child's descriptors share the file
  // position.
  const auto said = [&] {
    std::string text;
    if (chatter < 0)
      return text;
    char buffer[4096];
    ssize_t n;
    while ((n = pread(chatter, buffer, sizeof buffer, off_t(text.size()))) > 0 &&
           text.size() < 64 * 1024)
      text.append(buffer, size_t(n));
    close(chatter);
    unlink(chatterPath);
    return text;
  };
  if (server < 0) {
    close(ready[0]);
    said();
    problem = "fork failed";
    return;
  }
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  char c;
  pollfd p{ready[0], POLLIN, 0};
  // Ends at the newline, at end of file or after 20 seconds without a byte; the limit holds for
  // each wait, not for the sum.
  while (poll(&p, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ready[0]);
  if (number.empty()) {
    // The child may still be running here; the destructor ends and reaps it.
    problem = "Xvfb did not start; it said:\n" + said();
    return;
  }
  // The text is dropped; the call is for closing and deleting the file.
  said();
  displayName = ":" + number;
  // Replaces Xlib's default handler, which ends the process, for every display connection of this
  // process.
  XSetErrorHandler(ignoreXError);
  display = XOpenDisplay(displayName.c_str());
  if (display == nullptr)
    problem = "cannot open display " + displayName;
}

VirtualDisplay::~VirtualDisplay() {
  if (display != nullptr)
    XCloseDisplay(dpy(display));
  // The guard matters: kill with -1, the result of a failed fork, would signal every process it
  // may reach. Waiting afterwards leaves no zombie.
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
}

// Changes the environment of the whole test process, so only children started later see it.
void VirtualDisplay::shareWithChildren() const { setenv("DISPLAY", displayName.c_str(), 1); }

unsigned long VirtualDisplay::waitForWindow(const std::string &title,
                                            std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (unsigned long window = findWindow(title))
      return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Looks only at direct children of the root window, where top-level windows sit as long as no
// window manager puts them into frames of its own.
unsigned long VirtualDisplay::findWindow(const std::string &title) const {
  if (display == nullptr)
    return 0;
  Window root = DefaultRootWindow(dpy(display)), parent, *children = nullptr;
  unsigned count = 0;
  unsigned long found = 0;
  if (!XQueryTree(dpy(display), root, &root, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    char *name = nullptr;
    // A window may vanish between these calls; the failed call then returns 0 and the window is
    // passed over.
    if (XGetWindowAttributes(dpy(display), children[i], &attributes) &&
        attributes.map_state == IsViewable && XFetchName(dpy(display), children[i], &name) &&
        name != nullptr) {
      if (title == name)
        found = children[i];
    }
    if (name != nullptr)
      XFree(name);
  }
  if (children != nullptr)
    XFree(children);
  return found;
}

// Fetches one rectangle around all the points, so they come from a single request, and returns
// colours in the order of `at`.
std::vector<Rgb> VirtualDisplay::pixels(unsigned long window,
                                        const std::vector<std::array<int, 2>> &at) const {
  std::vector<Rgb> result;
  if (display == nullptr || at.empty())
    return result;
  int x0 = at[0][0], y0 = at[0][1], x1 = x0, y1 = y0;
  for (const auto &p : at) {
    x0 = std::min(x0, p[0]);
    x1 = std::max(x1, p[0]);
    y0 = std::min(y0, p[1]);
    y1 = std::max(y1, p[1]);
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(dpy(display), window, &attributes))
    return result;
  // OpenGL counts rows from the bottom, X from the top.
  const int top = attributes.height - 1 - y1;
  // With a height of 180 and points in rows 0 to 8, top is 171 and the image has 9 rows. A
  // rectangle reaching outside the window makes the request fail, which gives an empty result.
  XImage *image = XGetImage(dpy(display), window, x0, top, unsigned(x1 - x0 + 1),
                            unsigned(y1 - y0 + 1), AllPlanes, ZPixmap);
  if (image == nullptr)
    return result;
  for (const auto &p : at) {
    // Image row 0 is the highest point's row: with y1 = 8, a point at y = 0 is in image row 8.
    const unsigned long pixel = XGetPixel(image, p[0] - x0, y1 - p[1]);
    result.push_back({channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                      channel(pixel, image->blue_mask)});
  }
  XDestroyImage(image);
  return result;
}

std::string VirtualDisplay::describeWindow(unsigned long window) const {
  XWindowAttributes a;
  if (display == nullptr || !XGetWindowAttributes(dpy(display), window, &a))
    return "gone";
  return std::to_string(a.width) + " x " + std::to_string(a.height) + " at (" +
         std::to_string(a.x) + ", " + std::to_string(a.y) + "), " +
         (a.map_state == IsViewable ? "shown" : "not shown");
}

// Asks as a window manager would, and the program decides what to do. True means the event was
// sent, not that the window closed.
bool VirtualDisplay::requestClose(unsigned long window) const {
  if (display == nullptr)
    return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy(display), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(dpy(display), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  const Status sent = XSendEvent(dpy(display), window, False, NoEventMask, &event);
  // Xlib buffers requests; without the flush this one could wait until some later call.
  XFlush(dpy(display));
  return sent != 0;
}

} // namespace display_test
