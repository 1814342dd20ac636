// The editor's one key map: every keyboard action and the key that triggers it, as a table
// of data. Input handling looks keys up here and nothing else binds a key; the help window
// and the manual show the same table.
#pragma once

#include <cstddef>

namespace editor_app {

enum class Action {
  CursorUp, CursorDown, PageUp, PageDown, FirstRow, LastRow, TrackLeft, TrackRight,
  NextTrack, PreviousTrack,
  SelectUp, SelectDown, SelectPageUp, SelectPageDown, SelectLeft, SelectRight,
  SetKey, CancelEntry, DeleteKeys, CycleInterpolation,
  Copy, Cut, Paste, Undo, Redo, Interpolate,
  InsertRow, RemoveRow, Nudge,
  ToggleBookmark, NextBookmark, PreviousBookmark, GoToRow,
  PlayPause, Save, ExportTracks, ToggleFollow, Help,
  SetStep, SetLinear, SetSmooth, SetRamp, Scale, StepDown, StepUp, Loop,
  Mute, AddTrack, RenameTrack, DeleteTrack, TakeTempo,
};

// Modifier bits of a binding; a binding matches only its exact set of modifiers.
enum : int { MOD_NONE = 0, MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4 };

struct Binding {
  Action action;
  int key;         // GLFW key code
  int mods;        // MOD_* bits
  double amount;   // Nudge: the amount added; otherwise 0
  const char *keys;   // as shown to the user, e.g. "Ctrl+Z"
  const char *effect; // one line for the help window
};

// One press of a key (or its repeat while held), as the window reported it.
struct KeyPress {
  int key;  // GLFW key code
  int mods; // MOD_* bits
  bool repeat;
};

// The whole table, in the order the help window lists it.
const Binding *keymap(size_t &count);

// The binding for this key with exactly these modifiers, or null.
const Binding *findBinding(int key, int mods);

} // namespace editor_app
