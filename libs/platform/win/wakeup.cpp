// The frame loop's pause on Windows; see platform/wakeup.h. An auto-reset event carries the
// word; sockets and file watches are not waited on here (the frame reads them when the moment
// comes). The wait is in milliseconds, so it waits for the whole milliseconds before the
// moment and sleepUntil does the rest.
#include "platform/wakeup.h"

#include "platform/clock.h"

#include <windows.h>

namespace platform {

struct Wakeup::Impl {
  HANDLE word = nullptr;
};

Wakeup::Wakeup() : impl(std::make_unique<Impl>()) {
  impl->word = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Wakeup::~Wakeup() {
  if (impl->word != nullptr)
    CloseHandle(impl->word);
}

void Wakeup::notify() {
  if (impl->word != nullptr)
    SetEvent(impl->word);
}

int Wakeup::waitUntil(std::uint64_t moment, const std::vector<std::intptr_t> &) {
  const std::uint64_t now = monotonicNanoseconds();
  if (now >= moment)
    return MOMENT;
  const std::uint64_t whole = (moment - now) / 1000000u;
  if (impl->word != nullptr && whole > 0 &&
      WaitForSingleObject(impl->word, DWORD(whole)) == WAIT_OBJECT_0)
    return WORD;
  sleepUntil(moment);
  return MOMENT;
}

} // namespace platform
