// The key code table; see key_codes.h. Letters and digits share their codes with ASCII in
// both, so only the others are listed.
#include "key_codes.h"

#include <GLFW/glfw3.h>

namespace {

// Turns a GLFW key into its JavaScript key code. Letters and digits pass through, function keys
// and keypad digits are computed from their distance to the first of their run, and what remains
// is searched for in a table of pairs.
struct KeyCode {
  int key;
  int code;
};

// Keys may share a code, as both Shifts do with 16 and both Enters with 13, so a code does not
// lead back to one key.
const KeyCode table[] = {
    {GLFW_KEY_SPACE, 32},        {GLFW_KEY_APOSTROPHE, 222},  {GLFW_KEY_COMMA, 188},
    {GLFW_KEY_MINUS, 189},       {GLFW_KEY_PERIOD, 190},      {GLFW_KEY_SLASH, 191},
    {GLFW_KEY_SEMICOLON, 186},   {GLFW_KEY_EQUAL, 187},       {GLFW_KEY_LEFT_BRACKET, 219},
    {GLFW_KEY_BACKSLASH, 220},   {GLFW_KEY_RIGHT_BRACKET, 221}, {GLFW_KEY_GRAVE_ACCENT, 192},
    {GLFW_KEY_ESCAPE, 27},       {GLFW_KEY_ENTER, 13},        {GLFW_KEY_TAB, 9},
    {GLFW_KEY_BACKSPACE, 8},     {GLFW_KEY_INSERT, 45},       {GLFW_KEY_DELETE, 46},
    {GLFW_KEY_RIGHT, 39},        {GLFW_KEY_LEFT, 37},         {GLFW_KEY_DOWN, 40},
    {GLFW_KEY_UP, 38},           {GLFW_KEY_PAGE_UP, 33},      {GLFW_KEY_PAGE_DOWN, 34},
    {GLFW_KEY_HOME, 36},         {GLFW_KEY_END, 35},          {GLFW_KEY_CAPS_LOCK, 20},
    {GLFW_KEY_SCROLL_LOCK, 145}, {GLFW_KEY_NUM_LOCK, 144},    {GLFW_KEY_PAUSE, 19},
    {GLFW_KEY_KP_DECIMAL, 110},  {GLFW_KEY_KP_DIVIDE, 111},   {GLFW_KEY_KP_MULTIPLY, 106},
    {GLFW_KEY_KP_SUBTRACT, 109}, {GLFW_KEY_KP_ADD, 107},      {GLFW_KEY_KP_ENTER, 13},
    {GLFW_KEY_LEFT_SHIFT, 16},   {GLFW_KEY_RIGHT_SHIFT, 16},  {GLFW_KEY_LEFT_CONTROL, 17},
    {GLFW_KEY_RIGHT_CONTROL, 17}, {GLFW_KEY_LEFT_ALT, 18},    {GLFW_KEY_RIGHT_ALT, 18},
    {GLFW_KEY_MENU, 93},
};

} // namespace

int javascriptKeyCode(int key) {
  if ((key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || (key >= GLFW_KEY_0 && key <= GLFW_KEY_9))
    return key;
  // F5 gives 112 + 4 = 116; F13 and above fall through to the table, which lacks them, and end as
  // -1.
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
    return 112 + (key - GLFW_KEY_F1);
  // Keypad 7 gives 96 + 7 = 103, apart from the 55 of the 7 in the digit row.
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9)
    return 96 + (key - GLFW_KEY_KP_0);
  for (const KeyCode &entry : table)
    if (entry.key == key)
      return entry.code;
  // GLFW_KEY_UNKNOWN ends here too; a caller has to test for -1 before using the result as an
  // index.
  return -1;
}
