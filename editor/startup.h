// The editor's start-up and shutdown steps, each one call from `main`: reading the project
// (or starting a new one), importing track files, offering an autosave back, listening for
// players, and keeping unsaved work when the window closes.
#pragma once

#include "options.h"
#include "session.h"

#include <string>

struct GLFWwindow;

namespace editor_app {

// The project file's document, a new one when the file does not exist yet. False with the
// file, line and fault when the file is damaged or foreign: it is then left alone.
bool readProject(const std::string &path, editor::Document &doc, std::string &error);

// Adds the tracks of the sync_*.track files in `dir` (--import).
bool importTracks(const std::string &dir, editor::Document &doc, std::string &error);

// When an autosave from an earlier run exists, asks in the window whether to restore it
// (Enter: its keys replace the project's) or to drop it (Escape). Runs before the server
// listens, so no player sees the document change under it.
void offerAutosave(GLFWwindow *window, Session &s);

// The soundtrack's path as the editor opens it: relative to the project file.
std::string soundtrackPath(const Session &s);

// Starts the link server; when the address or port cannot be had, the editor goes on
// without players and says why (on standard error and the status line).
void listenForPlayers(editor::LinkServer &server, const Options &options, Session &s);

// Runs until the window closes: serves the players every few milliseconds, autosaves, and
// draws a frame whenever input arrived or what the window shows changed.
void runEditor(GLFWwindow *window, Session &s);

// Unsaved changes at exit go to the autosave file, so the next start offers them back.
void keepUnsavedWork(Session &s);

} // namespace editor_app
