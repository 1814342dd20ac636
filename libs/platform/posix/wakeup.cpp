// The frame loop's pause on POSIX; see platform/wakeup.h. poll() waits in milliseconds, so it
// waits for the whole milliseconds before the moment and clock_nanosleep for the rest: a pause
// that nothing ends lasts exactly as long as sleepUntil's.
#include "platform/wakeup.h"

#include "platform/clock.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

struct Wakeup::Impl {
  int word[2] = {-1, -1}; // the pipe: read end, write end
};

Wakeup::Wakeup() : impl(std::make_unique<Impl>()) {
  if (pipe(impl->word) != 0) {
    impl->word[0] = impl->word[1] = -1;
    return;
  }
  for (int end : impl->word) {
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    fcntl(end, F_SETFD, FD_CLOEXEC);
  }
}

Wakeup::~Wakeup() {
  for (int end : impl->word)
    if (end >= 0)
      close(end);
}

void Wakeup::notify() {
  if (impl->word[1] < 0)
    return;
  const char one = 1;
  // A full pipe already holds word enough.
  while (write(impl->word[1], &one, 1) < 0 && errno == EINTR) {
  }
}

bool Wakeup::waitUntil(std::uint64_t moment, const std::vector<std::intptr_t> &readable) {
  std::vector<pollfd> watched;
  if (impl->word[0] >= 0)
    watched.push_back({impl->word[0], POLLIN, 0});
  for (std::intptr_t descriptor : readable)
    if (descriptor >= 0)
      watched.push_back({int(descriptor), POLLIN, 0});
  for (;;) {
    const std::uint64_t now = monotonicNanoseconds();
    if (now >= moment)
      return false;
    const std::uint64_t whole = (moment - now) / 1000000u;
    if (whole == 0 || watched.empty()) {
      sleepUntil(moment);
      return false;
    }
    const int ready = poll(watched.data(), nfds_t(watched.size()), int(whole));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      // The last part of a millisecond, or poll itself failed: the plain sleep.
      sleepUntil(moment);
      return false;
    }
    // The word is taken, however often it was given.
    if (impl->word[0] >= 0 && (watched[0].revents & POLLIN) != 0) {
      char drained[64];
      while (read(impl->word[0], drained, sizeof drained) > 0) {
      }
    }
    return true;
  }
}

} // namespace platform
