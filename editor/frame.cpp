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

const float CURVE_WIDTH = 220.0f;

const char *shortcut(Action action) {
  size_t count = 0;
  const Binding *table = keymap(count);
  for (size_t i = 0; i < count; ++i)
    if (table[i].action == action)
      return table[i].keys;
  return nullptr;
}

void item(Session &s, const char *label, Action action, bool enabled = true) {
  if (ImGui::MenuItem(label, shortcut(action), false, enabled))
    perform(s, action);
}

void drawMenus(Session &s) {
  if (!ImGui::BeginMenuBar())
    return;
  if (ImGui::BeginMenu("File")) {
    item(s, "Save", Action::Save);
    item(s, "Write track files", Action::ExportTracks);
    ImGui::Separator();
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
    ImGui::Separator();
    item(s, "Edit step down", Action::StepDown);
    item(s, "Edit step up", Action::StepUp);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Track")) {
    const int track = s.model.currentTrack();
    const bool muted = track >= 0 && s.model.document().tracks[track].muted();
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
      if (g.name.empty())
        continue;
      if (!any)
        ImGui::Separator();
      any = true;
      const bool open = !s.model.folded(g.name);
      if (ImGui::MenuItem(("group " + g.name).c_str(), nullptr, open))
        s.model.setFolded(g.name, open);
    }
    ImGui::Separator();
    ImGui::MenuItem("Keys", shortcut(Action::Help), &s.view.showHelp);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Transport")) {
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
  ImGui::SetNextWindowSize({520, 560}, ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Keys", &s.view.showHelp)) {
    ImGui::TextUnformatted("Type a number (digits, '.', 'e' for an exponent as in 1.5e-2, '-' flips the sign),\n"
                           "then Enter. Backspace corrects it.");
    size_t count = 0;
    const Binding *table = keymap(count);
    if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
      const char *previous = "";
      for (size_t i = 0; i < count; ++i) {
        if (std::string(table[i].keys) == previous)
          continue; // the same key shown twice (keypad and main keyboard)
        previous = table[i].keys;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(table[i].keys);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(table[i].effect);
      }
      ImGui::EndTable();
    }
  }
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
  if (v.openName != View::NameBox::None) {
    v.nameBox = v.openName;
    v.openName = View::NameBox::None;
    ImGui::OpenPopup("Track name");
  }
  if (!ImGui::BeginPopupModal("Track name", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  const bool renaming = v.nameBox == View::NameBox::Rename;
  if (renaming && v.renaming >= 0 && v.renaming < int(s.model.document().tracks.size()))
    ImGui::Text("rename '%s' to", s.model.document().tracks[v.renaming].name().c_str());
  else
    ImGui::TextUnformatted("add a track named");
  if (ImGui::IsWindowAppearing())
    ImGui::SetKeyboardFocusHere();
  ImGui::InputText("##name", v.typedName, sizeof v.typedName);
  if (enterPressed(presses) || ImGui::Button(renaming ? "Rename" : "Add")) {
    s.view.message.clear();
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

void drawGoTo(Session &s, const std::vector<KeyPress> &presses) {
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
    s.model.goToRow(std::clamp(row, 0, editor::kMaxRow));
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel") || escapePressed(presses))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

} // namespace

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
  if (!s.view.message.empty())
    line += "  |  " + s.view.message;
  return line;
}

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
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {4, 4});
  ImGui::Begin("editor", nullptr, flags);
  ImGui::PopStyleVar();
  drawMenus(s);

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float status = ImGui::GetFrameHeightWithSpacing();
  const float curve = avail.x > 2 * CURVE_WIDTH ? CURVE_WIDTH : 0.0f;
  const float height = std::max(1.0f, avail.y - status);
  drawGrid(s, origin, {avail.x - curve, height});
  if (curve > 0)
    drawCurve(s, {origin.x + avail.x - curve, origin.y}, {curve, height});
  ImGui::SetCursorScreenPos({origin.x, origin.y + height + 2});
  const std::string line = statusText(s);
  ImGui::TextUnformatted(line.c_str());
  ImGui::End();

  drawHelp(s);
  drawGoTo(s, presses);
  drawNameBox(s, presses);
}

} // namespace editor_app
