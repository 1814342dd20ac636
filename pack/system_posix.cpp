// The pack's system calls on POSIX; see system.h. A child is started with posix_spawnp and
// waited for, retried on EINTR; signals only set a flag.
#include "system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Does the pack's system work with direct POSIX calls and turns their failures into a result and a
// text in `error`. The one state shared is `stopSignal`: the handler set by installStopSignals
// writes it and stopRequested reads it, so long work has to ask from time to time. Nothing resets
// it, so a stop once asked for stays.
extern char **environ;

namespace pack {

namespace {

// The type a handler may write while the program reads it; volatile makes each poll read it
// afresh.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

} // namespace

std::string programDirectory() {
  char path[PATH_MAX];
  // readlink writes no ending zero, so the string is made from the length it returns.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0)
    return "";
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? "" : program.substr(0, slash);
}

int runProgram(const std::vector<std::string> &argv, std::string &error) {
  std::vector<char *> args;
  for (const std::string &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  // posix_spawnp returns its error number instead of setting errno.
  const int started = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
  if (started != 0) {
    error = std::string("cannot run ") + argv[0] + ": " + std::strerror(started);
    return -1;
  }
  int status = 0;
  // The handlers are set without SA_RESTART, so a stop signal can interrupt this wait; going round
  // again still collects the child's status.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::string("waiting for ") + argv[0] + ": " + std::strerror(errno);
      return -1;
    }
  }
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

bool enterDirectory(const std::string &path, std::string &error) {
  if (chdir(path.c_str()) == 0)
    return true;
  error = std::strerror(errno);
  return false;
}

std::string makePrivateDirectory(const std::string &parent, const std::string &prefix,
                                 std::string &error) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    error = std::strerror(errno);
    return "";
  }
  return pattern;
}

bool flushToDisk(const std::string &path, std::string &error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    // Taken before close, which may change errno.
    error = std::strerror(errno);
    if (fd >= 0)
      close(fd);
    return false;
  }
  close(fd);
  return true;
}

void installStopSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal, &action, nullptr);
}

bool stopRequested() { return stopSignal != 0; }

} // namespace pack
