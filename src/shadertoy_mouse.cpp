// Shadertoy's iMouse; see shadertoy_mouse.h.
#include "shadertoy_mouse.h"

void ShadertoyMouse::press(float px, float py) {
  x = clickX = px;
  y = clickY = py;
  down = fresh = pressed = true;
}

void ShadertoyMouse::move(float px, float py) {
  if (!down)
    return;
  x = px;
  y = py;
}

void ShadertoyMouse::release() { down = false; }

void ShadertoyMouse::frameDrawn() { fresh = false; }

std::array<float, 4> ShadertoyMouse::value() const {
  if (!pressed)
    return {0, 0, 0, 0};
  // A press at (30, 40) gives {30, 40, 30, 40}, after frameDrawn() {30, 40, 30, -40}, and after
  // release() {30, 40, -30, -40}. A release before the frame is drawn leaves w positive.
  return {x, y, down ? clickX : -clickX, fresh ? clickY : -clickY};
}
