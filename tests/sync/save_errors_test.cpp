// Saving where it cannot succeed: a full filesystem and a read-only one (a small tmpfs
// mounted in a private mount namespace, so this needs root; skipped otherwise), each failure
// recorded with the file and the reason while the old file stays whole; and the temporary
// files of a killed save, removed when the next device is made.
#include "sync/device.h"
#include "sync/internal.h"

#include "sync_test_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int SKIP = 77;

void writeBytes(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

std::string readBytes(const std::string &path) {
  std::string bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return "(missing)";
  for (int c; (c = fgetc(f)) != EOF;)
    bytes.push_back(char(c));
  fclose(f);
  return bytes;
}

void collect(void *data, const char *path, const char *reason) {
  static_cast<std::string *>(data)->append(std::string(path) + ": " + reason + "\n");
}

enum class Filesystem { Full, ReadOnly };

// In a child: mounts a 64 KiB tmpfs on `dir`, writes an old track file, makes the filesystem
// full or read-only, saves one track of 1000 keys over it, and writes to `out` the recorded
// failures followed by "old file kept" when the old file is unchanged. Exits SKIP when the
// mount is not permitted.
[[noreturn]] void saveOn(Filesystem kind, const std::string &dir, int out) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
    _exit(SKIP);
  if (chdir(dir.c_str()) != 0)
    _exit(1);
  const std::string old = "old keys";
  writeBytes("sync_fade.track", old);
  if (kind == Filesystem::Full) {
    std::string block(4096, 'x');
    FILE *filler = fopen("filler", "wb");
    while (filler && fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0)
      ;
    if (filler)
      fclose(filler);
  } else if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") != 0) {
    _exit(SKIP);
  }
  sync_device *d = sync_create_device("sync");
  const int index = create_track(d, "fade");
  sync_track *t = d->tracks[index];
  for (int row = 0; row < 1000; ++row) {
    const track_key k = {row, float(row), KEY_LINEAR};
    sync_set_key(t, &k);
  }
  std::string report;
  if (sync_save_tracks(d) != 0)
    sync_take_file_errors(d, collect, &report);
  if (readBytes("sync_fade.track") == old)
    report += "old file kept\n";
  if (access("sync_fade.track.tmp", F_OK) == 0)
    report += "temporary file left\n";
  sync_destroy_device(d);
  if (write(out, report.data(), report.size()) != ssize_t(report.size()))
    _exit(1);
  _exit(0);
}

class SaveErrors : public SyncTestDir {};

TEST_F(SaveErrors, AFullOrReadOnlyFilesystemIsReportedPerFileAndKeepsTheOldFile) {
  const struct {
    const char *what;
    Filesystem kind;
    std::string expected;
  } cases[] = {
      {"full", Filesystem::Full,
       "sync_fade.track: cannot write: No space left on device\nold file kept\n"},
      {"read-only", Filesystem::ReadOnly,
       "sync_fade.track: cannot create the temporary file: Read-only file system\nold file kept\n"},
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = std::string(cwd) + "/" + c.what;
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      saveOn(c.kind, dir, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
      report.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == SKIP)
      GTEST_SKIP() << "mounting a small filesystem needs root (CAP_SYS_ADMIN); not run";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, c.expected);
  }
}

TEST_F(SaveErrors, TemporaryFilesOfAKilledSaveAreRemovedWhenTheNextDeviceIsMade) {
  ASSERT_EQ(mkdir("dir", 0700), 0);
  for (const char *path : {"sync_fade.track.tmp", "sync_cam-20x.track.tmp", "dir/sub_a.track.tmp",
                           "other_fade.track.tmp", "sync_fade.track", "sync_notes.tmp"})
    writeBytes(path, "left");
  sync_device *d = sync_create_device("sync");
  sync_device *sub = sync_create_device("dir/sub");
  for (const char *gone : {"sync_fade.track.tmp", "sync_cam-20x.track.tmp", "dir/sub_a.track.tmp"})
    EXPECT_EQ(readBytes(gone), "(missing)") << gone;
  for (const char *kept : {"other_fade.track.tmp", "sync_fade.track", "sync_notes.tmp"})
    EXPECT_EQ(readBytes(kept), "left") << kept << " is no temporary file of this device";
  sync_destroy_device(sub);
  sync_destroy_device(d);
}

} // namespace
