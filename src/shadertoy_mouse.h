// Shadertoy's iMouse from the player's mouse, in the picture's pixels (origin bottom left):
// xy is where the pointer is while the left button is held (and stays where it was let go),
// zw where the press began, z negative once the button is up and w positive only in the
// first frame after the press. All zero until the first press. No window here: the host
// turns its events into these calls.
#pragma once

#include <array>

class ShadertoyMouse {
public:
  void press(float x, float y);
  // The pointer moved to (x, y); counts only while the button is held.
  void move(float x, float y);
  void release();
  // A frame was drawn with value(): the press is no longer new.
  void frameDrawn();
  std::array<float, 4> value() const;

private:
  float x = 0, y = 0, clickX = 0, clickY = 0;
  bool down = false;
  bool fresh = false;
  bool pressed = false;
};
