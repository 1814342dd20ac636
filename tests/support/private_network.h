// A network of the test's own: the calling thread, and every process it starts afterwards,
// leave the machine's network for a fresh one with only loopback, so that the player's fixed
// editor port (1338) is free whatever else runs on the machine or in parallel tests.
// Needs the right to create network namespaces (root, as in CI).
#pragma once

#include <string>

namespace test_support {

// True when the thread now has its own network with loopback up; false, with the reason,
// when the machine does not allow it (the thread keeps the machine's network).
bool enterPrivateNetwork(std::string &why);

} // namespace test_support
