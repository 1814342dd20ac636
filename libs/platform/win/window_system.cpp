// The window system's hooks on Win32; see platform/window_system.h. A window's messages go
// to the thread that made it, so the watch looks from outside instead: the Escape key's
// state while the window is in front, and whether the window still exists. Win32 reports its
// errors as results, never through a handler that ends the program, and has no display to
// lose: those hooks install nothing.
#include "platform/window_system.h"

#include <windows.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace platform {

WindowWatch::~WindowWatch() { stop(); }

bool WindowWatch::start(GLFWwindow *window) {
  const HWND handle = glfwGetWin32Window(window);
  if (handle == nullptr)
    return false;
  native = reinterpret_cast<unsigned long long>(handle) & 0xffffffffu; // handles fit 32 bits
  own = handle;
  return true;
}

void WindowWatch::stop() { own = nullptr; }

WindowWatch::Events WindowWatch::wait(int timeoutMs) {
  Events events;
  const HWND window = static_cast<HWND>(own);
  if (window == nullptr)
    return events;
  // Polled at a tenth of the wait, so a short press is not missed.
  const int step = timeoutMs > 10 ? timeoutMs / 10 : 1;
  for (int waited = 0; waited < timeoutMs && !events.escape; waited += step) {
    if (!IsWindow(window)) {
      events.destroyed = true;
      return events;
    }
    if (GetForegroundWindow() == window && (GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0)
      events.escape = true;
    else
      Sleep(DWORD(step));
  }
  return events;
}

bool WindowWatch::takeCloseRequest() { return false; }

void catchWindowSystemErrors(void (*)(const std::string &)) {}

void onDisplayLost(void (*)()) {}

void keepInputLibraries() {
  // Every XInput GLFW may have taken, and DirectInput; a library it did not load is skipped.
  for (const wchar_t *name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll",
                              L"xinput1_2.dll", L"xinput1_1.dll", L"dinput8.dll"}) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module);
  }
}

} // namespace platform
