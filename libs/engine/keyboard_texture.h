// Shadertoy's keyboard input: a 256 x 3 texture, one texel per JavaScript key code (x), row 0
// the keys held, row 1 those pressed since the last frame was drawn, row 2 each key's toggle
// (flipped at every press), 1.0 for yes. The state is a model of its own (no OpenGL, fed by
// the host's key events); the texture holds what the state was at the last frame.
#pragma once

#include <GL/glew.h>

#include <array>

class KeyboardState {
public:
  static constexpr int KEYS = 256;
  static constexpr int ROWS = 3;

  // A key went down (a code outside 0..255 is ignored); held down, it is pressed only once.
  void press(int code);
  void release(int code);
  // A frame was drawn with these texels: the presses are no longer new.
  void frameDrawn();
  // Every key up and nothing toggled.
  void clear();
  // The texels, row 0 first: 0 or 255.
  const std::array<unsigned char, KEYS * ROWS> &texels() const { return bytes; }
  // Counts every change, so a texture knows when it is behind.
  unsigned version() const { return changes; }

private:
  void set(int row, int code, bool on);
  std::array<unsigned char, KEYS * ROWS> bytes{};
  unsigned changes = 0;
};

// The texture of a KeyboardState (R8, nearest, clamped), made at its first update.
class KeyboardTexture {
public:
  // Uploads `state` when it changed since the last upload; leaves unit bindings as they were.
  void update(const KeyboardState &state);
  GLuint texture() const { return handle; }
  void release();

private:
  GLuint handle = 0;
  unsigned uploaded = 0;
  bool any = false;
};
