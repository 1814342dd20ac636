// The keyframe editor's entry point: reads the project and the demo's configuration, opens
// the window, listens for players, then runs the editor until it is asked to end (its
// window, File > Quit, a stop signal), keeping any unsaved work.
#include "actions.h"
#include "display_lost.h"
#include "options.h"
#include "startup.h"
#include "stop_signals.h"
#include "window.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace editor_app;

int main(int argc, char **argv) {
  Options options;
  std::string error;
  if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "[ERROR]: %s\n%s", error.c_str(), usage());
    return 2;
  }
  if (options.help || options.version) {
    std::printf("%s", options.help ? usage() : "shader-system " SHADER_SYSTEM_VERSION "\n");
    return 0;
  }

  if (!checkImportTarget(options, error)) {
    std::fprintf(stderr, "[ERROR]: --import: %s\n", error.c_str());
    return 1;
  }
  catchStopSignals();
  removeSaveLeftovers(options.projectPath);

  editor::Document document;
  if (!readProject(options.projectPath, document, error)) {
    std::fprintf(stderr, "[ERROR]: %s\n", error.c_str());
    return 1;
  }
  editor::Model model;
  Session session(model);
  if (!readConfiguration(options, document, error, &session)) {
    std::fprintf(stderr, "[ERROR]: --config: %s\n", error.c_str());
    return 1;
  }
  if (!importTracks(options.importDir, document, error)) {
    std::fprintf(stderr, "[ERROR]: --import: %s\n", error.c_str());
    return 1;
  }
  const bool imported = !options.importDir.empty(); // not in the project file until saved
  model.reset(std::move(document), imported);
  editor::Autosave autosave(options.projectPath);
  session.projectPath = options.projectPath;
  reportTempoDifference(session);
  session.autosave = &autosave;

  GLFWwindow *window = openWindow(windowTitle(options.projectPath).c_str(), 1280, 760, error);
  if (window == nullptr) {
    std::fprintf(stderr, "[ERROR]: %s\n", error.c_str());
    return 1;
  }
  editor::LinkServer server(model);
  listenForPlayers(server, options, session);
  restoreTransport(session);
  session.savedTransport = model.document().transport;
  if (!offerAutosave(window, session)) {
    closeWindow(window);
    return 0;
  }
  onDisplayLost([&session] { keepUnsavedWork(session); });

  Waveform waveform;
  waveform.load(soundtrackPath(session));
  session.waveform = &waveform;

  const int signal = runEditor(window, session);

  closeWindow(window);
  return signal != 0 ? 128 + signal : 0;
}
