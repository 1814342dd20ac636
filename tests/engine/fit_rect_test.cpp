// Where the picture goes in a window of another size: whole, proportions kept, centred.
#include "engine/render_target.h"

#include <gtest/gtest.h>

namespace {

TEST(FitRect, ThePictureFillsOneSideAndIsCentredOnTheOther) {
  const struct {
    int pictureWidth, pictureHeight, areaWidth, areaHeight;
    FitRect expected;
  } cases[] = {
      {1280, 720, 1280, 720, {0, 0, 1280, 720}},    // same size
      {1280, 720, 2560, 1440, {0, 0, 2560, 1440}},  // HiDPI: twice the pixels
      {1280, 720, 1920, 1200, {0, 60, 1920, 1080}}, // taller screen: bars above and below
      {1280, 720, 1024, 768, {0, 96, 1024, 576}},
      {800, 600, 1920, 1080, {240, 0, 1440, 1080}}, // wider screen: bars left and right
      {960, 540, 961, 540, {0, 0, 960, 540}},       // one pixel more: the rest is a bar
      {640, 480, 641, 481, {0, 0, 641, 481}},       // rounded, never larger than the window
      {1, 1000, 100, 100, {49, 0, 1, 100}},         // never narrower than a pixel
      {100, 1, 30, 30, {0, 14, 30, 1}},
      {1280, 720, 0, 720, {0, 0, 0, 0}}, // a minimised window: nothing to draw
      {0, 720, 1280, 720, {0, 0, 0, 0}},
      {40000, 30000, 32767, 32767, {0, 4096, 32767, 24575}}, // no overflow on large sizes
  };
  for (const auto &c : cases) {
    const FitRect fit = fitRect(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight);
    EXPECT_EQ(fit.x, c.expected.x)
        << c.pictureWidth << "x" << c.pictureHeight << " in " << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(fit.y, c.expected.y)
        << c.pictureWidth << "x" << c.pictureHeight << " in " << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(fit.width, c.expected.width)
        << c.pictureWidth << "x" << c.pictureHeight << " in " << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(fit.height, c.expected.height)
        << c.pictureWidth << "x" << c.pictureHeight << " in " << c.areaWidth << "x" << c.areaHeight;
  }
}

} // namespace
