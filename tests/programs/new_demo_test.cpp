// `shader-system --new DIR` as a user meets it: the demo it writes starts in the player (a real
// window on a private X server, its picture read as pixels: not black) and opens in the editor,
// both through the very commands it prints; a directory with something in it is refused and
// left alone.
#include "player_process.h"
#include "private_network_environment.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using player_test::lines;
using player_test::Options;
using player_test::PlayerRun;
using player_test::TempDir;

const std::string BUILD = std::filesystem::path(SHADER_SYSTEM_EXECUTABLE).parent_path().string();

// Runs one of the printed commands ("cd DIR && PROGRAM ...") through a shell in `root`, as
// pasted into a terminal; the shell becomes the program (exec), so its signals reach it.
PlayerRun runCommand(const TempDir &root, const std::string &command, Options options) {
  const std::size_t program = command.find("&& ") + 3;
  options.executable = "/bin/sh";
  options.args = {"-c", command.substr(0, program) + "exec " + command.substr(program)};
  return player_test::runPlayer(root, options);
}

TEST(NewDemo, TheDemoItWritesStartsInThePlayerAndOpensInTheEditor) {
  display_test::VirtualDisplay display(1280, 720);
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  TempDir root;
  ASSERT_TRUE(root.ok());

  Options make;
  make.args = {"--new", "first"};
  const PlayerRun made = player_test::runPlayer(root, make);
  ASSERT_TRUE(made.exited);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  const std::string editorCommand = "cd first && " + BUILD + "/shader-system-editor --import .";
  const std::string playerCommand = "cd first && " + BUILD + "/shader-system";
  ASSERT_EQ(lines(made.out),
            (std::vector<std::string>{
                "[INFO]: a new demo in first (its README.md says what is there)",
                "[INFO]: start the keyframe editor there: " + editorCommand,
                "[INFO]: and the player in another terminal: " + playerCommand}));

  // The player: its window, and a picture in it. A 5 x 5 grid of the 960x540 picture, each
  // point with a channel well above black (the colour wash never falls below about 100).
  Options play;
  play.deadline = 60s;
  std::vector<display_test::Rgb> seen;
  play.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow("me : first", 30s);
    ASSERT_NE(window, 0u) << "no window";
    std::vector<std::array<int, 2>> grid;
    for (int x = 1; x <= 5; ++x)
      for (int y = 1; y <= 5; ++y)
        grid.push_back({x * 960 / 6, y * 540 / 6});
    const auto lit = [&] {
      seen = display.pixels(window, grid);
      for (const display_test::Rgb &p : seen)
        if (std::max({p[0], p[1], p[2]}) < 60)
          return false;
      return seen.size() == grid.size();
    };
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!lit() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(lit()) << testing::PrintToString(seen);
    player_test::pressEscape(std::to_string(window));
  };
  const PlayerRun played = runCommand(root, playerCommand, play);
  ASSERT_TRUE(played.exited) << played.err;
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.out.rfind("[INFO]: shader system version ", 0), 0u) << played.out;
  // A frame held up for seconds tells of a busy machine, not of the demo; any other error does.
  for (const std::string &line : lines(played.err))
    if (line.rfind("[ERROR]: a frame has not finished for ", 0) != 0) {
      ADD_FAILURE() << line;
    }

  // The editor, on a port of its own.
  Options edit;
  edit.deadline = 60s;
  bool shown = false;
  edit.whileRunning = [&](int pid) {
    shown = display.waitForWindow("shader system editor : sync-project.json", 30s) != 0;
    kill(pid, SIGTERM);
  };
  const PlayerRun edited = runCommand(root, editorCommand + " --port 0", edit);
  EXPECT_TRUE(shown) << edited.out << edited.err;
  EXPECT_NE(edited.out.find("listening for players on 127.0.0.1:"), std::string::npos)
      << edited.out;
}

TEST(NewDemo, ADirectoryWithSomethingInItIsRefusedAndLeftAlone) {
  TempDir root;
  ASSERT_TRUE(root.ok());
  ASSERT_TRUE(std::filesystem::create_directory(root.file("mine")));
  ASSERT_TRUE(root.write("mine/configuration.json", "{\"demo\": {\"name\": \"my own\"}}\n"));
  Options options;
  options.args = {"--new", "mine"};
  options.withoutDisplay = true;
  const PlayerRun run = player_test::runPlayer(root, options);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(lines(run.err), (std::vector<std::string>{
                                "[ERROR]: --new mine: mine exists and is not empty; name a new "
                                "directory, so that nothing in it is overwritten"}));
  EXPECT_EQ(player_test::readFile(root.file("mine/configuration.json")),
            "{\"demo\": {\"name\": \"my own\"}}\n");
  std::size_t entries = 0;
  for (const auto &entry : std::filesystem::directory_iterator(root.file("mine"))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

// The player calls port 1338 in authoring mode: a private network keeps others off it.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();

} // namespace
