// Shadertoy's keyboard as a model, without a window: held, pressed since the last frame and
// toggled, per JavaScript key code, through a sequence of key events and frames.
#include "engine/keyboard_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The three rows of `code` as "held pressed toggled", 1 or 0 each.
std::string rows(const KeyboardState &keys, int code) {
  std::string out;
  for (int row = 0; row < KeyboardState::ROWS; ++row)
    out += keys.texels()[std::size_t(row * KeyboardState::KEYS + code)] == 255 ? '1' : '0';
  return out;
}

TEST(KeyboardState, KeysAreHeldPressedOnceAndToggledAtEachPress) {
  KeyboardState keys;
  const struct {
    const char *event; // press, release, frame
    int code;
    const char *after; // rows of key 65 afterwards
  } steps[] = {
      {"press", 65, "111"},  {"frame", 0, "101"},   {"press", 65, "101"},
      {"release", 65, "001"}, {"press", 65, "110"}, {"release", 65, "010"},
      {"frame", 0, "000"},   {"press", 66, "000"},  {"release", 70, "000"},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(std::string(s.event) + " " + std::to_string(s.code));
    const std::string event = s.event;
    if (event == "press")
      keys.press(s.code);
    else if (event == "release")
      keys.release(s.code);
    else
      keys.frameDrawn();
    EXPECT_EQ(rows(keys, 65), s.after);
  }
  EXPECT_EQ(rows(keys, 66), "111") << "pressed since the last frame";
}

TEST(KeyboardState, CodesOutsideTheTextureAreIgnoredAndChangesAreCounted) {
  KeyboardState keys;
  const unsigned before = keys.version();
  for (int code : {-1, 256, 1000})
    keys.press(code);
  EXPECT_EQ(keys.version(), before);
  for (unsigned char texel : keys.texels())
    ASSERT_EQ(texel, 0);
  keys.press(255);
  EXPECT_NE(keys.version(), before);
  EXPECT_EQ(rows(keys, 255), "111");
  const unsigned pressed = keys.version();
  keys.press(255); // held: nothing new
  EXPECT_EQ(keys.version(), pressed);
  keys.clear();
  EXPECT_EQ(rows(keys, 255), "000");
}

} // namespace
