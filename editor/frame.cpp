// One frame of the editor: keyboard, menus, the grid with the curve view beside it, the
// status line, and the small windows (help, go to row, a track's name, the autosave offer).
#include "actions.h"
#include "draw.h"

#include "editor/clipboard.h"
#include "editor/float_text.h"
#include "editor/project_file.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>

namespace editor_app {

namespace {

// Builds each frame from the session and passes what the user does back to it. drawFrame first
// lets the key presses act, then lays a borderless window over the viewport with the menu bar, the
// grid, the curve and the status lines, and last the floating windows. Menus and boxes do little
// work themselves: they call perform or the project functions. Boxes open through one-shot flags
// in s.view, which the drawing function clears as it calls OpenPopup, so a request may come from
// anywhere. statusText joins its parts with a separator that statusLines splits at again.
const float CURVE_WIDTH = 220.0f;

// Searches the key table from the front, so an action bound to several keys shows the first one
// listed. An action with no key gives nullptr, which ImGui takes as no shortcut text.
const char *shortcut(Action action) {
  size_t count = 0;
  const Binding *table = keymap(count);
  for (size_t i = 0; i < count; ++i)
    if (table[i].action == action)
      return table[i].keys;
  return nullptr;
}

// MenuItem returns false while disabled, so `enabled` both greys the entry and keeps the action
// from running. The action gets the default amount of 0.
void item(Session &s, const char *label, Action action, bool enabled = true) {
  if (ImGui::MenuItem(label, shortcut(action), false, enabled))
    perform(s, action);
}

// Must run between Begin and End of a window that has the MenuBar flag. A chosen action runs at
// once, before drawFrame draws the grid, so the same frame already shows its result. Each
// BeginMenu that returned true needs its own EndMenu.
void drawMenus(Session &s) {
  if (!ImGui::BeginMenuBar())
    return;
  if (ImGui::BeginMenu("File")) {
    if (ImGui::MenuItem("New..."))
      requestFile(s, View::FileBox::New);
    if (ImGui::MenuItem("Open..."))
      requestFile(s, View::FileBox::Open);
    item(s, "Save", Action::Save);
    if (ImGui::MenuItem("Save as..."))
      requestFile(s, View::FileBox::SaveAs);
    item(s, "Write track files", Action::ExportTracks);
    ImGui::Separator();
    // Sets a flag and no more: the rest of this frame is still drawn.
    if (ImGui::MenuItem("Quit"))
      s.quit = true;
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Edit")) {
    item(s, "Undo", Action::Undo, s.model.canUndo());
    item(s, "Redo", Action::Redo, s.model.canRedo());
    ImGui::Separator();
    item(s, "Cut", Action::Cut);
    item(s, "Copy", Action::Copy);
    item(s, "Paste", Action::Paste);
    item(s, "Delete keys", Action::DeleteKeys);
    ImGui::Separator();
    item(s, "Next interpolation", Action::CycleInterpolation);
    if (ImGui::BeginMenu("Interpolation")) {
      item(s, "Step", Action::SetStep);
      item(s, "Linear", Action::SetLinear);
      item(s, "Smooth", Action::SetSmooth);
      item(s, "Ramp", Action::SetRamp);
      ImGui::EndMenu();
    }
    item(s, "Multiply by the typed number", Action::Scale);
    item(s, "Interpolate selection", Action::Interpolate);
    item(s, "Insert row", Action::InsertRow);
    item(s, "Remove row", Action::RemoveRow);
    ImGui::Separator();
    item(s, "Toggle bookmark", Action::ToggleBookmark);
    item(s, "Take the configuration's tempo", Action::TakeTempo, !tempoDifference(s).empty());
    ImGui::Separator();
    item(s, "Edit step down", Action::StepDown);
    item(s, "Edit step up", Action::StepUp);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Track")) {
    const int track = s.model.currentTrack();
    // currentTrack() is negative when there is no track, so the test must come before the index.
    const bool muted = track >= 0 && s.model.document().tracks[track].muted();
    // `muted` is passed by value and just draws the check mark; the change itself goes through
    // perform, as with the key.
    if (ImGui::MenuItem("Mute", shortcut(Action::Mute), muted, track >= 0))
      perform(s, Action::Mute);
    item(s, "Add track...", Action::AddTrack);
    item(s, "Rename track...", Action::RenameTrack, track >= 0);
    item(s, "Delete track", Action::DeleteTrack, track >= 0);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("View")) {
    item(s, "Go to row...", Action::GoToRow);
    item(s, "Previous bookmark", Action::PreviousBookmark);
    item(s, "Next bookmark", Action::NextBookmark);
    const std::vector<editor::Group> &groups = s.model.groups();
    bool any = false;
    for (const editor::Group &g : groups) {
      // Groups without a name get no entry. `any` puts the separator before the first named group,
      // so a document with none gets no stray line there.
      if (g.name.empty())
        continue;
      if (!any)
        ImGui::Separator();
      any = true;
      const bool open = !s.model.folded(g.name);
      // The check mark means unfolded. On a click `open` still holds the state from before it,
      // which is exactly the new folded state: an open group (true) becomes folded (true), a
      // folded one (false) becomes unfolded (false).
      if (ImGui::MenuItem(("group " + g.name).c_str(), nullptr, open))
        s.model.setFolded(g.name, open);
    }
    ImGui::Separator();
    // This form of MenuItem flips showHelp through the pointer, so no perform call is needed.
    ImGui::MenuItem("Keys", shortcut(Action::Help), &s.view.showHelp);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Transport")) {
    // Without a server there is no transport to ask; the null test guards each query here and the
    // entries are drawn disabled.
    const bool playing = s.server != nullptr && s.server->playing();
    item(s, playing ? "Pause" : "Play", Action::PlayPause, s.server != nullptr);
    const bool following = s.server != nullptr && s.server->following();
    if (ImGui::MenuItem("Follow the players", shortcut(Action::ToggleFollow), following, s.server != nullptr))
      perform(s, Action::ToggleFollow);
    const bool looping = s.server != nullptr && s.server->looping();
    if (ImGui::MenuItem("Loop the selected rows", shortcut(Action::Loop), looping, s.server != nullptr))
      perform(s, Action::Loop);
    ImGui::EndMenu();
  }
  ImGui::EndMenuBar();
}

void drawHelp(Session &s) {
  if (!s.view.showHelp)
    return;
  size_t count = 0;
  const Binding *table = keymap(count);
  // Wide enough for the widest key and effect where the window allows; in a narrower one the
  // effects wrap, so neither column is ever cut.
  float keysWidth = 0, effectWidth = 0;
  for (size_t i = 0; i < count; ++i) {
    keysWidth = std::max(keysWidth, ImGui::CalcTextSize(table[i].keys).x);
    effectWidth = std::max(effectWidth, ImGui::CalcTextSize(table[i].effect).x);
  }
  const ImGuiStyle &style = ImGui::GetStyle();
  const ImVec2 work = ImGui::GetMainViewport()->WorkSize;
  // Two columns with padding on both sides make four cell paddings, and the window adds two of its
  // own. The scrollbar is counted from the start, as the list is often taller than the window and
  // would otherwise lose that width to it.
  const float wanted = keysWidth + effectWidth + 4 * style.CellPadding.x + 2 * style.WindowPadding.x +
                       style.ScrollbarSize + 8;
  // The margin shrinks with the window but the size has a floor: a work area 1280 wide allows up
  // to 1240, one 220 wide gives 200 rather than 180. The height is at most 640, so 600 of work
  // height gives 540.
  const ImVec2 size{std::min(wanted, std::max(200.0f, work.x - 40)), std::min(640.0f, std::max(160.0f, work.y - 60))};
  // Set just when the window appears, so the user can move and resize it afterwards.
  ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
  ImGui::SetNextWindowPos({ImGui::GetMainViewport()->WorkPos.x + (work.x - size.x) * 0.5f,
                           ImGui::GetMainViewport()->WorkPos.y + (work.y - size.y) * 0.5f},
                          ImGuiCond_Appearing);
  if (ImGui::Begin("Keys", &s.view.showHelp)) {
    ImGui::TextWrapped("Type a number (digits, '.', 'e' for an exponent as in 1.5e-2, '-' flips the sign), "
                       "then Enter. Backspace corrects it.");
    if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
      ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthFixed, keysWidth);
      ImGui::TableSetupColumn("effect", ImGuiTableColumnFlags_WidthStretch);
      const char *previous = "";
      for (size_t i = 0; i < count; ++i) {
        // Compares the text, not the pointers, and only with the row shown last: bindings that
        // share a label must stand next to each other in the key table to be merged, and the first
        // one's effect is shown.
        if (std::string(table[i].keys) == previous)
          continue; // the same key shown twice (keypad and main keyboard)
        previous = table[i].keys;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(table[i].keys);
        ImGui::TableNextColumn();
        // Goes through "%s" because TextWrapped takes a format; a percent sign in an effect would
        // otherwise be read as one.
        ImGui::TextWrapped("%s", table[i].effect);
      }
      ImGui::EndTable();
    }
  }
  // ImGui wants End after every Begin, even when Begin returned false for a collapsed window; the
  // table's EndTable, by contrast, belongs inside its if.
  ImGui::End();
}

// Enter (or Escape) in a popup's own key presses too, so a tap shorter than a frame still
// counts.
bool enterPressed(const std::vector<KeyPress> &presses) {
  bool entered = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
  for (const KeyPress &press : presses)
    entered = entered || press.key == GLFW_KEY_ENTER || press.key == GLFW_KEY_KP_ENTER;
  return entered;
}

bool escapePressed(const std::vector<KeyPress> &presses) {
  bool escaped = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  for (const KeyPress &press : presses)
    escaped = escaped || press.key == GLFW_KEY_ESCAPE;
  return escaped;
}

// Ctrl+T and F2: a track's name typed in a box; a refused name keeps the box open with the
// reason on the status line.
void drawNameBox(Session &s, const std::vector<KeyPress> &presses) {
  View &v = s.view;
  // openName is the request and lasts one frame; nameBox remembers which kind of box is open for
  // the frames after it. Leaving the request set would open the popup again every frame.
  if (v.openName != View::NameBox::None) {
    v.nameBox = v.openName;
    v.openName = View::NameBox::None;
    ImGui::OpenPopup("Track name");
  }
  if (!ImGui::BeginPopupModal("Track name", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  const bool renaming = v.nameBox == View::NameBox::Rename;
  // The index was stored when the box was asked for, so it is checked against the tracks of now
  // before it is used.
  if (renaming && v.renaming >= 0 && v.renaming < int(s.model.document().tracks.size()))
    ImGui::Text("rename '%s' to", s.model.document().tracks[v.renaming].name().c_str());
  else
    ImGui::TextUnformatted("add a track named");
  // Focus goes to the next widget, the text field. Asking for it each frame would keep the user
  // from ever reaching the buttons.
  if (ImGui::IsWindowAppearing())
    ImGui::SetKeyboardFocusHere();
  ImGui::InputText("##name", v.typedName, sizeof v.typedName);
  if (enterPressed(presses) || ImGui::Button(renaming ? "Rename" : "Add")) {
    // Cleared first, so that a message found below can only come from this attempt.
    s.view.message.clear();
    // A rename that returns false without a message was not refused, and the box closes as on
    // success. Adding has to return true.
    const bool done = renaming ? renameTrack(s, v.renaming, v.typedName) || s.view.message.empty()
                               : addTrack(s, v.typedName);
    if (done)
      ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel") || escapePressed(presses))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Each string is both the title and the ImGui ID of its popup: OpenPopup, BeginPopupModal and
// IsPopupOpen must be given the same one, hence the shared constants.
const char *const DISCARD_BOX = "Unsaved changes";
const char *const PATH_BOX = "Project file";
const char *const AUTOSAVE_BOX = "Autosave of the project";

// File > New and Open over unsaved changes: save them first, drop them, or stay.
void drawDiscardQuestion(Session &s, const std::vector<KeyPress> &presses) {
  View &v = s.view;
  if (v.askDiscard) {
    v.askDiscard = false;
    ImGui::OpenPopup(DISCARD_BOX);
  }
  if (!ImGui::BeginPopupModal(DISCARD_BOX, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  ImGui::Text("%s has unsaved changes.", s.projectPath.c_str());
  // Stays None unless the answer allows going on; Cancel and a failed save therefore end with the
  // document as it is.
  View::FileBox next = View::FileBox::None;
  if (ImGui::Button("Save them first")) {
    // Both tests are needed: going on replaces the document, so it must have been saved and have
    // nothing unsaved left. If not, the box closes and the New or Open is given up.
    if (saveProject(s) && !s.model.modified())
      next = v.afterDiscard;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Drop them")) {
    next = v.afterDiscard;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel") || escapePressed(presses))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  // Acts after EndPopup, outside this box. The `true` says the question was answered; after "Drop
  // them" the document still counts as modified, and without it the same question would come back.
  if (next != View::FileBox::None) {
    v.afterDiscard = View::FileBox::None;
    requestFile(s, next, true);
  }
}

// The path of File > New, Open or Save as; a refused path keeps the box open with the reason
// on the status line. Save as over another existing file asks first.
void drawPathBox(Session &s, const std::vector<KeyPress> &presses) {
  View &v = s.view;
  // Takes the request once, as the name box does, and forgets an overwrite question left from an
  // earlier use of the box.
  if (v.openFile != View::FileBox::None) {
    v.fileBox = v.openFile;
    v.openFile = View::FileBox::None;
    v.askOverwrite = false;
    ImGui::OpenPopup(PATH_BOX);
  }
  if (!ImGui::BeginPopupModal(PATH_BOX, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  const char *verb = v.fileBox == View::FileBox::New ? "Create" : v.fileBox == View::FileBox::Open ? "Open" : "Save";
  ImGui::TextUnformatted(v.fileBox == View::FileBox::New    ? "new project file"
                         : v.fileBox == View::FileBox::Open ? "open the project file"
                                                            : "save the project as");
  if (ImGui::IsWindowAppearing())
    ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(std::min(640.0f, ImGui::GetMainViewport()->WorkSize.x * 0.8f));
  // InputText returns true when the text was edited. The overwrite question was about the old
  // path, so an edit withdraws it; otherwise "Replace it" would replace a file the user was never
  // asked about.
  if (ImGui::InputText("##path", v.typedPath, sizeof v.typedPath))
    v.askOverwrite = false;
  bool done = false;
  // While the question stands Enter is not looked at: replacing a file takes the button. If the
  // save fails, `done` stays false and the box stays open.
  if (v.askOverwrite) {
    ImGui::Text("%s exists already.", v.typedPath);
    if (ImGui::Button("Replace it"))
      done = saveProjectAs(s, v.typedPath, true);
  } else if (enterPressed(presses) || ImGui::Button(verb)) {
    s.view.message.clear();
    switch (v.fileBox) {
    case View::FileBox::New: done = newProject(s, v.typedPath); break;
    case View::FileBox::Open: done = openProject(s, v.typedPath); break;
    // With `overwrite` false, an existing other file makes this return false and set askOverwrite,
    // so the box stays and the next frame shows the question instead of the verb button.
    case View::FileBox::SaveAs: done = saveProjectAs(s, v.typedPath, false); break;
    case View::FileBox::None: done = true; break;
    }
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel") || escapePressed(presses))
    done = true;
  // Success and Cancel both close here, so the box's state is reset in one place.
  if (done) {
    v.fileBox = View::FileBox::None;
    v.askOverwrite = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// An opened project's autosave from an earlier session: restore it (Enter) or drop it.
void drawAutosaveOffer(Session &s, const std::vector<KeyPress> &presses) {
  // Waits until the path box has closed. The flag stays set meanwhile, so the offer is put off and
  // not lost.
  if (s.view.offerAutosave && !ImGui::IsPopupOpen(PATH_BOX)) {
    s.view.offerAutosave = false;
    ImGui::OpenPopup(AUTOSAVE_BOX);
  }
  if (!ImGui::BeginPopupModal(AUTOSAVE_BOX, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  ImGui::Text("Unsaved work from an earlier session was kept in\n%s", s.autosave->path().c_str());
  if (ImGui::Button("Restore it (Enter)") || enterPressed(presses)) {
    // The result is not needed: the box closes either way, and restoreAutosave itself says why a
    // file could not be read.
    restoreAutosave(s);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Drop it (Escape)") || escapePressed(presses)) {
    s.autosave->discard();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void drawGoTo(Session &s, const std::vector<KeyPress> &presses) {
  // A reference into the view, so the number being typed survives from frame to frame; opening the
  // box starts it at the cursor's row.
  int &row = s.view.goToRow;
  if (s.view.openGoTo) {
    s.view.openGoTo = false;
    row = s.model.cursor().row;
    ImGui::OpenPopup("Go to row");
  }
  if (!ImGui::BeginPopupModal("Go to row", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  if (ImGui::IsWindowAppearing())
    ImGui::SetKeyboardFocusHere();
  // The row is taken as typed; Enter is seen in the window's own key presses too, so a tap
  // shorter than a frame still counts.
  ImGui::InputInt("row", &row, 1, 16);
  if (enterPressed(presses) || ImGui::Button("Go")) {
    // Any number can be typed, so it is brought into range here: -5 goes to row 0, and a number
    // past kMaxRow to kMaxRow.
    s.model.goToRow(std::clamp(row, 0, editor::kMaxRow));
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel") || escapePressed(presses))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

} // namespace

// Each part added must begin with the exact "  |  " that statusLines splits at, or it sticks to
// the part before it. The fixed buffer takes just the short leading parts; texts of unknown
// length, such as addresses, errors and the message, are appended to the string.
std::string statusText(const Session &s) {
  const editor::Document &doc = s.model.document();
  const int row = s.model.cursor().row;
  char text[160];
  // With no player linked nothing plays: say so, and what a joining player is told.
  const bool playing = s.server != nullptr && s.server->playing();
  const char *transport = s.server != nullptr && s.server->connectedPlayers() > 0 ? (playing ? "playing" : "paused")
                          : playing ? "no player linked (one joins playing)"
                                    : "no player linked (one joins paused)";
  std::snprintf(text, sizeof text, "row %d  %.3f s  |  %s%s  |  %s", row, doc.rowSeconds(row), transport,
                s.server != nullptr && s.server->following() ? ", following" : "",
                s.model.modified() ? "unsaved changes" : "saved");
  std::string line = text;
  line += "  |  step " + std::to_string(s.view.editStep);
  // The key under the cursor exactly, as the project file keeps it.
  const int track = s.model.currentTrack();
  // Null when the cursor's row has no key of its own, even if the track has a value there by
  // interpolation; the key part is then left out.
  const track_key *key = track >= 0 ? doc.tracks[track].find(row) : nullptr;
  if (key != nullptr) {
    line += "  |  key " + editor::shortestFloat(key->value) + " " + editor::interpolationName(key->type);
  }
  if (s.server != nullptr && s.server->looping())
    line += "  |  loop rows " + std::to_string(s.server->loopFirst()) + "-" + std::to_string(s.server->loopLast());
  if (s.server == nullptr) {
    line += "  |  not listening: " + s.listenError;
  } else {
    // A paused player's last report is stale: it sits where the cursor sent it.
    const std::vector<editor::PlayerStatus> players = s.server->players();
    if (s.server->connectedPlayers() == 0)
      line += "  |  listening on port " + std::to_string(s.server->port());
    // The list can hold dropped players too, so it is walked even when none is connected. The
    // order of the tests matters: a drop outranks everything, a pause shows the cursor's row
    // instead of the last report, and "connected" is left for a player that has not yet reported a
    // row.
    for (const editor::PlayerStatus &p : players) {
      line += "  |  " + p.address;
      if (p.dropped)
        line += " dropped: " + p.reason;
      else if (!playing)
        line += " paused at row " + std::to_string(row);
      else if (p.reportedRow)
        line += " row " + std::to_string(p.row);
      else
        line += " connected";
    }
  }
  const std::string tempo = tempoDifference(s);
  if (!tempo.empty())
    line += "  |  " + tempo;
  if (!s.view.message.empty())
    line += "  |  " + s.view.message;
  return line;
}

namespace {

// Breaks one part wider than a line at its spaces, or where the line is full.
void breakPart(const std::string &part, float width, const std::function<float(const std::string &)> &measure,
               std::vector<std::string> &lines) {
  std::string line;
  for (size_t at = 0; at < part.size();) {
    // Searching from at + 1 keeps the leading space with its word: "ab cd ef" gives "ab", " cd", "
    // ef", so joining words restores the text. It also makes `end` greater than `at`, so the loop
    // always advances.
    size_t end = part.find(' ', at + 1);
    if (end == std::string::npos)
      end = part.size();
    const std::string word = part.substr(at, end - at);
    if (line.empty() || measure(line + word) <= width) {
      line += word;
    } else {
      lines.push_back(line);
      const size_t first = word.find_first_not_of(' '); // a new line starts without a space
      line = first == std::string::npos ? std::string() : word.substr(first);
    }
    // A single word wider than the line is cut where the line is full.
    while (line.size() > 1 && measure(line) > width) {
      // Shortens from the end until the piece fits, but never below one char, so the loop ends
      // even when the width is less than a letter. With letters 10 wide and a width of 35,
      // "abcdefgh" gives "abc" and "def"; "gh" stays in `line` for the next word to join.
      size_t fit = line.size() - 1;
      while (fit > 1 && measure(line.substr(0, fit)) > width)
        --fit;
      lines.push_back(line.substr(0, fit));
      line.erase(0, fit);
    }
    at = end;
  }
  if (!line.empty())
    lines.push_back(line);
}

} // namespace

// Fills lines greedily, measuring the whole candidate line each time. With a measure that counts
// characters and a width of 12, "ab  |  cd  |  efghij" gives "ab  |  cd" (9; the next part would
// make it 20) and then "efghij".
std::vector<std::string> statusLines(const std::string &status, float width,
                                     const std::function<float(const std::string &)> &measure) {
  static const std::string separator = "  |  ";
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t next = status.find(separator, at);
    // The last part runs to the end of the text, so even an empty status yields one part.
    parts.push_back(status.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos)
      break;
    at = next + separator.size();
  }
  std::vector<std::string> lines;
  std::string line;
  for (const std::string &part : parts) {
    if (!line.empty() && measure(line + separator + part) <= width) {
      line += separator + part;
      continue;
    }
    if (!line.empty())
      lines.push_back(line);
    line.clear();
    if (measure(part) <= width) {
      line = part;
      continue;
    }
    // The pieces go straight into `lines` while `line` stays empty, so the part after a broken one
    // starts a line of its own.
    breakPart(part, width, measure, lines);
  }
  // An empty status still gives one empty line, so the result is never empty.
  if (!line.empty() || lines.empty())
    lines.push_back(line);
  return lines;
}

// Keys act before anything is drawn, so the frame shows their effect. The same presses then go to
// the boxes, which look for Enter and Escape in them.
void drawFrame(Session &s, const std::vector<KeyPress> &presses) {
  handleKeyboard(s, presses);

  const ImGuiViewport *viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  // The main window paints no background of its own: the frame is cleared to that colour
  // (endFrame), which saves the software renderer blending a full-window quad every frame.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_MenuBar |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
  // Begin reads the padding, so it is popped right after; the help window and the boxes keep the
  // normal one.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {4, 4});
  ImGui::Begin("editor", nullptr, flags);
  ImGui::PopStyleVar();
  drawMenus(s);

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The status line keeps every part: in a narrow window it takes more lines (up to half
  // the window; a long list of players beyond that is cut there).
  std::vector<std::string> lines = statusLines(statusText(s), std::max(1.0f, avail.x),
                                               [](const std::string &t) { return ImGui::CalcTextSize(t.c_str()).x; });
  const float lineHeight = ImGui::GetTextLineHeightWithSpacing();
  // Half the height in whole lines, at least one: 600 pixels with lines of 17 give 17. The floor
  // also keeps a negative height out of the conversion to size_t.
  const size_t room = size_t(std::max(1.0f, avail.y * 0.5f / lineHeight));
  if (lines.size() > room)
    lines.resize(room);
  const float status = float(lines.size()) * lineHeight + ImGui::GetStyle().ItemSpacing.y;
  // The curve appears only when more than 440 pixels are available, so the grid always keeps more
  // than half the width; otherwise the grid takes it all.
  const float curve = avail.x > 2 * CURVE_WIDTH ? CURVE_WIDTH : 0.0f;
  const float height = std::max(1.0f, avail.y - status);
  // Grid and curve get the same top and height, which their row-for-row alignment depends on.
  drawGrid(s, origin, {avail.x - curve, height});
  if (curve > 0)
    drawCurve(s, {origin.x + avail.x - curve, origin.y}, {curve, height});
  ImGui::SetCursorScreenPos({origin.x, origin.y + height + 2});
  for (const std::string &line : lines)
    ImGui::TextUnformatted(line.c_str());
  ImGui::End();

  // Drawn after End, so these are windows of their own and not part of the main one. The order
  // lets one box lead to the next within a frame: the discard question comes before the path box,
  // and the path box before the autosave offer that waits for it to close.
  drawHelp(s);
  drawGoTo(s, presses);
  drawNameBox(s, presses);
  drawDiscardQuestion(s, presses);
  drawPathBox(s, presses);
  drawAutosaveOffer(s, presses);
}

} // namespace editor_app
