// Shadertoy's keyboard texture; see keyboard_texture.h.
#include "engine/keyboard_texture.h"

// Key events change a byte array, and the texture copies that whole array once it falls behind.
// Each write goes through this one setter, which leaves the change count alone when a texel
// already holds its value, so a frame without key changes costs no upload. The order within a
// frame matters: the texture has to be updated after a press and before `frameDrawn` clears row 1,
// or shaders never see that press.
void KeyboardState::set(int row, int code, bool on) {
  unsigned char &texel = bytes[std::size_t(row * KEYS + code)];
  const unsigned char value = on ? 255 : 0;
  if (texel != value) {
    texel = value;
    ++changes;
  }
}

void KeyboardState::press(int code) {
  // Row 0 doubles as the guard against key repeat: without it, each repeated event while the key
  // is held would flip the toggle again.
  if (code < 0 || code >= KEYS || bytes[std::size_t(code)] != 0)
    return;
  set(0, code, true);
  set(1, code, true);
  set(2, code, bytes[std::size_t(2 * KEYS + code)] == 0);
}

void KeyboardState::release(int code) {
  if (code >= 0 && code < KEYS)
    set(0, code, false);
}

void KeyboardState::frameDrawn() {
  for (int code = 0; code < KEYS; ++code)
    set(1, code, false);
}

void KeyboardState::clear() {
  for (int row = 0; row < ROWS; ++row)
    for (int code = 0; code < KEYS; ++code)
      set(row, code, false);
}

void KeyboardTexture::update(const KeyboardState &state) {
  // The version alone cannot decide this: an untouched state and a new texture both start at 0, so
  // the first upload would be skipped.
  if (handle != 0 && any && uploaded == state.version())
    return;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (handle == 0) {
    glGenTextures(1, &handle);
    glBindTexture(GL_TEXTURE_2D, handle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, handle);
  // Rows of 256 bytes: no row padding to worry about, but the alignment is set anyway.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, KeyboardState::KEYS, KeyboardState::ROWS, 0, GL_RED,
               GL_UNSIGNED_BYTE, state.texels().data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  uploaded = state.version();
  any = true;
}

void KeyboardTexture::release() {
  if (handle != 0)
    glDeleteTextures(1, &handle);
  handle = 0;
  any = false;
}
