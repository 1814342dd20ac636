// The window system's hooks below GLFW: watching the player's window from a thread of its own
// while the thread that owns the window may be stuck in the driver (the frame watchdog's
// Escape and close), and keeping the window system's errors from ending the program. X11 in
// posix/window_system.cpp, Win32 in win/window_system.cpp; a target of its own
// (shader_system::platform_window), as only the programs with a window need it.
#pragma once

#include <string>

struct GLFWwindow;

namespace platform {

class WindowWatch {
public:
  WindowWatch() = default;
  ~WindowWatch(); // stops
  WindowWatch(const WindowWatch &) = delete;
  WindowWatch &operator=(const WindowWatch &) = delete;

  // Starts watching `window` on a connection of its own to the window system; false when
  // none can be had. Call on the window's thread; everything else on the watching thread.
  bool start(GLFWwindow *window);
  void stop();

  struct Events {
    bool escape = false;    // the Escape key was pressed in the window
    bool destroyed = false; // the window is gone
  };
  // Waits at most `timeoutMs` for the window's events; those that came.
  Events wait(int timeoutMs);
  // Takes the window system's request to close the window (a window manager's close) from
  // the queue of the window's own thread, and nothing else from it; true when there was one.
  // Where a stuck thread's requests cannot be taken from another (Windows, which offers to
  // end a program that does not answer by itself), always false.
  bool takeCloseRequest();

private:
  void *own = nullptr;    // our connection
  void *player = nullptr; // the window's thread's connection
  unsigned long native = 0;
  unsigned long protocols = 0, deleteWindow = 0;
};

// From now on an error the window system reports never ends the program: `report`, when not
// null, gets its text ("BadWindow (invalid Window parameter) (request 20)"); else nothing is
// said. Call after the window is made: the windowing library resets the handler while it
// makes a window or a context.
void catchWindowSystemErrors(void (*report)(const std::string &text));

// When the connection to the display is lost (the display server ended, a remote display's
// network broke), `lost` runs on the thread that found out, then the process ends with status
// 1: nothing of the window can be shut down without the display. From then on a write to a
// closed connection fails instead of raising SIGPIPE, so the loss is seen. Where a display
// cannot be lost so (Windows), nothing is installed.
void onDisplayLost(void (*lost)());

// Keeps the game-controller libraries the windowing library loaded as it started loaded until
// the process ends, whatever it frees at its end. Call right after glfwInit. On Windows GLFW
// loads XInput and DirectInput and unloads them in glfwTerminate, while XInput's own device
// thread may still be running: Wine's lets the library go before that thread has left its
// code, which then faults on executing unmapped memory (and a debugger holds the exiting
// process). Kept, the code stays mapped; ExitProcess ends every thread before any library is
// detached. Nothing of the kind elsewhere.
void keepInputLibraries();

} // namespace platform
