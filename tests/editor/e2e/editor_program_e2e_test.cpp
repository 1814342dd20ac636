// The editor program end to end: the real editor and the real player on a copy of the
// example, each on a private X server, in a network namespace of the test's own so that the
// player's fixed port 1338 is free. Keys typed into the editor's window (xdotool, through the
// X server's input) must change the player's picture, Space must pause it, and Ctrl+S must
// make the player write track files identical to the ones the editor writes itself.
#include "temp_dir.h"
#include "virtual_display.h"

#include "editor/project_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using display_test::Rgb;
using display_test::VirtualDisplay;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const char *const PLAYER_TITLE = "shader system : tunnel of tiles";
const char *const EDITOR_TITLE = "shader system editor : sync-project.json";
const char *const TRACKS[] = {"flash", "cam.x", "cam.y", "palette.x", "palette.y", "palette.z"};

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool waitUntil(const std::function<bool()> &done, Clock::duration timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (done())
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// A program run in the background with its output in files; stopped when destroyed.
class Process {
public:
  // `exitStatusChecked`: the test reads the exit status. In a sanitizer build the OpenGL
  // driver's allocations, freed by no one once the window system is shut down, would turn
  // every exit status into 1 (the leak checker's, naming no module a suppression could name),
  // so leak checking is off for such a process.
  Process(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
          const std::string &display, bool exitStatusChecked = false)
      : out(dir + "/" + fs::path(program).filename().string() + ".out") {
    pid = fork();
    if (pid != 0)
      return;
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("DISPLAY", display.c_str(), 1);
    if (exitStatusChecked) {
      const char *asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
    }
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ~Process() {
    if (pid <= 0)
      return;
    kill(pid, SIGTERM);
    if (!waitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 5s)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;

  std::string output() const { return readFile(out); }

  void signal(int number) const { kill(pid, number); }
  // The exit status as waitpid gives it, or -1 when the process is still running at the end.
  int waitForEnd(Clock::duration timeout) {
    int status = -1;
    if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout))
      return -1;
    pid = -1;
    return status;
  }

private:
  pid_t pid = -1;
  std::string out;
};

// The player's picture at a grid of points above the title, where the tunnel's wall shows.
struct Picture {
  std::vector<Rgb> px;
  double mean(int channel) const {
    double sum = 0;
    for (const Rgb &p : px)
      sum += p[channel];
    return px.empty() ? -1 : sum / double(px.size());
  }
  bool same(const Picture &o) const {
    if (px.size() != o.px.size() || px.empty())
      return false;
    for (size_t i = 0; i < px.size(); ++i)
      for (int c = 0; c < 3; ++c)
        if (std::abs(px[i][c] - o.px[i][c]) > 6)
          return false;
    return true;
  }
  std::string describe() const {
    char text[128];
    std::snprintf(text, sizeof text, "%zu points, mean red %.1f green %.1f blue %.1f", px.size(), mean(0),
                  mean(1), mean(2));
    return text;
  }
};

class EditorSession : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(display.ok()) << display.error();
    demo = dir.file("demo");
    edits = dir.file("editor");
    fs::copy(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo", demo, fs::copy_options::recursive);
    for (const char *name : TRACKS)
      fs::remove(demo + "/sync_" + name + ".track"); // only a save can bring them back
    fs::create_directory(edits);

    // The project: the example's tempo and tracks, each holding one key at row 0; white
    // light (palette 1, 1, 1) so the wall shows in every channel. From row 1 on the light has
    // no blue: a blue picture is row 0, whatever the load, so the test waits for that state.
    editor::Document doc;
    doc.bpm = 120;
    doc.rpb = 8;
    doc.soundtrack = "../demo/music/loop.ogg";
    for (const char *name : TRACKS) {
      editor::Track track(name);
      const bool light = std::strncmp(name, "palette", 7) == 0;
      ASSERT_TRUE(track.set({0, light ? 1.0f : 0.0f, KEY_STEP}));
      if (std::strcmp(name, "palette.z") == 0) {
        ASSERT_TRUE(track.set({1, 0.0f, KEY_STEP}));
      }
      doc.tracks.push_back(std::move(track));
    }
    std::string error;
    ASSERT_TRUE(editor::saveProject(edits + "/sync-project.json", doc, error)) << error;
  }

  // Presses keys in the editor's window through the X server, each held long enough to be
  // seen by a frame. `keys` is in xdotool's names, e.g. "ctrl+s".
  void press(const std::string &keys) {
    const std::string command = "DISPLAY=" + display.name() + " xdotool windowfocus --sync " +
                                std::to_string(editorWindow) + " keydown " + keys + " sleep 0.12 keyup " +
                                keys + " sleep 0.05";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  Picture picture() const {
    Picture p;
    std::vector<std::array<int, 2>> at;
    for (int y = 330; y <= 510; y += 60)
      for (int x = 60; x <= 900; x += 70)
        at.push_back({x, y});
    p.px = display.pixels(playerWindow, at);
    return p;
  }

  // Row 0 is the only row with blue light (see SetUp).
  static bool atRowZero(const Picture &p) { return p.mean(2) > 15.0; }
  static bool pastRowZero(const Picture &p) { return p.mean(2) < 2.0; }

  // Pauses with Space and goes to row 0 with Home: a paused editor sends its cursor's row to
  // the players when it changes. The picture turning blue shows the player at row 0; as the
  // pause went before the seek on the same link, the player is paused there too. That
  // picture is returned in `atZero`. The cursor may still be on row 0 when the player is
  // not (row reports lag), so Down comes first; should the editor take Down and Home in one
  // frame (a loaded machine), its cursor does not change and the pair is pressed again.
  bool pauseAtRowZero(Picture &atZero) {
    press("space");
    for (int attempt = 0; attempt < 4; ++attempt) {
      press("Down");
      press("Home");
      if (waitUntil([&] { return atRowZero(atZero = picture()); }, 8s))
        return true;
    }
    return false;
  }

  TempDir dir;
  VirtualDisplay display{2300, 1000};
  std::string demo, edits;
  unsigned long playerWindow = 0, editorWindow = 0;
};

TEST_F(EditorSession, KeysTypedInTheEditorDriveThePlayerAndItsSave) {
  Process editorProcess(SHADER_SYSTEM_EDITOR, {"sync-project.json"}, edits, display.name());
  ASSERT_TRUE(waitUntil([&] { return (editorWindow = display.findWindow(EDITOR_TITLE)) != 0; }, 20s))
      << editorProcess.output();
  // Beside the player's window, so that neither covers the other.
  const std::string move = "DISPLAY=" + display.name() + " xdotool windowmove " +
                           std::to_string(editorWindow) + " 1000 0";
  ASSERT_EQ(std::system(move.c_str()), 0);
  ASSERT_TRUE(waitUntil([&] { return editorProcess.output().find("listening for players") != std::string::npos; }, 20s))
      << editorProcess.output();

  Process player(SHADER_SYSTEM_EXECUTABLE, {"configuration.json"}, demo, display.name());
  ASSERT_TRUE(waitUntil([&] { return (playerWindow = display.findWindow(PLAYER_TITLE)) != 0; }, 30s))
      << player.output();
  ASSERT_TRUE(waitUntil([&] { return editorProcess.output().find("connected") != std::string::npos; }, 30s))
      << "the player never connected:\n" << editorProcess.output() << player.output();

  // The editor starts out playing, so the player runs past row 0 (no blue any more); Space
  // pauses it, Home takes it back to row 0, Space plays it again.
  Picture moving, paused;
  EXPECT_TRUE(waitUntil([&] { return pastRowZero(moving = picture()); }, 20s))
      << "the player does not run: " << moving.describe();
  ASSERT_TRUE(pauseAtRowZero(paused)) << "Space and Home did not pause the player at row 0: "
                                      << paused.describe() << "\n"
                                      << editorProcess.output() << player.output();
  // A paused player holds its picture; a player still playing would leave row 0 within 1/16 s.
  // (A row the editor sets must show that row: its nearest sample frame can lie in the row
  // before, whose picture a later seek would then replace.)
  std::string seen;
  bool held = true;
  for (int look = 0; look < 7; ++look) {
    std::this_thread::sleep_for(100ms);
    const Picture now = picture();
    held = held && now.same(paused);
    seen += "\n  " + now.describe() + (now.same(paused) ? "" : " (moved)");
  }
  EXPECT_TRUE(held) << "the paused player's picture moved: paused at " << paused.describe()
                    << ", then" << seen;
  press("space");
  EXPECT_TRUE(waitUntil([&] { return pastRowZero(moving = picture()); }, 20s))
      << "Space did not start the player again: " << moving.describe();
  Picture white;
  ASSERT_TRUE(pauseAtRowZero(white)) << "Space and Home did not pause the player at row 0 again: "
                                     << white.describe();
  ASSERT_GT(white.mean(0), 15.0) << white.describe();

  // Tab to palette.x (after flash, cam.x, cam.y), type 0, Enter: no red light any more.
  press("Tab");
  press("Tab");
  press("Tab");
  press("ctrl+bracketleft"); // edit step 0: Enter leaves the cursor, and the paused player, here
  press("0");
  press("Return");
  Picture edited;
  EXPECT_TRUE(waitUntil([&] { return (edited = picture()).mean(0) < 2.0; }, 20s))
      << "the key typed into the editor did not reach the picture: " << edited.describe()
      << " (before: " << white.describe() << ")";
  EXPECT_NEAR(edited.mean(1), white.mean(1), 6.0) << "green should not change";

  press("ctrl+z");
  Picture undone;
  EXPECT_TRUE(waitUntil([&] { return (undone = picture()).same(white); }, 20s))
      << "undo did not bring the picture back: " << undone.describe() << " (expected "
      << white.describe() << ")";
  press("ctrl+y");
  EXPECT_TRUE(waitUntil([&] { return (edited = picture()).mean(0) < 2.0; }, 20s))
      << "redo did not reach the picture: " << edited.describe();

  // Ctrl+S: the project is saved and the player writes its track files; then the editor's
  // own export must give the same bytes.
  press("ctrl+s");
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const char *name : TRACKS)
          if (!fs::exists(demo + "/sync_" + std::string(name) + ".track"))
            return false;
        return true;
      },
      20s))
      << "the player wrote no track files after Ctrl+S:\n" << player.output();
  press("ctrl+e");
  ASSERT_TRUE(waitUntil([&] { return fs::exists(edits + "/sync_palette.z.track"); }, 20s))
      << editorProcess.output();
  for (const char *name : TRACKS) {
    const std::string file = "sync_" + std::string(name) + ".track";
    EXPECT_EQ(readFile(demo + "/" + file), readFile(edits + "/" + file)) << file;
  }
  // palette.x holds the typed key: one key, row 0, value 0.0, step.
  const std::string typed = readFile(edits + "/sync_palette.x.track");
  EXPECT_EQ(typed, std::string("\x01\0\0\0\0\0\0\0\0\0\0\0\0", 13));

  editor::Document saved;
  std::string error;
  ASSERT_TRUE(editor::loadProject(edits + "/sync-project.json", saved, error)) << error;
  const int palette = saved.findTrack("palette.x");
  ASSERT_GE(palette, 0);
  ASSERT_EQ(saved.tracks[palette].keyCount(), 1);
  EXPECT_EQ(saved.tracks[palette].key(0).value, 0.0f);
}

// Unsaved work kept in the autosave file is offered back at the next start: Enter restores
// it (and Ctrl+S makes it the project), Escape drops it (and the project stays as it was).
// Connects to port 1338 of this network as a player does and greets: true once the editor's
// answer has come, within a bound.
bool greetedOnPort1338() {
  const auto end = Clock::now() + 20s;
  while (Clock::now() < end) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(1338);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        send(fd, "hello, synctracker!", 19, MSG_NOSIGNAL) == 19) {
      timeval wait{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char answer[12];
      size_t got = 0;
      ssize_t n = 0;
      while (got < sizeof answer && (n = recv(fd, answer + got, sizeof answer - got, 0)) > 0)
        got += size_t(n);
      close(fd);
      return got == sizeof answer && std::memcmp(answer, "hello, demo!", 12) == 0;
    }
    close(fd);
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST_F(EditorSession, TheAutosaveIsOfferedBackAtTheNextStart) {
  const std::string project = edits + "/sync-project.json", autosave = project + ".autosave";
  const std::string original = readFile(project);
  editor::Document kept;
  std::string error;
  ASSERT_TRUE(editor::loadProject(project, kept, error)) << error;
  ASSERT_TRUE(kept.tracks[3].set({3, 0.25f, KEY_SMOOTH}));
  const std::string keptText = editor::projectText(kept);

  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "drop");
    std::ofstream(autosave, std::ios::binary) << keptText;
    Process editorProcess(SHADER_SYSTEM_EDITOR, {"sync-project.json"}, edits, display.name());
    ASSERT_TRUE(waitUntil([&] { return (editorWindow = display.findWindow(EDITOR_TITLE)) != 0; }, 20s))
        << editorProcess.output();
    // While it asks, a player links: the greeting is answered.
    EXPECT_TRUE(greetedOnPort1338()) << editorProcess.output();
    press(restore ? "Return" : "Escape");
    const char *answered = restore ? "[INFO]: restored the autosave " : "[INFO]: dropped the autosave ";
    ASSERT_TRUE(waitUntil([&] { return editorProcess.output().find(answered) != std::string::npos; }, 20s))
        << "the editor did not go on after the answer: " << editorProcess.output();
    if (restore) {
      press("ctrl+s");
      EXPECT_TRUE(waitUntil([&] { return readFile(project) == keptText; }, 20s)) << readFile(project);
    } else {
      EXPECT_EQ(readFile(project), original);
    }
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(autosave); }, 20s)) << "the autosave file stays";
  }
}

// The flash track's key at row 0 in a project or autosave file, or "none".
std::string flashAtRowZero(const std::string &file) {
  editor::Document doc;
  std::string error;
  if (!editor::loadProject(file, doc, error))
    return "unreadable: " + error;
  const int t = doc.findTrack("flash");
  const track_key *k = t >= 0 ? doc.tracks[t].find(0) : nullptr;
  return k != nullptr ? std::to_string(k->value) : "none";
}

// Unsaved edits survive the editor's end however it comes: Ctrl+C, SIGTERM and SIGHUP keep
// them in the autosave before the editor ends; the autosave written in the background a
// moment after an edit survives even SIGKILL. The next start offers them back.
TEST_F(EditorSession, UnsavedEditsSurviveStopSignalsAndAKill) {
  const std::string project = edits + "/sync-project.json", autosave = project + ".autosave";
  const struct {
    const char *name;
    int signal;
    const char *value; // typed into flash at row 0
  } cases[] = {{"SIGINT", SIGINT, "2"}, {"SIGTERM", SIGTERM, "3"}, {"SIGHUP", SIGHUP, "4"}, {"SIGKILL", SIGKILL, "5"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(autosave);
    Process editorProcess(SHADER_SYSTEM_EDITOR, {"sync-project.json", "--port", "0"}, edits, display.name(), true);
    ASSERT_TRUE(waitUntil([&] { return editorProcess.output().find("listening for players") != std::string::npos; }, 20s))
        << editorProcess.output();
    ASSERT_TRUE(waitUntil([&] { return (editorWindow = display.findWindow(EDITOR_TITLE)) != 0; }, 20s));
    press(c.value);
    press("Return");
    const std::string wanted = std::to_string(std::stof(c.value));
    // Written a moment after the edit, with no quit: well within the bound. For the stop
    // signals it is removed again, so only the signal's own write can bring it back.
    ASSERT_TRUE(waitUntil([&] { return flashAtRowZero(autosave) == wanted; }, 20s))
        << "no autosave after the edit: " << flashAtRowZero(autosave) << "\n" << editorProcess.output();
    if (c.signal != SIGKILL)
      fs::remove(autosave);
    editorProcess.signal(c.signal);
    const int status = editorProcess.waitForEnd(20s);
    if (c.signal == SIGKILL)
      EXPECT_TRUE(WIFSIGNALED(status)) << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal)
          << status << "\n" << editorProcess.output();
    EXPECT_EQ(flashAtRowZero(autosave), wanted) << editorProcess.output();
    EXPECT_EQ(flashAtRowZero(project), std::to_string(0.0f)) << "the project file is only written by a save";
  }
}

// When the display goes away (the X server ends), the unsaved edit is kept before the editor
// ends. The screen is smaller than the editor's usual window, which then fits the screen.
TEST_F(EditorSession, UnsavedEditsSurviveTheLossOfTheDisplay) {
  const std::string autosave = edits + "/sync-project.json.autosave";
  auto own = std::make_unique<VirtualDisplay>(1024, 600);
  ASSERT_TRUE(own->ok()) << own->error();
  Process editorProcess(SHADER_SYSTEM_EDITOR, {"sync-project.json", "--port", "0"}, edits, own->name(), true);
  ASSERT_TRUE(waitUntil([&] { return editorProcess.output().find("listening for players") != std::string::npos; }, 20s))
      << editorProcess.output();
  ASSERT_TRUE(waitUntil([&] { return (editorWindow = own->findWindow(EDITOR_TITLE)) != 0; }, 20s));
  int width = 0, height = 0;
  const std::string place = own->describeWindow(editorWindow);
  ASSERT_EQ(std::sscanf(place.c_str(), "%d x %d", &width, &height), 2) << place;
  EXPECT_LE(width, 1024) << place;
  EXPECT_LE(height, 600) << place;
  const std::string typing = "DISPLAY=" + own->name() + " xdotool windowfocus --sync " + std::to_string(editorWindow) +
                             " type --delay 120 7 && DISPLAY=" + own->name() + " xdotool key --delay 120 Return";
  ASSERT_EQ(std::system(typing.c_str()), 0);
  // The edit is in the model once the background autosave has it; then the display goes.
  ASSERT_TRUE(waitUntil([&] { return flashAtRowZero(autosave) == std::to_string(7.0f); }, 20s))
      << editorProcess.output();
  fs::remove(autosave);
  own.reset();
  const int status = editorProcess.waitForEnd(20s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << editorProcess.output();
  EXPECT_EQ(flashAtRowZero(autosave), std::to_string(7.0f)) << editorProcess.output();
  EXPECT_NE(editorProcess.output().find("the connection to the display is lost"), std::string::npos)
      << editorProcess.output();
}

// Makes the test process's own network namespace with its loopback up; children inherit it.
bool privateNetwork(std::string &why) {
  if (unshare(CLONE_NEWNET) != 0) {
    why = std::string("no private network namespace (") + std::strerror(errno) + "; needs root)";
    return false;
  }
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &request) == 0);
  if (s >= 0)
    close(s);
  if (!up)
    why = "cannot bring the private loopback up";
  return up;
}

} // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) {
    std::printf("Xvfb or xdotool missing: editor end-to-end test skipped\n");
    return 77;
  }
  std::string why;
  if (!privateNetwork(why)) {
    std::printf("%s: editor end-to-end test skipped\n", why.c_str());
    return 77;
  }
  return RUN_ALL_TESTS();
}
