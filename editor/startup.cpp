// Start-up and shutdown steps of the editor program and its frame loop.
#include "startup.h"

#include "actions.h"

#include "draw.h"
#include "stop_signals.h"
#include "window.h"

#include "editor/demo_configuration.h"
#include "editor/project_file.h"
#include "editor/track_files.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace editor_app {

void removeSaveLeftovers(const std::string &projectPath) {
  const int removed = editor::removeSaveLeftovers(projectPath) +
                      editor::removeSaveLeftovers(editor::autosavePath(projectPath));
  if (removed > 0) {
    std::printf("removed %d temporary file%s of interrupted saves beside %s\n", removed,
                removed == 1 ? "" : "s", projectPath.c_str());
    std::fflush(stdout);
  }
}

bool checkImportTarget(const Options &options, std::string &error) {
  if (options.importDir.empty() || !editor::projectExists(options.projectPath))
    return true;
  error = options.projectPath + " exists already, and an import would replace its keys: open it " +
          "without --import (shader-system-editor " + options.projectPath + "), or import into a " +
          "new project (shader-system-editor new-project.json --import " + options.importDir + ")";
  return false;
}

bool readConfiguration(const Options &options, editor::Document &doc, std::string &error, Session *kept) {
  editor::DemoConfiguration config;
  bool missing = false;
  const bool read = editor::readDemoConfiguration(options.configPath, config, missing);
  for (const std::string &problem : config.problems)
    std::fprintf(stderr, "[ERROR]: configuration: %s\n", problem.c_str());
  if (!read) {
    if (missing && !options.configNamed)
      return true; // no configuration here: the project's own settings, or the defaults
    error = options.configPath + ": " + (missing ? "no such file" : "cannot be read");
    return false;
  }
  editor::applyDemoConfiguration(config, options.projectPath, doc);
  if (kept != nullptr) {
    kept->configuration = config;
    kept->configurationPath = options.configPath;
    kept->configured = true;
  }
  return true;
}

void reportTempoDifference(const Session &s) {
  const std::string difference = tempoDifference(s);
  if (difference.empty())
    return;
  std::printf("[INFO]: %s\n", difference.c_str());
  std::fflush(stdout);
}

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

std::string windowTitle(const std::string &projectPath) { return "shader system editor : " + projectPath; }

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

// A side file that only kept where the players were left at the last quit is taken back
// without a question. True when it was.
bool tookTransportOnly(Session &s) {
  editor::Document kept;
  std::string error;
  if (!s.autosave->restore(kept, error) || !editor::takesOnlyTransport(kept, s.model.document()))
    return false;
  s.model.setTransport(kept.transport.playing, kept.transport.row);
  restoreTransport(s);
  s.autosave->discard();
  std::printf("[INFO]: the players %s, as at the last quit\n",
              kept.transport.playing ? "play" : ("are paused at row " + std::to_string(kept.transport.row)).c_str());
  std::fflush(stdout);
  return true;
}

bool offerAutosave(GLFWwindow *window, Session &s) {
  if (s.autosave == nullptr || !s.autosave->pending() || tookTransportOnly(s))
    return true;
  enum { WAITING, RESTORE, DROP } answer = WAITING;
  // Players are served meanwhile: they link, get the project's keys and the transport, and a
  // restored autosave reaches them as an edit does.
  while (answer == WAITING && takeStopSignal() == 0 && beginFrame(window, 0.05)) {
    if (s.server != nullptr)
      s.server->poll();
    reportPlayers(s);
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
  if (answer == RESTORE) {
    restoreAutosave(s);
  } else if (answer == DROP) {
    s.autosave->discard();
    std::printf("[INFO]: dropped the autosave %s\n", s.autosave->path().c_str());
    std::fflush(stdout);
  }
  return answer != WAITING;
}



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

bool keepUnsavedWork(Session &s) {
  if (s.autosave == nullptr)
    return true;
  keepTransport(s);
  const bool unsaved = s.model.modified();
  std::string error;
  if (s.autosave->keepTransport(s.model, s.savedTransport, error)) {
    if (unsaved)
      std::printf("unsaved changes kept in %s; the next start offers them back\n", s.autosave->path().c_str());
    std::fflush(stdout);
    return true;
  }
  std::fprintf(stderr, "[ERROR]: unsaved changes could not be kept: %s\n", error.c_str());
  s.view.message = "not quit: the unsaved changes could not be kept (" + error +
                   "); free some space or save with Ctrl+S, then quit again (quitting again as it is ends and loses them)";
  return false;
}

namespace {

// A request to end (window, File > Quit, signal): true when the editor may end now.
bool mayQuit(GLFWwindow *window, Session &s) {
  s.quit = false;
  keepWindowOpen(window);
  if (keepUnsavedWork(s))
    return true;
  if (s.quitRefused) {
    std::fprintf(stderr, "[ERROR]: ending as asked again; the unsaved changes are lost\n");
    return true;
  }
  s.quitRefused = true;
  return false;
}

} // namespace

int runEditor(GLFWwindow *window, Session &s) {
  using Clock = std::chrono::steady_clock;
  // The players are served every 8 ms while any is linked (an edit leaves at once, after
  // the frame that made it), every 50 ms while none is (for the next to connect); a frame is
  // drawn only after input, after a change that shows (cursor, players, transport,
  // messages), and once a second otherwise: an idle editor then costs next to nothing, even
  // without vsync.
  const auto idleRedraw = std::chrono::milliseconds(1000);
  int framesToDraw = 2;
  auto lastDrawn = Clock::now();
  std::string shown;
  std::string titled = s.projectPath, sounding = soundtrackPath(s);
  for (;;) {
    // File > Open, New and Save as change the project: the title and the waveform follow.
    if (s.projectPath != titled) {
      titled = s.projectPath;
      setWindowTitle(window, windowTitle(titled));
    }
    if (s.waveform != nullptr && soundtrackPath(s) != sounding) {
      sounding = soundtrackPath(s);
      s.waveform->load(sounding);
    }
    const bool linked = s.server != nullptr && s.server->connectedPlayers() > 0;
    const bool closing = !waitForEvents(window, linked ? 0.008 : 0.05);
    const int signal = takeStopSignal();
    // Input that came before the request to end is handled first (keys typed, then Ctrl+C).
    if (closing || signal != 0 || s.quit) {
      if (takeInputArrived()) {
        newFrame();
        drawFrame(s, takeKeyPresses());
        endFrame(window);
      }
      if (mayQuit(window, s))
        return signal;
    }
    if (s.server != nullptr)
      s.server->poll();
    keepTransport(s); // what the next autosave keeps
    if (s.autosave != nullptr) {
      std::string error;
      if (!s.autosave->tick(s.model, editor::Autosave::Clock::now(), error) && !error.empty())
        s.view.message = "autosave failed: " + error;
    }
    reportPlayers(s);
    // Input settles over a frame or two (hover, popups); a change from outside needs one.
    if (takeInputArrived())
      framesToDraw = 3;
    else if (visibleState(s) != shown)
      framesToDraw = std::max(framesToDraw, 1);
    if (framesToDraw == 0 && Clock::now() - lastDrawn < idleRedraw)
      continue;
    framesToDraw = std::max(0, framesToDraw - 1);
    newFrame();
    drawFrame(s, takeKeyPresses());
    if (s.server != nullptr)
      s.server->poll(); // the frame's edits leave now, not after the next wait
    endFrame(window);
    lastDrawn = Clock::now();
    shown = visibleState(s);
  }
}


} // namespace editor_app
