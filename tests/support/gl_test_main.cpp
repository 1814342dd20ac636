// Entry point of the GL tests: they need an X display with an OpenGL implementation.
// Without one the whole binary reports "skipped" to CTest (exit 77) instead of failing.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  const char *display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0' || !glfwInit()) {
    std::printf("no display: GL tests skipped\n");
    return 77;
  }
  glfwTerminate();
  return RUN_ALL_TESTS();
}
