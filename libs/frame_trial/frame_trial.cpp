// The player's side of the frame trial; see frame_trial.h. The child and the stream to it come
// from the platform's process seam; a write to a child that died fails, never raises a signal.
// Killed children that have not ended yet (a driver can hold a dying process for a while) are
// kept in a list and reaped without waiting at every later call.
#include "frame_trial.h"

#include "trial_child.h"

#include "sync/bytes.h"


namespace frame_trial {

namespace {

// Never destroyed: a trial that is itself static may end its children during exit.
std::vector<platform::Process> &unreaped() {
  static std::vector<platform::Process> *const children = new std::vector<platform::Process>();
  return *children;
}

void reapEnded() {
  std::vector<platform::Process> &children = unreaped();
  for (size_t i = 0; i < children.size();) {
    if (platform::reapChild(children[i]))
      children.erase(children.begin() + long(i));
    else
      ++i;
  }
}

} // namespace

FrameTrial::~FrameTrial() {
  cancel();
  end(spare);
  reapEnded();
}

bool FrameTrial::spawn(const std::string &program, int major, int minor, Child &child,
                       std::string &error) {
  // Nothing else of the player's (the window system's connection, the editor link, the file
  // watch) goes to the child.
  platform::Child started;
  if (!platform::startChild(program, {ARGUMENT, std::to_string(major), std::to_string(minor)},
                            started, error))
    return false;
  child = {started.process, started.channel, program, major, minor};
  return true;
}

void FrameTrial::end(Child &child) {
  if (child.process != platform::NO_PROCESS) {
    // Killed whatever its state (a finished one is about to exit anyway) and reaped now or
    // at a later call.
    platform::killChild(child.process);
    unreaped().push_back(child.process);
  }
  if (child.socket != platform::NO_SOCKET)
    platform::closeSocket(child.socket);
  child = Child();
}

void FrameTrial::prepare(const std::string &program, int major, int minor) {
  reapEnded();
  if (spare.process != platform::NO_PROCESS && spare.program == program && spare.major == major &&
      spare.minor == minor)
    return;
  end(spare);
  std::string ignored; // a spare that cannot start is no loss: start() says why, if it matters
  spawn(program, major, minor, spare, ignored);
}

bool FrameTrial::start(const std::string &program, const Request &request,
                       Clock::duration frameLimit, Clock::time_point now) {
  cancel();
  if (spare.process != platform::NO_PROCESS && spare.program == program &&
      spare.major == int(request.major) &&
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
    const long n =
        platform::sendSome(running.socket, outgoing.data() + sent, outgoing.size() - sent);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    // WOULD_BLOCK: the rest goes out at a later call; anything else: the answers say why.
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
    const long n = platform::receiveSome(running.socket, bytes, sizeof bytes);
    if (n == platform::WOULD_BLOCK)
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
        if (spare.process == platform::NO_PROCESS && incoming.size() == 1) {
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
