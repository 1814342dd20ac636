// A private X server (Xvfb) for one test, so that the player's window is never covered by
// another test's window, and fast pixel reads of a window by its title (Xlib GetImage).
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace display_test {

using Rgb = std::array<int, 3>;

class VirtualDisplay {
public:
  // Starts Xvfb with one screen of the given size, 24-bit colour; see ok().
  VirtualDisplay(int width, int height);
  ~VirtualDisplay(); // closes the connection and stops the server
  VirtualDisplay(const VirtualDisplay &) = delete;
  VirtualDisplay &operator=(const VirtualDisplay &) = delete;

  bool ok() const { return display != nullptr; }
  const std::string &error() const { return problem; }
  // ":N", for DISPLAY.
  const std::string &name() const { return displayName; }

  // Makes this server the one that child processes (the player, xdotool) open: sets DISPLAY.
  void shareWithChildren() const;

  // The mapped top-level window with this exact title, or 0.
  unsigned long findWindow(const std::string &title) const;
  // Looks for that window until it is there or `timeout` has passed (then 0).
  unsigned long waitForWindow(const std::string &title, std::chrono::milliseconds timeout) const;
  // The colours of the pixels (x, y) of `window`, y counted from the bottom as OpenGL's
  // window coordinates are, read in one
  // request so that they come from one frame. Empty when the window cannot be read.
  std::vector<Rgb> pixels(unsigned long window, const std::vector<std::array<int, 2>> &at) const;

  // The server's process id, to take its stacks for a failure's message.
  int serverProcess() const { return server; }

  // The window's place and size and whether it is shown, for a failure's message.
  std::string describeWindow(unsigned long window) const;

  // Asks the window to close as a window manager's close button does: the WM_PROTOCOLS
  // message with WM_DELETE_WINDOW, sent to the window's owner. False when it cannot be sent.
  bool requestClose(unsigned long window) const;

private:
  int server = -1; // process id
  void *display = nullptr;
  std::string displayName;
  std::string problem;
};

} // namespace display_test
