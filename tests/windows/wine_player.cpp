// The shared parts of the Windows player's tests; see wine_player.h.
#include "wine_player.h"

#include "private_network_environment.h"

#include <filesystem>

namespace wine_test {

using namespace std::chrono_literals;
using test_support::WinePrefix;

namespace {

// First the network, then the prefix: its server, started by wineboot, must be in it.
testing::Environment *const network = test_support::runInPrivateNetwork();

class Wine : public testing::Environment {
public:
  void SetUp() override { made = std::make_unique<WinePrefix>(); }
  void TearDown() override { made.reset(); }
  static std::unique_ptr<WinePrefix> made;
};
std::unique_ptr<WinePrefix> Wine::made;
testing::Environment *const wine = testing::AddGlobalTestEnvironment(new Wine);

} // namespace

WinePrefix *prefix() { return Wine::made.get(); }

// Every line counts, Wine's own too: a fault it reports ("wine: Unhandled page fault ...")
// is a fault of the player's process.
std::vector<std::string> consoleLines(const std::string &text) {
  auto lines = player_test::lines(text);
  for (std::string &line : lines)
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
  return lines;
}

bool ended(int pid) {
  const std::string stat = player_test::readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

std::string lineStarting(const std::vector<std::string> &lines, const std::string &head) {
  for (const std::string &line : lines)
    if (line.rfind(head, 0) == 0)
      return line;
  return "";
}

void WindowsPlayer::SetUp() {
  if (WinePrefix::wine().empty())
    GTEST_SKIP() << "wine is not installed (scripts/install-deps installs it)";
  ASSERT_TRUE(std::filesystem::is_regular_file(EXE))
      << EXE << " is missing: `make windows` builds it (scripts/run-tests does too)";
  ASSERT_TRUE(prefix() && prefix()->ok()) << (prefix() ? prefix()->error() : "no prefix");
  ASSERT_TRUE(dir.ok());
  prefix()->shareWithChildren();
  WinePrefix::soundDevices(false);
}

void WindowsPlayer::TearDown() {
  if (prefix())
    prefix()->endPrograms();
  WinePrefix::soundDevices(true);
}

player_test::Options WindowsPlayer::underWine(const std::string &configuration) const {
  player_test::Options options;
  options.executable = WinePrefix::wine();
  options.args = {EXE, configuration};
  options.deadline = 60s;
  return options;
}

player_test::Options WindowsPlayer::onLinux(const std::string &configuration) {
  player_test::Options options;
  options.args = {configuration};
  return options;
}

} // namespace wine_test
