// The editor program's own load on the machine: the real editor on a virtual display, its
// processor time over a few seconds of wall time read from /proc, as a share of one core.
// Idle (a project, no player) and following a player that plays at 60 frames a second and
// reports each new row (the real sync library, in this process, on loopback). Goals: idle at
// most 5 % of a core, following at most 10 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "sync/device.h"
#include "temp_dir.h"
#include "virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;

// utime + stime of a process, in seconds.
double cpuSeconds(pid_t pid)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i)
    fields >> skip;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Editor {
  pid_t pid = -1;
  std::string out;
  ~Editor()
  {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // The port it listens on, once it says so; 0 at the deadline.
  int port(Clock::duration timeout) const
  {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      std::ifstream in(out);
      std::string line;
      while (std::getline(in, line)) {
        const size_t at = line.rfind(':');
        if (line.rfind("listening for players on ", 0) == 0 && at != std::string::npos)
          return std::stoi(line.substr(at + 1));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }
};

void start(Editor &e, const test_support::TempDir &dir, const std::string &display)
{
  e.out = dir.file("editor.out");
  e.pid = fork();
  if (e.pid != 0)
    return;
  if (chdir(dir.path().c_str()) != 0)
    _exit(127);
  const int fd = open("editor.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  dup2(fd, 2);
  setenv("DISPLAY", display.c_str(), 1);
  execl(SHADER_SYSTEM_EDITOR, SHADER_SYSTEM_EDITOR, "--port", "0", nullptr);
  _exit(127);
}

void editorLoad(benchmark::State &state)
{
  const bool following = state.range(0) != 0;
  test_support::TempDir dir;
  display_test::VirtualDisplay display(1280, 800);
  if (!dir.ok() || !display.ok()) {
    state.SkipWithError("no virtual display");
    return;
  }
  dir.write("configuration.json",
            R"({"music": {"BPM": 120}, "sync": {"RPB": 8},
                "tracks": [{"type": "float1", "name": {"track": "flash"}},
                           {"type": "float2", "name": {"track": "cam"}}]})");
  Editor editor;
  start(editor, dir, display.name());
  const int port = editor.port(std::chrono::seconds(20));
  if (port == 0 || !display.waitForWindow("shader system editor : sync-project.json", std::chrono::seconds(20))) {
    state.SkipWithError("the editor did not start");
    return;
  }
  sync_device *player = sync_create_device("sync");
  if (player == nullptr) {
    state.SkipWithError("no sync device");
    return;
  }
  sync_get_track(player, "flash");
  sync_get_track(player, "cam.x");
  if (following && sync_tcp_connect(player, "127.0.0.1", static_cast<unsigned short>(port)) != 0) {
    sync_destroy_device(player);
    state.SkipWithError("the player could not connect");
    return;
  }
  struct Transport {
    int playing = 1;
    static void pause(void *p, int flag) { static_cast<Transport *>(p)->playing = !flag; }
    static void setRow(void *, int) {}
    static int isPlaying(void *p) { return static_cast<Transport *>(p)->playing; }
  } transport;
  const sync_cb callbacks = {Transport::pause, Transport::setRow, Transport::isPlaying};
  const auto measured = std::chrono::seconds(5);
  double share = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const double cpu0 = cpuSeconds(editor.pid);
    // 60 frames a second; 16 rows a second at 120 BPM and 8 rows a beat.
    for (auto now = begin; now - begin < measured; now = Clock::now()) {
      if (following) {
        const double seconds = std::chrono::duration<double>(now - begin).count();
        sync_update(player, static_cast<int>(seconds * 16), &callbacks, &transport);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    share = (cpuSeconds(editor.pid) - cpu0) / wall;
    state.SetIterationTime(wall);
  }
  state.counters["core_percent"] = 100.0 * share;
  sync_destroy_device(player);
}

} // namespace

// Goals: idle at most 5 % of a core; following a playing player at most 10 %.
BENCHMARK(editorLoad)->Arg(0)->Arg(1)->ArgName("following")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
