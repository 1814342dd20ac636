// Mesa's surfaceless EGL context, where there is EGL (Linux); see surfaceless.h.
#include "surfaceless.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>

namespace offscreen {

namespace {

// Opens and closes an OpenGL core context through EGL that has no surface to draw to. No state is
// kept here: the two handles belong to the caller, and openSurfaceless stores each as soon as it
// exists, so that after a failure halfway closeSurfaceless can release what was made. Errors are
// turned into text straight after the failing call, because eglGetError reports only the latest
// call and resets the code.
std::string eglError(const char *call) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
  return std::string(call) + " failed (EGL error " + code + ")";
}

} // namespace

bool surfacelessAvailable() { return true; }

// Looks only at the variable, without connecting; an empty value counts as unset. If the display
// then cannot be opened, OffscreenContext::open falls back to the surfaceless context.
bool windowSystemPresent() {
  const char *display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

bool openSurfaceless(int major, int minor, void *&display, void *&context, std::string &error) {
  const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    error = "EGL has no eglGetPlatformDisplayEXT";
    return false;
  }
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) {
    error = "no surfaceless EGL display (Mesa's EGL is needed)";
    return false;
  }
  if (!eglInitialize(dpy, nullptr, nullptr)) {
    error = eglError("eglInitialize");
    return false;
  }
  // Stored only once initialised: until here a failure leaves the caller's handle as it was, from
  // here on closeSurfaceless has a display to terminate.
  display = dpy;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = eglError("eglBindAPI(OpenGL)");
    return false;
  }
  // No surface type asked for: the surfaceless platform has no window or pixmap surfaces.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // The call can succeed with no matching config, so the count is tested as well.
  if (!eglChooseConfig(dpy, configAttributes, &config, 1, &configs) || configs < 1) {
    error = eglError("eglChooseConfig");
    return false;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      major,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      minor,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext made = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttributes);
  if (made == EGL_NO_CONTEXT) {
    error = "no OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
            " core context: " + eglError("eglCreateContext");
    return false;
  }
  // Handed over before it is made current, so that a failure there still lets closeSurfaceless
  // destroy it.
  context = made;
  // No surface at all: frames go to framebuffer objects only.
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, made)) {
    error = eglError("eglMakeCurrent");
    return false;
  }
  return true;
}

void closeSurfaceless(void *&display, void *&context) {
  if (display == nullptr)
    return;
  // Unbinding comes first because EGL puts off destroying a context while it is current. Nulling
  // both handles at the end makes a repeated close do nothing.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context != nullptr)
    eglDestroyContext(display, context);
  eglTerminate(display);
  display = context = nullptr;
}

} // namespace offscreen
