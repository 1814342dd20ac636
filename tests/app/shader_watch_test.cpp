// Save detection on real files: every way of saving is reported exactly once, by inotify and
// by the polling fallback; a burst of writes is one save; other files in the directory are
// not. The clock is the test's, so the polling interval and the hold of a file closed empty
// are decided by the test, not the load.
#include "shader_watch.h"

#include "shader_saves.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using save_test::Save;
using Method = ShaderWatch::Method;

const char *const ORIGINAL = "void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); }\n";

class WatchTest : public testing::TestWithParam<Method> {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir(dir.file("shaders").c_str(), 0755), 0);
    dir.write("shaders/fragment.glsl", ORIGINAL);
    dir.write("shaders/vertex.glsl", "void main() {}\n");
    watch = std::make_unique<ShaderWatch>(
        std::vector<std::string>{dir.file("shaders/vertex.glsl"), dir.file("shaders/fragment.glsl")},
        GetParam());
    ASSERT_EQ(watch->method(), GetParam());
  }

  // Frames every 5 ms (test time) for `span`: how many of them reported a save.
  int savesDuring(std::chrono::milliseconds span) {
    int saves = 0;
    for (auto end = now + span; now < end; now += 5ms)
      saves += watch->saved(now) ? 1 : 0;
    return saves;
  }

  std::string fragment() const { return dir.file("shaders/fragment.glsl"); }

  TempDir dir;
  std::unique_ptr<ShaderWatch> watch;
  ShaderWatch::Clock::time_point now = ShaderWatch::Clock::now();
};

TEST_P(WatchTest, EveryWayOfSavingIsOneSave) {
  // Each save makes the text longer, so even a coarse file-system clock shows the change.
  std::string colour = "1.0, 0.0";
  for (Save kind : save_test::allSaves) {
    SCOPED_TRACE(save_test::name(kind));
    EXPECT_EQ(savesDuring(600ms), 0);
    const std::string next = colour + ", 0.0";
    ASSERT_TRUE(save_test::save(kind, fragment(), colour, next, [&] { savesDuring(10ms); }));
    colour = next;
    EXPECT_EQ(savesDuring(1000ms), 1);
  }
}

TEST_P(WatchTest, ABurstOfWritesIsOneSave) {
  // One writer, its file open while frames pass between its writes: one save, at the end.
  const int fd = open(fragment().c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  int saves = 0;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(save_test::writeAll(fd, "void main() { colour = vec4(1.0); }\n"));
    saves += savesDuring(GetParam() == Method::Notify ? 20ms : 100ms);
  }
  if (GetParam() == Method::Notify) {
    EXPECT_EQ(saves, 0) << "a save reported before the writer closed the file";
  }
  ASSERT_EQ(close(fd), 0);
  saves += savesDuring(1000ms);
  EXPECT_EQ(saves, 1);
}

TEST_P(WatchTest, OtherFilesAndReadsAreNoSave) {
  dir.write("shaders/other.glsl", "x");
  dir.write("shaders/fragment.glsl~", "x");
  dir.write("fragment.glsl", "a file of that name in another directory");
  EXPECT_EQ(save_test::slurp(fragment()), ORIGINAL);
  EXPECT_EQ(savesDuring(1000ms), 0);
}

TEST_P(WatchTest, TheVertexFileIsWatchedToo) {
  ASSERT_TRUE(save_test::save(Save::TempRename, dir.file("shaders/vertex.glsl"), "{}", "{ }"));
  EXPECT_EQ(savesDuring(1000ms), 1);
}

INSTANTIATE_TEST_SUITE_P(Methods, WatchTest, testing::Values(Method::Notify, Method::Poll),
                         [](const testing::TestParamInfo<Method> &info) {
                           return info.param == Method::Notify ? "Notify" : "Poll";
                         });

TEST(ShaderWatch, InotifyReportsAtTheCloseAndPollingAfterAnUnchangedPoll) {
  TempDir dir;
  dir.write("f.glsl", "a");
  const std::vector<std::string> paths{dir.file("f.glsl")};
  ShaderWatch notify(paths, Method::Notify), poll(paths, Method::Poll);
  auto t = ShaderWatch::Clock::now();
  EXPECT_FALSE(poll.saved(t)); // the first poll: nothing changed yet
  const int fd = open(dir.file("f.glsl").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(save_test::writeAll(fd, "ab"));
  EXPECT_FALSE(notify.saved(t)) << "written but not closed yet";
  ASSERT_EQ(close(fd), 0);
  EXPECT_TRUE(notify.saved(t)) << "no wait after the close";
  EXPECT_FALSE(notify.saved(t));
  // Each save of its own, however close to the one before.
  dir.write("f.glsl", "abc");
  EXPECT_TRUE(notify.saved(t + 1ms));
  EXPECT_FALSE(poll.saved(t + 249ms)); // not yet time to look
  EXPECT_FALSE(poll.saved(t + 250ms)); // sees the change
  EXPECT_TRUE(poll.saved(t + 500ms));  // sees no further change
  EXPECT_FALSE(poll.saved(t + 750ms));
}

TEST(ShaderWatch, EventsTakenAheadAreReportedAtTheNextCall) {
  TempDir dir;
  dir.write("f.glsl", "a");
  ShaderWatch watch({dir.file("f.glsl")}, Method::Notify);
  const auto t = ShaderWatch::Clock::now();
  // Another file's save in the same directory is no news.
  dir.write("f.glsl.new", "ab");
  EXPECT_FALSE(watch.takeEvents(t));
  EXPECT_FALSE(watch.saved(t));
  dir.write("f.glsl", "ab");
  EXPECT_TRUE(watch.takeEvents(t));
  EXPECT_FALSE(watch.takeEvents(t)) << "taken once";
  EXPECT_TRUE(watch.saved(t)) << "the save taken ahead is still reported";
  EXPECT_FALSE(watch.saved(t));
}

TEST(ShaderWatch, AFileClosedEmptyWaitsForItsTextOrTheHold) {
  TempDir dir;
  dir.write("f.glsl", "a");
  ShaderWatch watch({dir.file("f.glsl")}, Method::Notify);
  auto t = ShaderWatch::Clock::now();
  dir.write("f.glsl", "");
  EXPECT_FALSE(watch.saved(t));
  EXPECT_FALSE(watch.saved(t + ShaderWatch::EMPTY_HOLD - 1ms));
  dir.write("f.glsl", "abc");
  EXPECT_TRUE(watch.saved(t + ShaderWatch::EMPTY_HOLD - 1ms)) << "the text came: no more wait";
  // Emptied for good: a save once the hold is over.
  t += 1s;
  dir.write("f.glsl", "");
  EXPECT_FALSE(watch.saved(t));
  EXPECT_FALSE(watch.saved(t + ShaderWatch::EMPTY_HOLD - 1ms));
  EXPECT_TRUE(watch.saved(t + ShaderWatch::EMPTY_HOLD));
}

TEST(ShaderWatch, AMissingDirectoryFallsBackToPolling) {
  TempDir dir;
  ShaderWatch watch({dir.file("not-yet/f.glsl")}, Method::Notify);
  EXPECT_EQ(watch.method(), Method::Poll);
  // The file appearing later is a save.
  ASSERT_EQ(mkdir(dir.file("not-yet").c_str(), 0755), 0);
  auto t = ShaderWatch::Clock::now();
  EXPECT_FALSE(watch.saved(t));
  dir.write("not-yet/f.glsl", "a");
  EXPECT_FALSE(watch.saved(t + 250ms));
  EXPECT_TRUE(watch.saved(t + 500ms));
}

} // namespace
