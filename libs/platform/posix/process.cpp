// Child processes on POSIX; see platform/process.h. The stream is a Unix socket pair: unlike
// a pipe, a write to a child that died fails with EPIPE instead of raising SIGPIPE. The
// child's end is handed on as descriptor 3, and every descriptor above it is closed in the
// child, so the window system's connection, the editor link and the file watch stay ours.
#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

constexpr int CHANNEL_FD = 3;

std::string systemError(const std::string &call) { return call + ": " + std::strerror(errno); }

} // namespace

bool startChild(const std::string &program, const std::vector<std::string> &arguments,
                Child &child, std::string &error) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = systemError("socketpair");
    return false;
  }
  // The child's end moves above the descriptor it is handed on, so that dup2 always copies it
  // (and clears close-on-exec on the copy).
  const int childEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, CHANNEL_FD + 1);
  close(pair[1]);
  if (childEnd < 0) {
    error = systemError("fcntl");
    close(pair[0]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, CHANNEL_FD);
  posix_spawn_file_actions_addclosefrom_np(&actions, CHANNEL_FD + 1);
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(&word[0]);
  argv.push_back(nullptr);
  pid_t started = -1;
  const int spawned =
      posix_spawn(&started, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(childEnd);
  if (spawned != 0) {
    close(pair[0]);
    errno = spawned;
    error = systemError("cannot start " + program);
    return false;
  }
  child.process = started;
  child.channel = pair[0];
  return true;
}

void killChild(Process process) {
  if (process > 0)
    kill(pid_t(process), SIGKILL);
}

bool reapChild(Process process) {
  if (process <= 0)
    return true;
  const pid_t done = waitpid(pid_t(process), nullptr, WNOHANG);
  return done == pid_t(process) || (done < 0 && errno == ECHILD);
}

std::string ownProgram() { return "/proc/self/exe"; }

std::string ownProgramFile() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

int runToEnd(const std::vector<std::string> &arguments, std::string &error) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (started != 0) {
    error = "cannot run " + arguments[0] + ": " + std::strerror(started);
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "waiting for " + arguments[0] + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

Socket parentChannel() { return CHANNEL_FD; }

void endWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

void endAfter(unsigned seconds) { alarm(seconds); }

void exitNow(int status) { _exit(status); }

} // namespace platform
