// For test programs that run the player in authoring mode: it always calls port 1338 of the
// configured host, so the whole program moves into a network of its own before any test
// (and any X server or player it starts) runs, and no editor or other test on the machine
// answers there. Where the machine does not allow it, the program says so and stays.
#pragma once

#include "private_network.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace test_support {

class PrivateNetworkEnvironment : public testing::Environment {
public:
  void SetUp() override {
    std::string why;
    if (!enterPrivateNetwork(why))
      std::printf("no private network (%s): port 1338 of this machine is used\n", why.c_str());
  }
};

// Use once per program, at namespace scope:
//   testing::Environment *const network = test_support::runInPrivateNetwork();
inline testing::Environment *runInPrivateNetwork() {
  return testing::AddGlobalTestEnvironment(new PrivateNetworkEnvironment);
}

} // namespace test_support
