// Shadertoy's iMouse from press, drag and release, as the player feeds it frame by frame.
#include "shadertoy_mouse.h"

#include <gtest/gtest.h>

namespace {

using Value = std::array<float, 4>;

TEST(ShadertoyMouse, PressDragAndReleaseAsShadertoyGivesThem) {
  ShadertoyMouse mouse;
  EXPECT_EQ(mouse.value(), (Value{0, 0, 0, 0}));
  mouse.move(5, 5); // no button: nothing
  EXPECT_EQ(mouse.value(), (Value{0, 0, 0, 0}));
  mouse.press(10, 20);
  EXPECT_EQ(mouse.value(), (Value{10, 20, 10, 20})) << "the press's own frame: w positive";
  mouse.frameDrawn();
  EXPECT_EQ(mouse.value(), (Value{10, 20, 10, -20})) << "held: w negative after the first frame";
  mouse.move(30, 40);
  mouse.frameDrawn();
  EXPECT_EQ(mouse.value(), (Value{30, 40, 10, -20})) << "xy follow the drag";
  mouse.release();
  mouse.move(50, 60);
  EXPECT_EQ(mouse.value(), (Value{30, 40, -10, -20})) << "released: xy stay, z negative";
  mouse.press(1, 2);
  EXPECT_EQ(mouse.value(), (Value{1, 2, 1, 2})) << "a new press starts over";
}

} // namespace
