// The player host as one object: the configuration (read once; the engine reads this one, and
// only a reload the engine takes replaces it), the soundtrack that is its clock, the render
// engine it hosts, its window, the mouse and the live-authoring state. `main` makes one; the
// window's callbacks reach it through the window's user pointer. Nothing of it is program-wide.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "demo/music.h"
#include "engine/configuration.h"
#include "engine/engine.h"
#include "engine/reporter.h"
#include "live_state.h"
#include "reload_state.h"
#include "shadertoy_mouse.h"

#include <memory>
#include <string>

struct Player {
  Player() = default;
  Player(const Player &) = delete;
  Player &operator=(const Player &) = delete;

  // The configuration file named on the command line, and what was read from it: the one
  // copy of the running demo's, which the engine reads too (declared before it, so it
  // outlives it).
  std::string configurationFile = "configuration.json";
  DezuDozore::Configuration configuration;
  DezuDozore::Music music;
  Engine engine;

  // Null until start-up makes the window, and again after cleanUp.
  GLFWwindow *window = nullptr;
  // What the last F press asked for (maximised or restored), not the window's real state.
  bool fullscreen = false;
  ShadertoyMouse mouse;
  // The music's seeks seen by the frames so far.
  unsigned seeksSeen = 0;
  // Frames through the picture that still draw into the window first, after frames that went
  // straight into it (frame.cpp).
  int straightRepairs = 0;

  // Authoring mode's additions around the frame loop and its reloads on save.
  LiveState live;
  ReloadState reload;

  bool authoring() const { return !configuration.demo.release; }
  // Console lines as the mode says: none in release mode.
  Reporter reporter() const {
    return Reporter(authoring() ? Reporter::Style::Authoring : Reporter::Style::Release);
  }
  void info(const std::string &text) const { reporter().info(text); }
  void error(const std::string &text) const { reporter().error(text); }

  // The engine's errors while it opens (images, passes, track files) are collected here too,
  // for the panel (live_reload.h); `engineReporter` is the one the engine is given.
  std::shared_ptr<ErrorCollector> engineErrors = std::make_shared<ErrorCollector>();
  Reporter engineReporter() const {
    return Reporter(authoring() ? Reporter::Style::Authoring : Reporter::Style::Release,
                    engineErrors);
  }
};

// True when the next frame goes straight into the window (frame.cpp): its framebuffer has the
// picture's size, or there is no picture.
bool drawsStraight(const Player &player);

// Lets `window`'s callbacks reach `player`.
void attachWindow(Player &player, GLFWwindow *window);
// The player whose window this is (attachWindow); null for a window it was never given.
Player *playerOf(GLFWwindow *window);
