// The off-screen context; see offscreen_context.h.
// Debian's GLEW is built for GLX: under EGL its glewInit loads every GL entry point, then fails
// on the GLX extension query with GLEW_ERROR_NO_GLX_DISPLAY. That one error is expected here;
// the entry points the engine and the read-back use are checked one by one instead.
#include "offscreen_context.h"

#include "surfaceless.h"

#include "platform/window_system.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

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

} // namespace

OffscreenContext::~OffscreenContext() { close(); }

bool OffscreenContext::open(int major, int minor, bool useDisplay, std::string &error) {
  close();
  std::string windowProblem;
  // Where there is no surfaceless context (Windows) a hidden window is the only way.
  if ((useDisplay || !offscreen::surfacelessAvailable()) && offscreen::windowSystemPresent()) {
    if (openWindow(major, minor, windowProblem) && loadEntryPoints(error))
      return true;
    close();
  }
  if (offscreen::openSurfaceless(major, minor, surfacelessDisplay, surfacelessContext, error) &&
      loadEntryPoints(error))
    return true;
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
  windowingStarted = true;
  platform::keepInputLibraries();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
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

void OffscreenContext::close() {
  if (window != nullptr) {
    glfwDestroyWindow(window);
    window = nullptr;
  }
  if (windowingStarted) {
    glfwTerminate();
    windowingStarted = false;
  }
  offscreen::closeSurfaceless(surfacelessDisplay, surfacelessContext);
}
