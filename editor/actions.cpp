// Key presses and menu choices become model operations here; nothing else changes the
// document.
#include "actions.h"

#include "editor/project_file.h"
#include "editor/track_files.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace editor_app {

namespace {

int barRows(const Session &s) { return std::max(1, s.model.document().rpb * 4); }

// The last row holding a key in any track (End).
int lastKeyRow(const editor::Document &doc) {
  int last = 0;
  for (const editor::Track &t : doc.tracks)
    if (t.keyCount() > 0)
      last = std::max(last, t.key(t.keyCount() - 1).row);
  return last;
}

// The typed number, taken from the entry (which is then empty); false with the message
// said when it is not a whole number.
bool takeEntry(Session &s, float &value) {
  const std::string typed = s.view.entry;
  s.view.entry.clear();
  if (readNumber(typed, value))
    return true;
  s.view.message = "not a number: " + typed;
  return false;
}

bool setEntry(Session &s) {
  if (s.view.entry.empty())
    return false;
  float value = 0;
  if (!takeEntry(s, value))
    return false;
  if (s.model.currentTrack() < 0) {
    s.view.message = "no track to set a key on: a player adds tracks when it connects";
    return false;
  }
  s.model.setKey(value); // the same value again changes nothing, and still moves on
  s.model.moveCursor(0, s.view.editStep);
  return true;
}

void scaleByEntry(Session &s) {
  float factor = 0;
  if (s.view.entry.empty())
    s.view.message = "type the factor first, then *";
  else if (takeEntry(s, factor))
    s.model.scale(factor);
}

// Ctrl+L: the selection's rows become the loop; with no selection, or again, no loop.
void toggleLoop(Session &s) {
  if (s.server == nullptr)
    return;
  editor::Cursor first, last;
  s.model.selectedBlock(first, last);
  if (s.server->looping() || !s.model.selection().active) {
    s.server->clearLoop();
    if (!s.model.selection().active)
      s.view.message = "no loop (select the rows to loop, then Ctrl+L)";
    return;
  }
  s.server->setLoop(first.row, last.row);
}

// Actions that repeat while their key is held down; the others act once per press.
bool repeats(Action a) {
  switch (a) {
  case Action::CursorUp: case Action::CursorDown: case Action::PageUp: case Action::PageDown:
  case Action::TrackLeft: case Action::TrackRight: case Action::NextTrack:
  case Action::PreviousTrack: case Action::SelectUp: case Action::SelectDown:
  case Action::SelectLeft: case Action::SelectRight: case Action::SelectPageUp:
  case Action::SelectPageDown: case Action::Nudge: case Action::InsertRow:
  case Action::RemoveRow: case Action::NextBookmark: case Action::PreviousBookmark:
    return true;
  default:
    return false;
  }
}

std::string projectDirectory(const std::string &projectPath) {
  const std::filesystem::path dir = std::filesystem::path(projectPath).parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

} // namespace

bool readNumber(const std::string &text, float &value) {
  // Only what typeIntoEntry lets in, so strtof never sees "inf", "nan" or hexadecimal.
  if (text.empty() || text.find_first_not_of("0123456789.-+eE") != std::string::npos)
    return false;
  errno = 0;
  char *end = nullptr;
  const float read = std::strtof(text.c_str(), &end);
  if (end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(read))
    return false;
  value = read;
  return true;
}

bool typeIntoEntry(std::string &entry, unsigned int c) {
  const bool afterExponent = !entry.empty() && (entry.back() == 'e' || entry.back() == 'E');
  if ((c >= '0' && c <= '9') || c == '.') {
    entry.push_back(char(c));
    return true;
  }
  if (c == 'e' || c == 'E') {
    // One exponent, after a digit: "1e3", "1.5e-2".
    if (entry.find_first_of("eE") != std::string::npos || entry.find_first_of("0123456789") == std::string::npos)
      return false;
    entry.push_back('e');
    return true;
  }
  if ((c == '-' || c == '+') && afterExponent) {
    entry.push_back(char(c)); // the exponent's sign
    return true;
  }
  if (c == '-') {
    if (!entry.empty() && entry[0] == '-')
      entry.erase(0, 1);
    else
      entry.insert(entry.begin(), '-');
    return true;
  }
  return false;
}

namespace {

// "a, b, c" (and how many more past the first few).
std::string listNames(const std::vector<std::string> &names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < 3; ++i)
    text += (i ? ", " : "") + names[i];
  if (names.size() > 3)
    text += " and " + std::to_string(names.size() - 3) + " more";
  return text;
}

// True when the author just pressed the same key for exactly these emptied files; otherwise
// remembers them so that the next press of that key goes ahead.
bool confirmed(Session &s, Action action, const std::vector<std::string> &wouldEmpty) {
  std::vector<std::string> asked = wouldEmpty;
  asked.insert(asked.begin(), action == Action::Save ? "save" : "export");
  if (wouldEmpty.empty() || s.view.confirmEmptying == asked) {
    s.view.confirmEmptying.clear();
    return true;
  }
  s.view.confirmEmptying = asked;
  return false;
}

} // namespace

bool addTrack(Session &s, const std::string &name) {
  std::string error;
  if (s.model.addTrack(name, error))
    return true;
  s.view.message = "no track added: " + error;
  return false;
}

bool renameTrack(Session &s, int track, const std::string &name) {
  std::string error;
  if (s.model.renameTrack(track, name, error))
    return true;
  if (!error.empty())
    s.view.message = "not renamed: " + error;
  return false;
}

namespace {

void openNameBox(Session &s, View::NameBox box) {
  const int track = s.model.currentTrack();
  if (box == View::NameBox::Rename && track < 0) {
    s.view.message = "no track to rename";
    return;
  }
  s.view.openName = box;
  s.view.renaming = track;
  const std::string start = box == View::NameBox::Rename ? s.model.document().tracks[track].name() : "";
  std::snprintf(s.view.typedName, sizeof s.view.typedName, "%s", start.c_str());
}

void deleteTrack(Session &s) {
  const int track = s.model.currentTrack();
  std::string error;
  if (track < 0)
    s.view.message = "no track to delete";
  else if (s.server != nullptr ? !s.server->removeTrack(track, error) : !s.model.removeTrack(track))
    s.view.message = error;
}

} // namespace

void restoreTransport(Session &s) {
  const editor::Document::Transport t = s.model.document().transport;
  s.model.goToRow(std::clamp(t.row, 0, editor::kMaxRow));
  if (s.server != nullptr)
    s.server->setPlaying(t.playing);
}

void keepTransport(Session &s) {
  const bool playing = s.server != nullptr ? s.server->playing() : s.model.document().transport.playing;
  s.model.setTransport(playing, s.model.cursor().row);
}

namespace {

std::string tempoText(double bpm, int rpb) {
  char text[96];
  std::snprintf(text, sizeof text, "%.15g BPM, %d row%s a beat", bpm, rpb, rpb == 1 ? "" : "s");
  return text;
}

} // namespace

std::string tempoDifference(const Session &s) {
  const editor::Document &doc = s.model.document();
  const editor::DemoConfiguration &c = s.configuration;
  if (!s.configured || (c.bpm == doc.bpm && c.rpb == doc.rpb))
    return "";
  const std::string file = std::filesystem::path(s.configurationPath).filename().string();
  return file + ": " + tempoText(c.bpm, c.rpb) + "; the project: " + tempoText(doc.bpm, doc.rpb) +
         " (Ctrl+K takes the configuration's)";
}

bool takeConfigurationTempo(Session &s) {
  if (!s.configured) {
    s.view.message = "no configuration to take the tempo from";
    return false;
  }
  if (!s.model.setTempo(s.configuration.bpm, s.configuration.rpb)) {
    s.view.message = "the tempo is the configuration's already";
    return false;
  }
  s.view.message = "took the configuration's tempo: " + tempoText(s.configuration.bpm, s.configuration.rpb);
  return true;
}

bool restoreAutosave(Session &s) {
  editor::Document doc;
  std::string error;
  if (s.autosave->restore(doc, error)) {
    // The tempo and soundtrack stay as the project file (or the configuration) has them now:
    // they may have been changed there since the autosave was written.
    const editor::Document &now = s.model.document();
    doc.bpm = now.bpm;
    doc.rpb = now.rpb;
    doc.soundtrack = now.soundtrack;
    doc.given = now.given;
    s.model.replace(std::move(doc), true);
    restoreTransport(s);
    s.view.message = "restored the autosave: Ctrl+S saves it as the project";
    std::printf("[INFO]: restored the autosave %s\n", s.autosave->path().c_str());
  } else {
    s.view.message = "autosave not restored: " + error;
    std::fprintf(stderr, "[ERROR]: autosave not restored: %s\n", error.c_str());
  }
  std::fflush(stdout);
  return error.empty();
}

namespace {

// The document a project starts from when its file does not set them: the configuration's
// tempo, soundtrack and tracks.
void applyConfiguration(const Session &s, const std::string &projectPath, editor::Document &doc) {
  if (s.configured)
    editor::applyDemoConfiguration(s.configuration, projectPath, doc);
}

// The editor works on `path` from now on: its autosave goes beside it, and an autosave an
// earlier session left there is offered back.
void workOn(Session &s, const std::string &path) {
  s.projectPath = path;
  if (s.autosave != nullptr) {
    s.autosave->retarget(path);
    s.view.offerAutosave = s.autosave->pending();
  }
  s.view.confirmEmptying.clear();
}

} // namespace

void requestFile(Session &s, View::FileBox box, bool changesAnswered) {
  const bool dropsWork = box != View::FileBox::SaveAs && s.model.modified() && !changesAnswered;
  if (dropsWork) {
    s.view.afterDiscard = box;
    s.view.askDiscard = true;
    return;
  }
  s.view.openFile = box;
  const std::string start = box == View::FileBox::New ? (std::filesystem::path(projectDirectory(s.projectPath)) /
                                                         "new-project.json").lexically_normal().string()
                                                      : s.projectPath;
  std::snprintf(s.view.typedPath, sizeof s.view.typedPath, "%s", start.c_str());
}

bool newProject(Session &s, const std::string &path) {
  if (path.empty()) {
    s.view.message = "no project made: type the new project's file name";
    return false;
  }
  if (editor::projectExists(path)) {
    s.view.message = "no project made: " + path + " exists already (File > Open opens it)";
    return false;
  }
  editor::Document doc;
  applyConfiguration(s, path, doc);
  // Unsaved until the first Ctrl+S writes it; the transport stays as it is.
  doc.transport = s.model.document().transport;
  s.model.replace(std::move(doc), true);
  workOn(s, path);
  s.view.message = "new project " + path + ": Ctrl+S writes it";
  return true;
}

bool openProject(Session &s, const std::string &path) {
  editor::Document doc;
  std::string error;
  if (!editor::loadProject(path, doc, error)) {
    s.view.message = "not opened: " + error;
    return false;
  }
  applyConfiguration(s, path, doc);
  s.model.replace(std::move(doc));
  restoreTransport(s);
  s.savedTransport = s.model.document().transport;
  workOn(s, path);
  s.view.message = "opened " + path;
  return true;
}

bool saveProjectAs(Session &s, const std::string &path, bool overwrite) {
  if (path.empty()) {
    s.view.message = "not saved: type the file name to save the project as";
    return false;
  }
  const bool other = std::filesystem::path(path).lexically_normal() !=
                     std::filesystem::path(s.projectPath).lexically_normal();
  if (other && editor::projectExists(path) && !overwrite) {
    s.view.askOverwrite = true;
    s.view.message = path + " exists: replace it?";
    return false;
  }
  const std::string was = s.projectPath;
  workOn(s, path);
  s.view.offerAutosave = false; // the file is replaced by this project, its autosave too
  if (saveProject(s)) {
    // The old file's unsaved work is in the new file now.
    if (other && s.autosave != nullptr)
      std::remove(editor::autosavePath(was).c_str());
    return true;
  }
  // Not written: the editor stays on the file it had.
  workOn(s, was);
  s.view.offerAutosave = false;
  return false;
}

bool saveProject(Session &s) {
  keepTransport(s);
  std::string error;
  const std::vector<bool> leaveOut =
      s.server != nullptr ? s.server->leftoverTracks() : std::vector<bool>();
  if (!editor::saveProject(s.projectPath, s.model.document(), error, &leaveOut)) {
    s.view.message = "not saved: " + error;
    return false;
  }
  s.model.markSaved();
  s.savedTransport = s.model.document().transport;
  if (s.autosave != nullptr)
    s.autosave->discard();
  s.view.message = "saved " + s.projectPath;
  if (s.server == nullptr)
    return true;
  // A player's save writes what the editor holds: a track the editor has no keys for would
  // empty a track file that has them, beside the project or wherever the player runs. That
  // needs the author's second press.
  const std::string dir = projectDirectory(s.projectPath);
  const std::vector<int> requested = s.server->requestedTracks();
  const std::vector<bool> edited = s.model.editedTracks();
  const std::vector<std::string> besideProject = editor::tracksSavingWouldEmpty(s.model.document(), requested, dir);
  const std::vector<std::string> wouldEmpty =
      editor::tracksSavingWouldEmpty(s.model.document(), requested, dir, &edited);
  if (!confirmed(s, Action::Save, wouldEmpty)) {
    const std::string what =
        besideProject.size() == wouldEmpty.size()
            ? "that would empty the track files of " + listNames(wouldEmpty) + ", which hold keys"
            : "that could empty the track files of " + listNames(wouldEmpty) +
                  ", which have no keys here and were never edited (a player's files may hold keys)";
    s.view.message += "; players not told to save: " + what + " (Ctrl+S again to empty them)";
    std::string all;
    for (const std::string &name : wouldEmpty)
      all += (all.empty() ? "" : ", ") + name;
    std::printf("[INFO]: players not told to save: their save could empty the track files of %s; "
                "Ctrl+S again to empty them\n", all.c_str());
    std::fflush(stdout);
    return true;
  }
  s.server->saveTracks();
  return true;
}

bool exportTrackFiles(Session &s) {
  const std::string dir = projectDirectory(s.projectPath);
  const editor::Document &doc = s.model.document();
  const std::vector<bool> leaveOut =
      s.server != nullptr ? s.server->leftoverTracks() : std::vector<bool>();
  std::vector<int> written;
  for (size_t i = 0; i < doc.tracks.size(); ++i)
    if (i >= leaveOut.size() || !leaveOut[i])
      written.push_back(static_cast<int>(i));
  const std::vector<std::string> wouldEmpty = editor::tracksSavingWouldEmpty(doc, written, dir);
  if (!confirmed(s, Action::ExportTracks, wouldEmpty)) {
    s.view.message = "track files not written: that would empty the track files of " +
                     listNames(wouldEmpty) + ", which hold keys (Ctrl+E again to empty them)";
    return false;
  }
  std::string error;
  if (!editor::writeTrackFiles(doc, dir, error, &leaveOut)) {
    s.view.message = "track files not written: " + error;
    return false;
  }
  s.view.message = "track files written to " + dir;
  return true;
}

void perform(Session &s, Action action, double amount) {
  editor::Model &m = s.model;
  if (action != Action::Save && action != Action::ExportTracks)
    s.view.confirmEmptying.clear(); // a second press confirms only right after the first
  const int bar = barRows(s);
  // A message lasts until the next action; so does a quit that was refused.
  s.view.message.clear();
  s.quitRefused = false;
  switch (action) {
  case Action::CursorUp: m.moveCursor(0, -1); break;
  case Action::CursorDown: m.moveCursor(0, 1); break;
  case Action::PageUp: m.moveCursor(0, -bar); break;
  case Action::PageDown: m.moveCursor(0, bar); break;
  case Action::FirstRow: m.goToRow(0); break;
  case Action::LastRow: m.goToRow(lastKeyRow(m.document())); break;
  case Action::TrackLeft: case Action::PreviousTrack: m.moveCursor(-1, 0); break;
  case Action::TrackRight: case Action::NextTrack: m.moveCursor(1, 0); break;
  case Action::SelectUp: m.moveCursor(0, -1, true); break;
  case Action::SelectDown: m.moveCursor(0, 1, true); break;
  case Action::SelectPageUp: m.moveCursor(0, -bar, true); break;
  case Action::SelectPageDown: m.moveCursor(0, bar, true); break;
  case Action::SelectLeft: m.moveCursor(-1, 0, true); break;
  case Action::SelectRight: m.moveCursor(1, 0, true); break;
  case Action::SetKey: setEntry(s); break;
  case Action::CancelEntry:
    s.view.entry.clear();
    m.clearSelection();
    break;
  case Action::DeleteKeys: m.deleteSelection(); break;
  case Action::CycleInterpolation: m.cycleInterpolation(); break;
  case Action::SetStep: m.setInterpolation(KEY_STEP); break;
  case Action::SetLinear: m.setInterpolation(KEY_LINEAR); break;
  case Action::SetSmooth: m.setInterpolation(KEY_SMOOTH); break;
  case Action::SetRamp: m.setInterpolation(KEY_RAMP); break;
  case Action::Scale: scaleByEntry(s); break;
  case Action::StepDown: s.view.editStep = std::max(0, s.view.editStep - 1); break;
  case Action::StepUp: s.view.editStep = std::min(kMaxEditStep, s.view.editStep + 1); break;
  case Action::Loop: toggleLoop(s); break;
  case Action::Copy: ImGui::SetClipboardText(m.copy().c_str()); break;
  case Action::Cut: ImGui::SetClipboardText(m.cut().c_str()); break;
  case Action::Paste: {
    const char *text = ImGui::GetClipboardText();
    std::string error, dropped;
    if (text == nullptr || !m.paste(text, error, &dropped))
      s.view.message = "nothing pasted: " + (text == nullptr ? std::string("the clipboard is empty") : error);
    else if (!dropped.empty())
      s.view.message = "pasted; left out " + dropped;
    break;
  }
  case Action::Undo: {
    std::string refused;
    if (!m.undo(&refused))
      s.view.message = refused.empty() ? "nothing to undo" : refused;
    break;
  }
  case Action::Redo: {
    std::string refused;
    if (!m.redo(&refused))
      s.view.message = refused.empty() ? "nothing to redo" : refused;
    break;
  }
  case Action::Mute:
    if (!m.toggleMute() && m.currentTrack() < 0)
      s.view.message = "no track to mute";
    break;
  case Action::AddTrack: openNameBox(s, View::NameBox::Add); break;
  case Action::RenameTrack: openNameBox(s, View::NameBox::Rename); break;
  case Action::DeleteTrack: deleteTrack(s); break;
  case Action::Interpolate: m.interpolateSelection(); break;
  case Action::InsertRow: m.insertRow(); break;
  case Action::RemoveRow: m.backspaceRow(); break;
  case Action::Nudge: m.nudge(float(amount)); break;
  case Action::ToggleBookmark: m.toggleBookmark(); break;
  case Action::NextBookmark: m.nextBookmark(); break;
  case Action::PreviousBookmark: m.previousBookmark(); break;
  case Action::GoToRow: s.view.openGoTo = true; break;
  case Action::PlayPause:
    if (s.server != nullptr)
      s.server->setPlaying(!s.server->playing());
    break;
  case Action::ToggleFollow:
    if (s.server != nullptr)
      s.server->setFollowing(!s.server->following());
    break;
  case Action::Save: saveProject(s); break;
  case Action::ExportTracks: exportTrackFiles(s); break;
  case Action::Help: s.view.showHelp = !s.view.showHelp; break;
  case Action::TakeTempo: takeConfigurationTempo(s); break;
  }
}

void handleKeyboard(Session &s, const std::vector<KeyPress> &presses) {
  ImGuiIO &io = ImGui::GetIO();
  // The go-to-row box and the autosave offer keep the keyboard; an open menu does not: the
  // grid's keys close it and act, Escape only closes it.
  for (const char *box : {"Go to row", "Autosave", "Track name", "Unsaved changes", "Project file",
                          "Autosave of the project"})
    if (ImGui::IsPopupOpen(box))
      return;
  if (io.WantTextInput)
    return;
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && !presses.empty()) {
    ImGui::ClosePopupsExceptModals();
    if (presses.size() == 1 && presses[0].key == GLFW_KEY_ESCAPE)
      return;
  }
  // Characters: a number being typed takes digits, '.' and '-' (with Ctrl or Alt held a
  // character belongs to a shortcut instead).
  if (!io.KeyCtrl && !io.KeyAlt)
    for (ImWchar c : io.InputQueueCharacters)
      typeIntoEntry(s.view.entry, c);
  for (const KeyPress &press : presses) {
    if (press.key == GLFW_KEY_BACKSPACE && press.mods == MOD_NONE) {
      // Backspace corrects the number before it edits the track; the presses (and repeats)
      // that go on once the number is gone still belong to the correction.
      if (!s.view.entry.empty()) {
        s.view.entry.pop_back();
        s.view.correcting = true;
        continue;
      }
      if (s.view.correcting) {
        s.view.correcting = press.repeat; // the key held on, or the one press too many
        continue;
      }
    } else {
      s.view.correcting = false;
    }
    const Binding *b = findBinding(press.key, press.mods);
    if (b != nullptr && (!press.repeat || repeats(b->action)))
      perform(s, b->action, b->amount);
  }
}

} // namespace editor_app
