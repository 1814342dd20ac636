// Bounded waiting for tests: a condition is checked again and again until it holds or the
// time is up, so a slow machine only makes a test slower, and a lost event fails it in
// seconds instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

using Clock = std::chrono::steady_clock;

// True as soon as `done` holds; false when it still does not after `timeout`.
inline bool waitUntil(const std::function<bool()> &done,
                      Clock::duration timeout = std::chrono::seconds(10)) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

} // namespace test_support
