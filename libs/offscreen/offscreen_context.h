// An OpenGL core-profile context with nothing on screen: a hidden window when an X display can
// be opened (on Windows always), otherwise Mesa's surfaceless EGL platform, which needs no X
// server at all (surfaceless.h). Either
// way the GL entry points are loaded through GLEW and checked before the context is trusted.
// Shared by the exporter and the player's frame trial.
#pragma once

#include <string>

struct GLFWwindow;

class OffscreenContext {
public:
  OffscreenContext() = default;
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext &) = delete;
  OffscreenContext &operator=(const OffscreenContext &) = delete;

  // Makes a context of version `major`.`minor` current on this thread. With `useDisplay` and
  // a DISPLAY to open, a hidden window's; else (or when that fails) a surfaceless EGL one.
  // False with the reason in `error`.
  bool open(int major, int minor, bool useDisplay, std::string &error);

  // "hidden window" or "EGL surfaceless", for the diagnostics.
  const char *kind() const { return window != nullptr ? "hidden window" : "EGL surfaceless"; }

private:
  bool openWindow(int major, int minor, std::string &error);
  void close();

  GLFWwindow *window = nullptr;
  bool windowingStarted = false;
  void *surfacelessDisplay = nullptr; // surfaceless.h's
  void *surfacelessContext = nullptr;
};
