// Child-process helpers for the end-to-end tests; see player_process.h.
#include "player_process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace player_test {

// Starts a program with fork and execv, polls it until it ends or its deadline passes, and returns
// its exit state and its output, which travels through two files in the test's directory. At the
// deadline, the stacks of the process and its descendants are gathered before the kill and joined
// to the error text. The helpers that drive gdb, pgrep and xdotool run them through shell(), and
// lines() splits the ids they print.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b", and empty text gives no
  // lines.
  for (std::string line; std::getline(in, line);)
    result.push_back(line);
  return result;
}

PlayerRun runPlayer(const TempDir &dir, const Options &options) {
  const std::string outPath = dir.file(".stdout"), errPath = dir.file(".stderr");
  PlayerRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0)
      _exit(126);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (options.withoutDisplay)
      unsetenv("DISPLAY");
    if (options.addressSpaceLimit > 0) {
      const struct rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(125);
    }
    // In a sanitizer build the player's leak report at exit would be console output of its
    // own, and it blames the OpenGL driver, already unloaded then, which no suppression can
    // name. These runs are about what a user sees; leaks are the unit tests' business.
    const char *asan = std::getenv("ASAN_OPTIONS");
    // A library preloaded by a test comes before the sanitizer's runtime; that is meant.
    setenv("ASAN_OPTIONS",
           (std::string(asan ? asan : "") + ":detect_leaks=0:verify_asan_link_order=0").c_str(), 1);
    for (const auto &[name, value] : options.environment)
      setenv(name.c_str(), value.c_str(), 1);
    std::vector<char *> argv;
    std::string executable =
        options.executable.empty() ? SHADER_SYSTEM_EXECUTABLE : options.executable;
    argv.push_back(&executable[0]);
    std::vector<std::string> args = options.args;
    for (std::string &a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    _exit(127);
  }
  if (options.whileRunning)
    options.whileRunning(pid);

  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  int status = 0;
  std::string threads;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      break;
    if (std::chrono::steady_clock::now() > deadline) {
      // A player that never ends is the finding, and its stacks say where to look.
      threads = stacksOf(pid, "the player's threads when it was killed at the deadline");
      if (options.alsoStacksOf > 0)
        threads += stacksOf(options.alsoStacksOf, "and the X server's");
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  run.out = readFile(outPath);
  run.err = readFile(errPath) + threads;
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}

namespace {

std::string firstLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Where each thread stands as the kernel sees it: its state, the call it waits in and, where
// readable (root), its kernel stack. Taken before a debugger attaches, which a thread in an
// uninterruptible wait holds up, and which changes the threads' states itself.
std::string kernelView(int pid) {
  std::string view;
  std::error_code error;
  for (const auto &task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string tid = task.path().filename().string();
    const std::string dir = task.path().string() + "/";
    // The state is the field after the command's closing parenthesis.
    const std::string stat = firstLine(dir + "stat");
    const std::size_t close = stat.rfind(')');
    const std::string state = close != std::string::npos && close + 2 < stat.size()
                                  ? stat.substr(close + 2, 1)
                                  : "?";
    view += tid + " " + firstLine(dir + "comm") + " state " + state + " wchan " +
            firstLine(dir + "wchan") + "\n";
    std::ifstream stack(dir + "stack");
    for (std::string line; std::getline(stack, line);)
      view += "    " + line + "\n";
  }
  return view;
}

} // namespace

std::string stacksOf(int pid, const std::string &what) {
  if (pid <= 0)
    return "";
  std::string stacks = kernelView(pid);
  if (std::system("command -v gdb >/dev/null 2>&1") != 0)
    return "\n--- " + what + " ---\n" + stacks;
  std::string debugged;
  shell("timeout 60 gdb -batch -nx -p " + std::to_string(pid) +
            " -ex 'thread apply all bt' 2>/dev/null",
        &debugged);
  stacks += debugged;
  // And its children's (the player's frame trial), which it may be waiting on.
  std::string children;
  shell("pgrep -P " + std::to_string(pid), &children);
  for (const std::string &child : lines(children))
    stacks += stacksOf(std::atoi(child.c_str()), "child " + child + " of " + std::to_string(pid));
  return "\n--- " + what + " ---\n" + stacks;
}

// Returns -1 when the pipe cannot be opened, leaving `out` untouched, or when a signal ended the
// shell.
int shell(const std::string &command, std::string *out) {
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  // Reads to the end before pclose, since a command facing a full pipe would block and never exit.
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    text.append(buffer, n);
  const int status = pclose(pipe);
  if (out)
    *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void pressEscape(const std::string &window) {
  shell("xdotool key --window " + window + " Escape 2>/dev/null");
  shell("xdotool keyup Escape");
}

// Stops at the first write that fails; files already written stay.
bool writeQuadDemo(const TempDir &dir, const std::function<std::string(bool release)> &configuration,
                   const std::string &fragmentFile, const std::string &fragment) {
  return dir.write("configuration.json", configuration(false)) &&
         dir.write("release.json", configuration(true)) &&
         dir.write("quad.vert", QUAD_VERTEX_SHADER) && dir.write(fragmentFile, fragment);
}

std::string waitForWindow(const std::string &title, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    std::string out;
    // The anchors keep "demo" from matching "demo 2", as xdotool searches for a pattern anywhere
    // in the name.
    if (shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null", &out) == 0 &&
        !out.empty())
      return lines(out).front();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

} // namespace player_test
