// The off-screen context; see offscreen_context.h.
// Debian's GLEW is built for GLX: under EGL its glewInit loads every GL entry point, then fails
// on the GLX extension query with GLEW_ERROR_NO_GLX_DISPLAY. That one error is expected here;
// the entry points the engine and the read-back use are checked one by one instead.
#include "offscreen_context.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Makes an OpenGL core context current without showing anything, through a hidden GLFW window if
// the caller allows it and otherwise through surfaceless EGL. Each attempt stores what it acquires
// in the members as soon as it has it, so close can undo a half-finished attempt as well as a
// complete one. Both ways end in loadEntryPoints, which needs the context to be current already.
// GLFW's error text travels from its callback to openWindow through one static string.
std::string &windowingError() {
  static std::string text;
  return text;
}

// GLFW calls this from within the failing function, so the text is ready when that function
// returns.
void recordWindowingError(int, const char *description) {
  windowingError() = description ? description : "unknown";
}

bool loadEntryPoints(std::string &error) {
  // Makes GLEW look up functions even where the driver does not list their extension; without it
  // some pointers could stay null on a core context.
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) {
    error = std::string("GLEW: ") + reinterpret_cast<const char *>(glewGetErrorString(status));
    return false;
  }
  // Under GLEW these names stand for function pointers, so they can be tested for null here and
  // not crash at their first call.
  const struct {
    const void *entry;
    const char *name;
  } needed[] = {
      {reinterpret_cast<const void *>(glGenFramebuffers), "glGenFramebuffers"},
      {reinterpret_cast<const void *>(glGenRenderbuffers), "glGenRenderbuffers"},
      {reinterpret_cast<const void *>(glGenVertexArrays), "glGenVertexArrays"},
      {reinterpret_cast<const void *>(glCreateShader), "glCreateShader"},
      {reinterpret_cast<const void *>(glGenBuffers), "glGenBuffers"},
      {reinterpret_cast<const void *>(glMapBufferRange), "glMapBufferRange"},
      {reinterpret_cast<const void *>(glFenceSync), "glFenceSync"},
      {reinterpret_cast<const void *>(glClientWaitSync), "glClientWaitSync"},
  };
  for (const auto &entry : needed) {
    if (entry.entry == nullptr) {
      error = std::string("OpenGL entry point ") + entry.name + " is missing";
      return false;
    }
  }
  // The loader may leave an error behind on a core context; frames start with none.
  while (glGetError() != GL_NO_ERROR) {
  }
  return true;
}

// eglGetError reports on this thread's latest EGL call and then resets, so this must run before
// any other EGL call follows the failed one.
std::string eglError(const char *call) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
  return std::string(call) + " failed (EGL error " + code + ")";
}

} // namespace

OffscreenContext::~OffscreenContext() { close(); }

bool OffscreenContext::open(int major, int minor, bool useDisplay, std::string &error) {
  close();
  const char *display = std::getenv("DISPLAY");
  std::string windowProblem;
  // An empty DISPLAY counts as none.
  if (useDisplay && display != nullptr && *display != '\0') {
    if (openWindow(major, minor, windowProblem) && loadEntryPoints(error))
      return true;
    // Shuts GLFW down before EGL is tried. It also clears `window`, the one member kind() looks
    // at, so that the name given fits the context in use.
    close();
  }
  if (openSurfaceless(major, minor, error) && loadEntryPoints(error))
    return true;
  // openSurfaceless writes its reason to `error`, so the window's was kept apart and is put in
  // front here.
  if (!windowProblem.empty())
    error = windowProblem + "; " + error;
  close();
  return false;
}

bool OffscreenContext::openWindow(int major, int minor, std::string &error) {
  glfwSetErrorCallback(recordWindowingError);
  if (!glfwInit()) {
    error = "hidden window: " + windowingError();
    return false;
  }
  // Set before the window exists, so that close ends GLFW even when creating the window fails.
  windowingStarted = true;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
  // GLFW accepts a core profile only from OpenGL 3.2 on; asking for 2.1 makes the window creation
  // below fail.
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  window = glfwCreateWindow(16, 16, "shader system off-screen", nullptr, nullptr);
  if (window == nullptr) {
    error = "hidden window: " + windowingError();
    return false;
  }
  glfwMakeContextCurrent(window);
  return true;
}

bool OffscreenContext::openSurfaceless(int major, int minor, std::string &error) {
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
  // Stored once initialized, so that close terminates the display whichever later step fails.
  eglDisplay = dpy;
  // EGL starts each thread on OpenGL ES; without this call eglCreateContext would not make a
  // desktop OpenGL context.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = eglError("eglBindAPI(OpenGL)");
    return false;
  }
  // No surface type asked for: the surfaceless platform has no window or pixmap surfaces.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // The call can succeed and match nothing, so the count is tested as well.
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
  EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    error = "no OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
            " core context: " + eglError("eglCreateContext");
    return false;
  }
  // Stored before it is made current, so a failure there still leaves it for close to destroy.
  eglContext = context;
  // No surface at all: frames go to framebuffer objects only.
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    error = eglError("eglMakeCurrent");
    return false;
  }
  return true;
}

// Works from any state and may be repeated, since each member is tested and then cleared. The
// window goes before GLFW, because glfwTerminate would destroy it and leave the pointer dangling.
void OffscreenContext::close() {
  if (window != nullptr) {
    glfwDestroyWindow(window);
    window = nullptr;
  }
  if (windowingStarted) {
    glfwTerminate();
    windowingStarted = false;
  }
  if (eglDisplay != nullptr) {
    // A context that is still current would only be marked for deletion, so it is released from
    // the thread first.
    eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (eglContext != nullptr)
      eglDestroyContext(eglDisplay, eglContext);
    eglTerminate(eglDisplay);
    eglDisplay = eglContext = nullptr;
  }
}
