// GLFW window, OpenGL 3.3 core context and the ImGui backends. The ImGui OpenGL 3 backend
// loads its own GL entry points; the few calls made here are GL 1.1 and come from libGL.
#include "window.h"

#include "display_lost.h"

#include "platform/memory.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>


#include <algorithm>

namespace editor_app {

namespace {

std::string glfwProblem;

std::vector<KeyPress> keyPresses;
bool inputArrived = false;

void rememberGlfwError(int, const char *description) { glfwProblem = description; }

// Installed before ImGui's backend, which calls it from its own key callback.
void queueKeyPress(GLFWwindow *, int key, int, int action, int mods) {
  inputArrived = true;
  if (action == GLFW_RELEASE || key < 0)
    return;
  const int ours = ((mods & GLFW_MOD_SHIFT) ? MOD_SHIFT : 0) | ((mods & GLFW_MOD_CONTROL) ? MOD_CTRL : 0) |
                   ((mods & GLFW_MOD_ALT) ? MOD_ALT : 0);
  keyPresses.push_back({key, ours, action == GLFW_REPEAT});
}

// Every other kind of input only marks that something happened; ImGui's backend, which
// these are installed before, calls them from its own callbacks and does the rest.
void noteChar(GLFWwindow *, unsigned int) { inputArrived = true; }
void noteMouseButton(GLFWwindow *, int, int, int) { inputArrived = true; }
void noteCursor(GLFWwindow *, double, double) { inputArrived = true; }
void noteScroll(GLFWwindow *, double, double) { inputArrived = true; }
void noteWindow(GLFWwindow *) { inputArrived = true; }
void noteFocus(GLFWwindow *, int) { inputArrived = true; }

// The primary monitor's work area, empty when the window system tells none.
ScreenRect workArea() {
  ScreenRect area;
  GLFWmonitor *monitor = glfwGetPrimaryMonitor();
  if (monitor != nullptr)
    glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
  return area;
}

} // namespace

ScreenRect placeWindow(int width, int height, const ScreenRect &area, int left, int top, int right,
                       int bottom) {
  ScreenRect place{area.x + left, area.y + top, width, height};
  if (area.width <= 0 || area.height <= 0)
    return place;
  place.width = std::max(1, std::min(width, area.width - left - right));
  place.height = std::max(1, std::min(height, area.height - top - bottom));
  return place;
}

GLFWwindow *openWindow(const char *title, int width, int height, std::string &error) {
  // A software OpenGL (Mesa under Xvfb or on a machine without a GPU) allocates and frees
  // frame-sized buffers every frame; by default the C library hands them back to the system
  // and faults fresh pages in the next frame, which cost more than drawing. Up to 64 MiB of
  // freed memory stays with the process instead.
  platform::keepFreedMemory(32 << 20, 64 << 20);
  glfwSetErrorCallback(rememberGlfwError);
  if (!glfwInit()) {
    error = "cannot start the window system: " + glfwProblem;
    return nullptr;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  // The frame is known only once the window exists: first the content alone fits, then the
  // window with its frame.
  const ScreenRect area = workArea();
  const ScreenRect first = placeWindow(width, height, area, 0, 0, 0, 0);
  GLFWwindow *window = glfwCreateWindow(first.width, first.height, title, nullptr, nullptr);
  if (window == nullptr) {
    error = "cannot open a window with an OpenGL 3.3 core context: " + glfwProblem;
    glfwTerminate();
    return nullptr;
  }
  int left = 0, top = 0, right = 0, bottom = 0;
  glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
  const ScreenRect place = placeWindow(width, height, area, left, top, right, bottom);
  if (place.width != first.width || place.height != first.height) {
    glfwSetWindowSize(window, place.width, place.height);
    glfwSetWindowPos(window, place.x, place.y);
  }
  catchDisplayLoss();
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  glfwSetKeyCallback(window, queueKeyPress);
  glfwSetCharCallback(window, noteChar);
  glfwSetMouseButtonCallback(window, noteMouseButton);
  glfwSetCursorPosCallback(window, noteCursor);
  glfwSetScrollCallback(window, noteScroll);
  glfwSetWindowFocusCallback(window, noteFocus);
  glfwSetWindowRefreshCallback(window, noteWindow);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr; // the layout is fixed; nothing of the view is kept on disk
  ImGui::StyleColorsDark();
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
    error = "cannot start the user interface on this OpenGL context";
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return nullptr;
  }
  return window;
}

bool beginFrame(GLFWwindow *window, double timeoutSeconds) {
  if (!waitForEvents(window, timeoutSeconds))
    return false;
  newFrame();
  return true;
}

bool waitForEvents(GLFWwindow *window, double timeoutSeconds) {
  glfwWaitEventsTimeout(timeoutSeconds);
  return !glfwWindowShouldClose(window);
}

void setWindowTitle(GLFWwindow *window, const std::string &title) { glfwSetWindowTitle(window, title.c_str()); }

void keepWindowOpen(GLFWwindow *window) { glfwSetWindowShouldClose(window, GLFW_FALSE); }

bool takeInputArrived() {
  const bool arrived = inputArrived;
  inputArrived = false;
  return arrived;
}

void newFrame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
}

std::vector<KeyPress> takeKeyPresses() {
  std::vector<KeyPress> taken;
  taken.swap(keyPresses);
  return taken;
}

void endFrame(GLFWwindow *window) {
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  // The colour the main window's background would have blended to over the old clear colour
  // (the window draws none, see drawFrame).
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glClearColor(bg.x * bg.w + 0.08f * (1 - bg.w), bg.y * bg.w + 0.08f * (1 - bg.w), bg.z * bg.w + 0.09f * (1 - bg.w), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

void closeWindow(GLFWwindow *window) {
  if (window == nullptr)
    return;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
}

} // namespace editor_app
