// The player's side of the frame trial; see frame_trial.h. The socket is a Unix stream pair:
// unlike a pipe, a write to a child that died fails with EPIPE instead of raising SIGPIPE.
// Killed children that have not ended yet (a driver can hold a dying process for a while) are
// kept in a list and reaped without waiting at every later call.
#include "frame_trial.h"

#include "trial_child.h"

#include "sync/bytes.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace frame_trial {

namespace {

// Never destroyed: a trial that is itself static may end its children during exit.
std::vector<pid_t> &unreaped() {
  static std::vector<pid_t> *const children = new std::vector<pid_t>();
  return *children;
}

void reapEnded() {
  std::vector<pid_t> &children = unreaped();
  for (size_t i = 0; i < children.size();) {
    const pid_t done = waitpid(children[i], nullptr, WNOHANG);
    if (done == children[i] || (done < 0 && errno == ECHILD))
      children.erase(children.begin() + long(i));
    else
      ++i;
  }
}

std::string systemError(const char *call) { return std::string(call) + ": " + std::strerror(errno); }

} // namespace

FrameTrial::~FrameTrial() {
  cancel();
  end(spare);
  reapEnded();
}

bool FrameTrial::spawn(const std::string &program, int major, int minor, Child &child,
                       std::string &error) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = systemError("socketpair");
    return false;
  }
  // The child's end moves above the descriptor it is handed on, so that dup2 always copies it
  // (and clears close-on-exec on the copy).
  const int childEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, SOCKET_FD + 1);
  close(pair[1]);
  if (childEnd < 0) {
    error = systemError("fcntl");
    close(pair[0]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, SOCKET_FD);
  // Nothing else of the player's (the window system's connection, the editor link, the file
  // watch) goes to the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, SOCKET_FD + 1);
  std::string path = program, argument = ARGUMENT;
  std::string majorText = std::to_string(major), minorText = std::to_string(minor);
  char *const argv[] = {&path[0], &argument[0], &majorText[0], &minorText[0], nullptr};
  pid_t started = -1;
  const int spawned = posix_spawn(&started, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(childEnd);
  if (spawned != 0) {
    close(pair[0]);
    errno = spawned;
    error = systemError(("cannot start " + program).c_str());
    return false;
  }
  child = {started, pair[0], program, major, minor};
  return true;
}

void FrameTrial::end(Child &child) {
  if (child.pid > 0) {
    // Killed whatever its state (a finished one is about to exit anyway) and reaped now or
    // at a later call.
    kill(child.pid, SIGKILL);
    unreaped().push_back(child.pid);
  }
  if (child.socket >= 0)
    close(child.socket);
  child = Child();
}

void FrameTrial::prepare(const std::string &program, int major, int minor) {
  reapEnded();
  if (spare.pid > 0 && spare.program == program && spare.major == major && spare.minor == minor)
    return;
  end(spare);
  std::string ignored; // a spare that cannot start is no loss: start() says why, if it matters
  spawn(program, major, minor, spare, ignored);
}

bool FrameTrial::start(const std::string &program, const Request &request,
                       Clock::duration frameLimit, Clock::time_point now) {
  cancel();
  if (spare.pid > 0 && spare.program == program && spare.major == int(request.major) &&
      spare.minor == int(request.minor)) {
    running = spare;
    spare = Child();
  } else {
    std::string error;
    if (!spawn(program, int(request.major), int(request.minor), running, error)) {
      finish(State::Failed, error);
      return false;
    }
  }
  outgoing = encode(request);
  sent = 0;
  incoming.clear();
  passesDone = 0;
  frameTime = frameLimit;
  deadline = now + BUILD_LIMIT;
  current = State::Building;
  why.clear();
  // The child starts on the request at once, not at the next poll: the player's own build of
  // the same sources comes next and runs beside it.
  sendRequest();
  return true;
}

void FrameTrial::sendRequest() {
  while (sent < outgoing.size()) {
    const ssize_t n = send(running.socket, outgoing.data() + sent, outgoing.size() - sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    // EAGAIN: the rest goes out at a later call; anything else: the answers say why.
    break;
  }
}

FrameTrial::State FrameTrial::poll(Clock::time_point now) {
  reapEnded();
  if (current != State::Building && current != State::Drawing)
    return current;
  sendRequest();
  readAnswers(now);
  if (current == State::Building && now > deadline)
    finish(State::Failed, "the trial did not build within " +
                              std::to_string(BUILD_LIMIT.count()) + " s");
  else if (current == State::Drawing && now > deadline)
    finish(State::TimedOut, "");
  return current;
}

void FrameTrial::readAnswers(Clock::time_point now) {
  unsigned char bytes[512];
  for (;;) {
    const ssize_t n = recv(running.socket, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    if (n <= 0) {
      finish(State::Failed, current == State::Drawing ? "the trial ended while drawing"
                                                      : "the trial ended before it built");
      return;
    }
    // A child sends a few bytes at most; anything beyond a failure's text is no answer of ours.
    if (incoming.size() + size_t(n) > 5 + MAX_TEXT) {
      finish(State::Failed, "the trial answered too much");
      return;
    }
    incoming.insert(incoming.end(), bytes, bytes + n);
    while (!incoming.empty()) {
      const unsigned char code = incoming[0];
      if (code == BUILT && current == State::Building) {
        incoming.erase(incoming.begin());
        current = State::Drawing;
        deadline = now + frameTime;
      } else if (code == PASS_DRAWN && current == State::Drawing) {
        incoming.erase(incoming.begin());
        ++passesDone;
      } else if (code == DRAWN && current == State::Drawing) {
        // A child whose frame finished waits for another request: it is the next spare
        // (unless it said more than it should).
        if (spare.pid <= 0 && incoming.size() == 1) {
          spare = running;
          running = Child();
        }
        finish(State::Passed, "");
        return;
      } else if (code == FAILED) {
        if (incoming.size() < 5)
          break;
        const uint32_t length = get32le(incoming.data() + 1);
        if (length > MAX_TEXT) {
          finish(State::Failed, "the trial answered too much");
          return;
        }
        if (incoming.size() < 5 + size_t(length))
          break;
        finish(State::Failed, std::string(incoming.begin() + 5, incoming.begin() + 5 + length));
        return;
      } else {
        finish(State::Failed, "the trial answered out of turn");
        return;
      }
    }
  }
}

void FrameTrial::finish(State state, const std::string &reason) {
  end(running);
  outgoing.clear();
  incoming.clear();
  current = state;
  why = reason;
  reapEnded();
}

void FrameTrial::cancel() {
  finish(State::Idle, "");
}

} // namespace frame_trial
