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

int Wakeup::waitUntil(std::uint64_t moment, const std::vector<std::intptr_t> &readable) {
  // The word's pipe first, then each descriptor with its place in `readable`.
  std::vector<pollfd> watched;
  std::vector<int> place;
  if (impl->word[0] >= 0) {
    watched.push_back({impl->word[0], POLLIN, 0});
    place.push_back(WORD);
  }
  for (std::size_t i = 0; i < readable.size(); ++i)
    if (readable[i] >= 0) {
      watched.push_back({int(readable[i]), POLLIN, 0});
      place.push_back(READABLE + int(i));
    }
  for (;;) {
    const std::uint64_t now = monotonicNanoseconds();
    if (now >= moment)
      return MOMENT;
    const std::uint64_t whole = (moment - now) / 1000000u;
    if (whole == 0 || watched.empty()) {
      sleepUntil(moment);
      return MOMENT;
    }
    const int ready = poll(watched.data(), nfds_t(watched.size()), int(whole));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      // The last part of a millisecond, or poll itself failed: the plain sleep.
      sleepUntil(moment);
      return MOMENT;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].revents == 0)
        continue;
      // The word is taken, however often it was given.
      if (place[i] == WORD) {
        char drained[64];
        while (read(impl->word[0], drained, sizeof drained) > 0) {
        }
      }
      return place[i];
    }
    return MOMENT; // not reached: poll said something was ready
  }
}

} // namespace platform
