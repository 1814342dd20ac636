// Start-up and shutdown steps of the editor program and its frame loop.
#include "startup.h"

#include "draw.h"
#include "window.h"

#include "editor/project_file.h"
#include "editor/track_files.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace editor_app {

bool readProject(const std::string &path, editor::Document &doc, std::string &error) {
  if (!editor::projectExists(path))
    return true;
  return editor::loadProject(path, doc, error);
}

bool importTracks(const std::string &dir, editor::Document &doc, std::string &error) {
  if (dir.empty())
    return true;
  return editor::importTrackFiles(dir, doc, error);
}

std::string soundtrackPath(const Session &s) {
  const std::string &file = s.model.document().soundtrack;
  if (file.empty())
    return "";
  const std::filesystem::path p(file);
  if (p.is_absolute())
    return file;
  return (std::filesystem::path(s.projectPath).parent_path() / p).string();
}

namespace {

void restoreAutosave(Session &s) {
  editor::Document doc;
  std::string error;
  if (s.autosave->restore(doc, error)) {
    s.model.reset(std::move(doc), true);
    s.view.message = "restored the autosave: Ctrl+S saves it as the project";
  } else {
    s.view.message = "autosave not restored: " + error;
  }
}

// What a frame shows beyond the input's immediate effects: when it differs from the last
// frame's, the next frame is drawn.
std::string visibleState(const Session &s) {
  const editor::Cursor c = s.model.cursor();
  std::string state = statusText(s);
  state += '|' + std::to_string(c.column) + ',' + std::to_string(c.row) + '|' + s.view.entry;
  state += s.model.selection().active ? "|sel" : "|";
  state += s.waveform != nullptr && s.waveform->ready() ? "|wave" : "|";
  return state;
}

} // namespace

void offerAutosave(GLFWwindow *window, Session &s) {
  if (s.autosave == nullptr || !s.autosave->pending())
    return;
  enum { WAITING, RESTORE, DROP } answer = WAITING;
  while (answer == WAITING && beginFrame(window, 0.05)) {
    for (const KeyPress &press : takeKeyPresses()) {
      if (press.mods == MOD_NONE && (press.key == GLFW_KEY_ENTER || press.key == GLFW_KEY_KP_ENTER))
        answer = RESTORE;
      else if (press.mods == MOD_NONE && press.key == GLFW_KEY_ESCAPE)
        answer = DROP;
    }
    ImGui::OpenPopup("Autosave");
    if (ImGui::BeginPopupModal("Autosave", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::Text("Unsaved work from an earlier session was kept in\n%s", s.autosave->path().c_str());
      if (ImGui::Button("Restore it (Enter)"))
        answer = RESTORE;
      ImGui::SameLine();
      if (ImGui::Button("Drop it (Escape)"))
        answer = DROP;
      ImGui::EndPopup();
    }
    endFrame(window);
  }
  if (answer == RESTORE)
    restoreAutosave(s);
  else if (answer == DROP)
    s.autosave->discard();
}

namespace {

// A line on standard output for every player that connects or is dropped.
void reportPlayers(Session &s) {
  if (s.server == nullptr)
    return;
  // Only the connections still listed are remembered, so clients coming and going for hours
  // leave nothing behind; a connection is reported once it has greeted.
  std::map<int, int> seen;
  for (const editor::PlayerStatus &p : s.server->players()) {
    const int state = p.dropped ? 2 : p.greeted ? 1 : 0;
    auto known = s.view.playersSeen.find(p.id);
    const int before = known == s.view.playersSeen.end() ? 0 : known->second;
    seen[p.id] = state;
    if (before == state)
      continue;
    if (state == 1)
      std::printf("player %s connected\n", p.address.c_str());
    else if (state == 2)
      std::printf("player %s dropped: %s\n", p.address.c_str(), p.reason.c_str());
    std::fflush(stdout);
  }
  s.view.playersSeen = std::move(seen);
}

} // namespace

void listenForPlayers(editor::LinkServer &server, const Options &options, Session &s) {
  std::string error;
  if (!server.listen(options.listenAddress, options.port, error)) {
    s.listenError = error;
    std::fprintf(stderr, "[ERROR]: not listening: %s\n", error.c_str());
    return;
  }
  s.server = &server;
  std::printf("listening for players on %s:%u\n", options.listenAddress.c_str(), unsigned(server.port()));
  std::fflush(stdout);
}

void runEditor(GLFWwindow *window, Session &s) {
  using Clock = std::chrono::steady_clock;
  // The players are served every few milliseconds, but a frame is drawn only after input,
  // after a change that shows (cursor, players, transport, messages), and a few times a
  // second otherwise: an idle editor then costs next to nothing, even without vsync.
  const auto idleRedraw = std::chrono::milliseconds(250);
  int framesToDraw = 2; // ImGui settles hover and popups over a frame or two after a change
  auto lastDrawn = Clock::now();
  std::string shown;
  while (!s.quit && waitForEvents(window, 0.004)) {
    if (s.server != nullptr)
      s.server->poll();
    if (s.autosave != nullptr) {
      std::string error;
      if (!s.autosave->tick(s.model, editor::Autosave::Clock::now(), error) && !error.empty())
        s.view.message = "autosave failed: " + error;
    }
    reportPlayers(s);
    if (takeInputArrived() || visibleState(s) != shown)
      framesToDraw = 3;
    if (framesToDraw == 0 && Clock::now() - lastDrawn < idleRedraw)
      continue;
    framesToDraw = std::max(0, framesToDraw - 1);
    newFrame();
    drawFrame(s, takeKeyPresses());
    endFrame(window);
    lastDrawn = Clock::now();
    shown = visibleState(s);
  }
}

void keepUnsavedWork(Session &s) {
  if (!s.model.modified() || s.autosave == nullptr)
    return;
  std::string error;
  if (editor::writeFileAtomically(s.autosave->path(), editor::projectText(s.model.document()), error))
    std::printf("unsaved changes kept in %s; the next start offers them back\n", s.autosave->path().c_str());
  else
    std::fprintf(stderr, "[ERROR]: unsaved changes could not be kept: %s\n", error.c_str());
}

} // namespace editor_app
