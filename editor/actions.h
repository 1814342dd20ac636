// Turning input into the model's operations: every key goes through the key map to one
// action, and menus call the same actions, so the two can never disagree.
#pragma once

#include "keymap.h"
#include "session.h"

namespace editor_app {

// Performs one action (Nudge adds `amount`). Results worth telling go to view.message.
void perform(Session &s, Action action, double amount = 0);

// Performs the actions of this frame's key presses and takes the characters typed (from
// ImGui) into the number being typed. Does nothing while a popup or text field has the
// keyboard.
void handleKeyboard(Session &s, const std::vector<KeyPress> &presses);

// The number being typed: digits and '.' extend it, one 'e' after a digit starts an
// exponent ("1e3", "1.5e-2": '-' or '+' right after it is the exponent's sign), any other
// '-' flips the number's sign. False for any other character (not part of a number).
bool typeIntoEntry(std::string &entry, unsigned int character);

// The typed text as a number: true only when all of it is one finite number (never read in
// part: "1e" and "1.2.3" are refused).
bool readNumber(const std::string &text, float &value);

// Adds a track of this name, or renames the track, and says in view.message when the name is
// refused. Undoable.
bool addTrack(Session &s, const std::string &name);
bool renameTrack(Session &s, int track, const std::string &name);

// The transport the document keeps (the project's or a restored autosave's): the cursor goes
// to its row, and the players are paused there or play, as when it was written.
void restoreTransport(Session &s);

// The transport now (playing or paused, the cursor's row) into the document, for the next
// save or autosave to keep.
void keepTransport(Session &s);

// "" while the project's tempo is the configuration's (or there is no configuration); else
// what differs and how to take the configuration's: "configuration.json: 140 BPM, 8 rows a
// beat; the project: 120 BPM, 4 rows a beat (Ctrl+K takes the configuration's)".
std::string tempoDifference(const Session &s);

// Ctrl+K: the project takes the configuration's tempo (an undoable edit).
bool takeConfigurationTempo(Session &s);

// Restores the autosave file of the project (its keys, bookmarks and transport; the tempo and
// soundtrack stay as they are), says so on the status line and the console. False when it
// cannot be read (the reason is said).
bool restoreAutosave(Session &s);

// File > New, Open and Save as: opens the box that asks for the path, or first, for New and
// Open over unsaved changes, the question whether to drop them (`changesAnswered`: it was
// answered, saved or dropped).
void requestFile(Session &s, View::FileBox box, bool changesAnswered = false);

// A new project to be written to `path` (which must not exist yet) replaces the document:
// the configuration's tempo, soundtrack and tracks, no keys; unsaved until Ctrl+S. False with
// the reason in view.message.
bool newProject(Session &s, const std::string &path);

// The project file at `path` replaces the document (with its transport); its autosave, when
// an earlier session left one, is offered back. A file that cannot be read changes nothing
// (false, the reason in view.message).
bool openProject(Session &s, const std::string &path);

// Saves the project to `path` (atomically, as Ctrl+S does) and works on that file from then
// on. A different file that exists already is replaced only with `overwrite`: otherwise
// false with view.askOverwrite set. A failed save stays on the old file.
bool saveProjectAs(Session &s, const std::string &path, bool overwrite);

// Saves the project file (atomically), forgets the autosave and tells every player to
// save its track files. Keyless tracks that only departed players asked for stay out of
// the project. When a player's save would empty a track file beside the project that holds
// keys (the editor has none for that track), players are not told, and the message says so:
// a second Ctrl+S right after confirms. False with the reason in view.message.
bool saveProject(Session &s);

// Writes the sync_*.track files beside the project file, with the same confirmation before
// a file that holds keys is emptied.
bool exportTrackFiles(Session &s);

} // namespace editor_app
