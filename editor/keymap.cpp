// The key map table. Keys are GLFW key codes, so the table does not depend on the layout's
// characters; "+" is the keypad plus or the "=" key that carries it on most layouts.
#include "keymap.h"

#include <GLFW/glfw3.h>

#include <iterator>

namespace editor_app {

namespace {

// Holds the key bindings as constant rows and answers two questions about them: the whole list,
// for display, and the single row that fits one key press. Both functions hand out pointers into
// the same array, so the text a user reads and the row a press finds come from one place. A press
// goes in as a key code plus modifier bits and comes out as a row, whose action and amount tell
// the caller what to do. Nothing here runs an action or changes state, so calls can come in any
// order.
const Binding TABLE[] = {
    {Action::CursorUp, GLFW_KEY_UP, MOD_NONE, 0, "Up", "previous row"},
    {Action::CursorDown, GLFW_KEY_DOWN, MOD_NONE, 0, "Down", "next row"},
    {Action::TrackLeft, GLFW_KEY_LEFT, MOD_NONE, 0, "Left", "previous track"},
    {Action::TrackRight, GLFW_KEY_RIGHT, MOD_NONE, 0, "Right", "next track"},
    {Action::PageUp, GLFW_KEY_PAGE_UP, MOD_NONE, 0, "Page Up", "one bar up"},
    {Action::PageDown, GLFW_KEY_PAGE_DOWN, MOD_NONE, 0, "Page Down", "one bar down"},
    {Action::FirstRow, GLFW_KEY_HOME, MOD_NONE, 0, "Home", "row 0"},
    {Action::LastRow, GLFW_KEY_END, MOD_NONE, 0, "End", "the last key's row of any track"},
    {Action::NextTrack, GLFW_KEY_TAB, MOD_NONE, 0, "Tab", "next track"},
    {Action::PreviousTrack, GLFW_KEY_TAB, MOD_SHIFT, 0, "Shift+Tab", "previous track"},
    {Action::SelectUp, GLFW_KEY_UP, MOD_SHIFT, 0, "Shift+Up", "grow the selection up"},
    {Action::SelectDown, GLFW_KEY_DOWN, MOD_SHIFT, 0, "Shift+Down", "grow the selection down"},
    {Action::SelectLeft, GLFW_KEY_LEFT, MOD_SHIFT, 0, "Shift+Left", "grow the selection left"},
    {Action::SelectRight, GLFW_KEY_RIGHT, MOD_SHIFT, 0, "Shift+Right", "grow the selection right"},
    {Action::SelectPageUp, GLFW_KEY_PAGE_UP, MOD_SHIFT, 0, "Shift+Page Up", "grow the selection a bar up"},
    {Action::SelectPageDown, GLFW_KEY_PAGE_DOWN, MOD_SHIFT, 0, "Shift+Page Down", "grow the selection a bar down"},
    {Action::SetKey, GLFW_KEY_ENTER, MOD_NONE, 0, "Enter", "set the typed number as a key at the cursor, then move down by the edit step"},
    {Action::SetKey, GLFW_KEY_KP_ENTER, MOD_NONE, 0, "Enter", "set the typed number as a key at the cursor, then move down by the edit step"},
    {Action::CancelEntry, GLFW_KEY_ESCAPE, MOD_NONE, 0, "Escape", "drop the typed number and the selection"},
    {Action::DeleteKeys, GLFW_KEY_DELETE, MOD_NONE, 0, "Delete", "delete the selected keys (or the key at the cursor)"},
    {Action::CycleInterpolation, GLFW_KEY_I, MOD_NONE, 0, "I", "next interpolation: step, linear, smooth, ramp"},
    {Action::SetStep, GLFW_KEY_1, MOD_CTRL, 0, "Ctrl+1", "interpolation step for the selected keys"},
    {Action::SetLinear, GLFW_KEY_2, MOD_CTRL, 0, "Ctrl+2", "interpolation linear"},
    {Action::SetSmooth, GLFW_KEY_3, MOD_CTRL, 0, "Ctrl+3", "interpolation smooth"},
    {Action::SetRamp, GLFW_KEY_4, MOD_CTRL, 0, "Ctrl+4", "interpolation ramp"},
    {Action::Copy, GLFW_KEY_C, MOD_CTRL, 0, "Ctrl+C", "copy the selection as text"},
    {Action::Cut, GLFW_KEY_X, MOD_CTRL, 0, "Ctrl+X", "cut the selection"},
    {Action::Paste, GLFW_KEY_V, MOD_CTRL, 0, "Ctrl+V", "paste at the cursor"},
    {Action::Undo, GLFW_KEY_Z, MOD_CTRL, 0, "Ctrl+Z", "undo"},
    {Action::Redo, GLFW_KEY_Y, MOD_CTRL, 0, "Ctrl+Y", "redo"},
    {Action::Redo, GLFW_KEY_Z, MOD_CTRL | MOD_SHIFT, 0, "Ctrl+Shift+Z", "redo"},
    {Action::Interpolate, GLFW_KEY_I, MOD_CTRL, 0, "Ctrl+I", "fill the selection's rows between its first and last key"},
    {Action::InsertRow, GLFW_KEY_INSERT, MOD_NONE, 0, "Insert", "shift the track down by one row from the cursor"},
    {Action::RemoveRow, GLFW_KEY_BACKSPACE, MOD_NONE, 0, "Backspace", "shift the track up by one row onto the cursor"},
    {Action::Nudge, GLFW_KEY_KP_ADD, MOD_ALT | MOD_SHIFT, 0.01, "Alt+Shift++", "add 0.01 to the selected keys"},
    {Action::Nudge, GLFW_KEY_EQUAL, MOD_ALT | MOD_SHIFT, 0.01, "Alt+Shift++", "add 0.01 to the selected keys"},
    {Action::Nudge, GLFW_KEY_KP_SUBTRACT, MOD_ALT | MOD_SHIFT, -0.01, "Alt+Shift+-", "subtract 0.01"},
    {Action::Nudge, GLFW_KEY_MINUS, MOD_ALT | MOD_SHIFT, -0.01, "Alt+Shift+-", "subtract 0.01"},
    {Action::Nudge, GLFW_KEY_KP_ADD, MOD_ALT, 0.1, "Alt++", "add 0.1 to the selected keys"},
    {Action::Nudge, GLFW_KEY_EQUAL, MOD_ALT, 0.1, "Alt++", "add 0.1 to the selected keys"},
    {Action::Nudge, GLFW_KEY_KP_SUBTRACT, MOD_ALT, -0.1, "Alt+-", "subtract 0.1"},
    {Action::Nudge, GLFW_KEY_MINUS, MOD_ALT, -0.1, "Alt+-", "subtract 0.1"},
    {Action::Nudge, GLFW_KEY_KP_ADD, MOD_SHIFT, 1, "Shift++", "add 1"},
    {Action::Nudge, GLFW_KEY_EQUAL, MOD_SHIFT, 1, "Shift++", "add 1"},
    {Action::Nudge, GLFW_KEY_KP_SUBTRACT, MOD_SHIFT, -1, "Shift+-", "subtract 1"},
    {Action::Nudge, GLFW_KEY_MINUS, MOD_SHIFT, -1, "Shift+-", "subtract 1"},
    {Action::Nudge, GLFW_KEY_KP_ADD, MOD_CTRL, 10, "Ctrl++", "add 10"},
    {Action::Nudge, GLFW_KEY_EQUAL, MOD_CTRL, 10, "Ctrl++", "add 10"},
    {Action::Nudge, GLFW_KEY_KP_SUBTRACT, MOD_CTRL, -10, "Ctrl+-", "subtract 10"},
    {Action::Nudge, GLFW_KEY_MINUS, MOD_CTRL, -10, "Ctrl+-", "subtract 10"},
    {Action::Nudge, GLFW_KEY_KP_ADD, MOD_CTRL | MOD_SHIFT, 100, "Ctrl+Shift++", "add 100"},
    {Action::Nudge, GLFW_KEY_EQUAL, MOD_CTRL | MOD_SHIFT, 100, "Ctrl+Shift++", "add 100"},
    {Action::Nudge, GLFW_KEY_KP_SUBTRACT, MOD_CTRL | MOD_SHIFT, -100, "Ctrl+Shift+-", "subtract 100"},
    {Action::Nudge, GLFW_KEY_MINUS, MOD_CTRL | MOD_SHIFT, -100, "Ctrl+Shift+-", "subtract 100"},
    {Action::Scale, GLFW_KEY_KP_MULTIPLY, MOD_NONE, 0, "*", "multiply the selected keys by the typed number"},
    {Action::Scale, GLFW_KEY_8, MOD_SHIFT, 0, "*", "multiply the selected keys by the typed number"},
    {Action::StepDown, GLFW_KEY_LEFT_BRACKET, MOD_CTRL, 0, "Ctrl+[", "edit step down (the rows Enter moves on, 0 to 16)"},
    {Action::StepUp, GLFW_KEY_RIGHT_BRACKET, MOD_CTRL, 0, "Ctrl+]", "edit step up"},
    {Action::Mute, GLFW_KEY_M, MOD_NONE, 0, "M", "mute the selected tracks (players see them without keys); again: unmute"},
    {Action::AddTrack, GLFW_KEY_T, MOD_CTRL, 0, "Ctrl+T", "add a track by name"},
    {Action::RenameTrack, GLFW_KEY_F2, MOD_NONE, 0, "F2", "rename the cursor's track"},
    {Action::DeleteTrack, GLFW_KEY_DELETE, MOD_CTRL, 0, "Ctrl+Delete", "delete the cursor's track (not one a player asks for)"},
    {Action::ToggleBookmark, GLFW_KEY_B, MOD_CTRL, 0, "Ctrl+B", "toggle a bookmark at the cursor's row"},
    {Action::PreviousBookmark, GLFW_KEY_UP, MOD_CTRL, 0, "Ctrl+Up", "previous bookmark"},
    {Action::NextBookmark, GLFW_KEY_DOWN, MOD_CTRL, 0, "Ctrl+Down", "next bookmark"},
    {Action::GoToRow, GLFW_KEY_G, MOD_CTRL, 0, "Ctrl+G", "go to a row"},
    {Action::PlayPause, GLFW_KEY_SPACE, MOD_NONE, 0, "Space", "play or pause every connected player"},
    {Action::ToggleFollow, GLFW_KEY_F, MOD_CTRL, 0, "Ctrl+F", "follow the players' row while playing (on/off)"},
    {Action::Loop, GLFW_KEY_L, MOD_CTRL, 0, "Ctrl+L", "loop the selected rows while playing; again: no loop"},
    {Action::Save, GLFW_KEY_S, MOD_CTRL, 0, "Ctrl+S", "save the project and tell every player to save its track files"},
    {Action::ExportTracks, GLFW_KEY_E, MOD_CTRL, 0, "Ctrl+E", "write the sync_*.track files here, with no player"},
    {Action::TakeTempo, GLFW_KEY_K, MOD_CTRL, 0, "Ctrl+K", "take the demo configuration's BPM and rows per beat when they differ from the project's"},
    {Action::Help, GLFW_KEY_F1, MOD_NONE, 0, "F1", "show or hide this table"},
};

} // namespace

// The caller gets a borrowed pointer to the first row and must not free it; the array lives as
// long as the program. Valid indexes run from 0 to count - 1, as no sentinel row marks the end.
const Binding *keymap(size_t &count) {
  // The length has to travel separately because the returned pointer no longer carries the array's
  // size. It counts rows, not distinct actions, and follows the table when rows are added or
  // removed.
  count = std::size(TABLE);
  return TABLE;
}

// The modifiers are compared as a whole value, not tested bit by bit, so an extra bit prevents a
// match. Ctrl+Shift+Z arrives as 2 | 1 = 3: the Undo row for Z holds 2 and is passed over, and the
// Redo row for Z holds 3 and is returned.
const Binding *findBinding(int key, int mods) {
  // Iterating by reference matters: the address returned is that of the row in the table, whereas
  // a copy would be gone once the function returned.
  for (const Binding &b : TABLE)
    if (b.key == key && b.mods == mods)
      return &b;
  // Null is an ordinary result that callers must check before reading the action: the 1 key is
  // bound with Ctrl only, so pressing it alone ends here.
  return nullptr;
}

} // namespace editor_app
