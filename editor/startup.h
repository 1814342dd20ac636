// The editor's start-up and shutdown steps, each one call from `main`: reading the project
// (or starting a new one), importing track files, offering an autosave back, listening for
// players, and keeping unsaved work when the window closes.
#pragma once

#include "options.h"
#include "session.h"

#include <string>

struct GLFWwindow;

namespace editor_app {

// Removes the temporary files that killed saves of the project and its autosave left.
void removeSaveLeftovers(const std::string &projectPath);

// --import starts a new project: false with what to do instead when the project file
// exists already (its keys would be replaced by the track files' on the next save).
bool checkImportTarget(const Options &options, std::string &error);

// The project file's document, a new one when the file does not exist yet. False with the
// file, line and fault when the file is damaged or foreign: it is then left alone.
bool readProject(const std::string &path, editor::Document &doc, std::string &error);

// Takes what the project file does not set (tempo, rows per beat, soundtrack, tracks) from
// the demo's configuration: --config's file, or configuration.json when it exists. False
// when the named file cannot be read; problems inside it are printed and are no failure.
// The configuration read is kept in `kept` when given (empty, `configured` false, without one).
bool readConfiguration(const Options &options, editor::Document &doc, std::string &error,
                       Session *kept = nullptr);

// Says on standard output when the configuration's tempo differs from the project's, which
// wins (the status line says it too, and Ctrl+K takes the configuration's).
void reportTempoDifference(const Session &s);

// Adds the tracks of the sync_*.track files in `dir` (--import).
bool importTracks(const std::string &dir, editor::Document &doc, std::string &error);

// When an autosave from an earlier run exists, asks in the window whether to restore it
// (Enter: its keys and transport replace the project's) or to drop it (Escape), saying which
// on standard output. The server goes on serving players meanwhile; a restore reaches them
// like any change. Restoring keeps the tempo, rows per beat and soundtrack the editor started
// with (the project file's or the configuration's), since the file or the configuration may
// have changed them since. False when the editor is to end without an answer (window
// closed, a stop signal): the side file is then left as it is.
bool offerAutosave(GLFWwindow *window, Session &s);


// The window's title for a project file.
std::string windowTitle(const std::string &projectPath);

// The soundtrack's path as the editor opens it: relative to the project file.
std::string soundtrackPath(const Session &s);

// Starts the link server; when the address or port cannot be had, the editor goes on
// without players and says why (on standard error and the status line).
void listenForPlayers(editor::LinkServer &server, const Options &options, Session &s);

// Runs until the editor is asked to end (window closed, File > Quit, SIGINT, SIGTERM,
// SIGHUP) and its unsaved work is kept in the autosave file: serves the players every few
// milliseconds, autosaves in the background a moment after each edit, and draws a frame
// whenever input arrived or what the window shows changed. When the unsaved work cannot be
// kept (a full disk), the editor stays open and says why; asked again, it ends anyway.
// Returns the stop signal that ended it, or 0.
int runEditor(GLFWwindow *window, Session &s);

// Unsaved changes go to the autosave file now, so the next start offers them back. False
// (with the reason in view.message and on standard error) when they could not be kept.
bool keepUnsavedWork(Session &s);

} // namespace editor_app
