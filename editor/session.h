// Everything one editor frame works on: the model and the link server (from the editor
// library), the autosave, the waveform and the view state that is nobody else's business
// (scroll position, the number being typed, open windows, the last message). Nothing here
// is saved in the project.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "editor/autosave.h"
#include "editor/demo_configuration.h"
#include "editor/link_server.h"
#include "editor/model.h"
#include "waveform.h"

namespace editor_app {

constexpr int kMaxEditStep = 16;

struct View {
  int topRow = 0;           // first row drawn
  int leftColumn = 0;       // first track column drawn
  int visibleRows = 32;     // measured by the last frame
  int visibleColumns = 8;
  float columnsLeft = 0, gridTop = 0, headerTop = 0; // screen positions, from the last frame
  editor::Cursor shownCursor{-1, -1}; // the cursor the scroll position was last fitted to
  std::string entry;        // the number being typed, set at the cursor by Enter
  bool correcting = false;  // Backspace emptied the entry; its next press is no track edit
  int editStep = 1;         // rows the cursor moves on after Enter set a key
  bool showHelp = false;
  bool openGoTo = false;    // Ctrl+G: the go-to-row box opens next frame
  int goToRow = 0;          // the row typed into that box
  // Ctrl+T and F2: the track-name box opens next frame, to add a track or rename one.
  enum class NameBox { None, Add, Rename } openName = NameBox::None, nameBox = NameBox::None;
  int renaming = -1;        // the track the rename box renames
  char typedName[512] = {}; // the name typed into that box
  struct FoldedHeader {
    std::string group;
    float left, right, top, bottom; // where its "[+] name" label was drawn
  };
  std::vector<FoldedHeader> foldedHeaders; // folded groups, shown after the last column
  bool dragging = false;    // a mouse drag selects from where it started
  std::map<int, int> playersSeen; // listed player id: 1 reported connected, 2 reported dropped
  std::string message;      // the last thing worth telling: saved, an error, a refused paste
  // File > New, Open, Save as: the box asking for a path (opened next frame), the question
  // before unsaved changes are dropped for New or Open, and before Save as replaces a file.
  enum class FileBox { None, New, Open, SaveAs } openFile = FileBox::None, fileBox = FileBox::None;
  FileBox afterDiscard = FileBox::None; // New or Open, asked over unsaved changes
  bool askDiscard = false;              // the question opens next frame
  bool askOverwrite = false;            // Save as named a file that exists: the box asks
  bool offerAutosave = false;           // an opened project has an autosave: offer it back
  char typedPath[1024] = {};            // the path typed into the box
  // The key ("save" or "export") and the track files its last press would have emptied;
  // pressing it again right after empties them.
  std::vector<std::string> confirmEmptying;
};

struct Session {
  explicit Session(editor::Model &m) : model(m) {}

  editor::Model &model;
  editor::LinkServer *server = nullptr; // null when not listening (the bench, a taken port)
  editor::Autosave *autosave = nullptr;
  Waveform *waveform = nullptr;
  std::string projectPath;
  std::string listenError; // why the server is not listening
  // The demo's configuration as read at the start (its tempo for the status line and Ctrl+K,
  // its tracks for File > New); `configured` is false without one.
  editor::DemoConfiguration configuration;
  std::string configurationPath;
  bool configured = false;
  // The transport the project file holds (as read or last saved): quitting with another one
  // keeps it for the next start even with nothing unsaved.
  editor::Document::Transport savedTransport;
  View view;
  bool quit = false;         // File > Quit: asks to end, as closing the window does
  bool quitRefused = false;  // the last quit could not keep the unsaved work; the next one ends
};

} // namespace editor_app
