// Track files: the name escape and path limits, the exact bytes of a file, round trips, the
// creation of directories, refusal of damaged files and saves that never lose the old file.
#include "sync/device.h"
#include "sync/internal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sync_test_dir.h"

namespace {

using test_support::Bytes;
using test_support::le32;

// path_encode keeps letters, digits, '.', '/' and '_' and turns each other byte into '-' and two
// upper-case hex digits. The '-' itself is escaped too, so a '-' in the result starts an escape
// unless the name was cut. Escapes are per byte, which is why one UTF-8 letter of two bytes gives
// two of them.
TEST(TrackPaths, Encoding)
{
  const std::string letters300(300, 'q');
  const std::string spaces100(100, ' ');
  // Each space takes three characters, so 86 of them fill 258 of the 259 allowed. An 87th would
  // need 261, and the one character left over stays unused because an escape is never split.
  std::string escapes86;
  for (int i = 0; i < 86; ++i)
    escapes86 += "-20";
  // The last two cases sit on either side of the limit: 257 letters and an escape would be 260
  // characters, so the escape goes and the 'b' with it, while 256 letters and an escape are
  // exactly 259 and only the 'b' goes.
  const struct {
    std::string name, encoded;
  } cases[] = {
      {"camera.x", "camera.x"},
      {"Fade Out", "Fade-20Out"},
      {"my-track", "my-2Dtrack"},
      {"a:b", "a-3Ab"},
      {"\xC3\xA4", "-C3-A4"},
      {"dir/sub_1", "dir/sub_1"},
      {"\x7f\x01", "-7F-01"},
      {letters300, letters300.substr(0, 259)},
      {spaces100, escapes86},
      // At the first character that does not fit, the rest is dropped, even what would fit.
      {std::string(257, 'q') + " b", std::string(257, 'q')},
      {std::string(256, 'q') + " b", std::string(256, 'q') + "-20"},
  };
  for (const auto &c : cases) {
    char out[SYNC_PATH_SIZE];
    EXPECT_EQ(path_encode(c.name.c_str(), out), c.encoded) << c.name;
  }
}

// The limit holds for the whole path: base, '_', encoded name and ".track" together. An over-long
// path is cut rather than refused, and the cut can fall inside the suffix.
TEST(TrackPaths, PathsAreCutAt259Characters)
{
  const std::string base250(250, 'b');
  // With a base of 250, "_name" reaches 255 and leaves room for four characters of the suffix,
  // ".tra". In the last case '_', 'a', an escape, 'b' and an escape end exactly at 259, so 'c' and
  // the whole suffix are lost.
  const struct {
    std::string base, name, path;
  } cases[] = {
      {"sync", "fade", "sync_fade.track"},
      {"sync", "a/b", "sync_a/b.track"},
      {"sync", "Fade Out", "sync_Fade-20Out.track"},
      {"", "fade", "_fade.track"},
      {"dir/sub", "x", "dir/sub_x.track"},
      {std::string(300, 'b'), "x", std::string(259, 'b')},
      {base250, "name", base250 + "_name.tra"},
      {base250, "a b c", base250 + "_a-20b-20"},
  };
  for (const auto &c : cases) {
    char out[SYNC_PATH_SIZE];
    std::string path = sync_track_path(c.base.c_str(), c.name.c_str(), out);
    EXPECT_EQ(path, c.path) << c.base.size() << " " << c.name;
    EXPECT_LE(path.size(), 259u);
  }
}

class TrackFiles : public SyncTestDir {
protected:
  void TearDown() override
  {
    // Destroys whatever device d holds at the end, so a test that wants another base path must
    // destroy the first device before it assigns a new one.
    sync_destroy_device(d);
  }
  // Creates the named track with these keys on the device.
  sync_track *track_with(const char *name, std::vector<track_key> keys)
  {
    // create_track gives an index into d->tracks, not a pointer. The order of these calls is also
    // the order in which the tests expect failures to be reported.
    int i = create_track(d, name);
    sync_track *t = d->tracks[i];
    for (const track_key &k : keys)
      EXPECT_EQ(sync_set_key(t, &k), 0);
    return t;
  }
  // Reads the track file of a new track of this name.
  sync_track read_back(const char *name, int *result)
  {
    // The track lives outside the device and only borrows its name, hence the const_cast. Keys
    // that were read belong to the caller, who releases them with free.
    sync_track t = {const_cast<char *>(name), nullptr, 0};
    *result = read_track_data(d, &t);
    return t;
  }
  sync_device *d = sync_create_device("sync");
};

// Four bytes of count and nine for each key (row, value, type) make 22 bytes for these two keys.
const Bytes example_file = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
                            0x3f, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00};

TEST_F(TrackFiles, ExactBytesAndReadingThemBack)
{
  track_with("fade", {{0, 1.0f, KEY_LINEAR}, {8, 0.5f, KEY_STEP}});
  ASSERT_EQ(sync_save_tracks(d), 0);
  EXPECT_EQ(read_file("sync_fade.track"), example_file);

  int result;
  sync_track t = read_back("fade", &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(t.key_count, 2);
  EXPECT_EQ(t.keys[0].row, 0);
  EXPECT_EQ(t.keys[0].value, 1.0f);
  EXPECT_EQ(t.keys[0].type, KEY_LINEAR);
  EXPECT_EQ(t.keys[1].row, 8);
  EXPECT_EQ(t.keys[1].value, 0.5f);
  EXPECT_EQ(t.keys[1].type, KEY_STEP);
  free(t.keys);
}

TEST_F(TrackFiles, RoundTripKeepsEveryBit)
{
  // The rows ascend, as the file format demands, and include both ends of the int32_t range. The
  // values include a negative zero and subnormal numbers, which careless conversion would change.
  std::vector<track_key> keys = {
      {INT32_MIN, -0.0f, KEY_RAMP},      {-70000, 1e-42f, KEY_SMOOTH}, {-1, -3.25f, KEY_LINEAR},
      {0, 123456.789f, KEY_STEP},        {1, 1e38f, KEY_RAMP},          {65536, -1e-38f, KEY_SMOOTH},
      {INT32_MAX, 0.1f, KEY_LINEAR},
  };
  // The space is escaped and the slash kept, so this track also needs a directory of its own,
  // sync_a-20b.
  track_with("a b/c", keys);
  track_with("empty", {});
  ASSERT_EQ(sync_save_tracks(d), 0);
  EXPECT_EQ(read_file("sync_empty.track"), (Bytes{0, 0, 0, 0}));

  int result;
  sync_track t = read_back("a b/c", &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(t.key_count, (int)keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(t.keys[i].row, keys[i].row);
    // Compares the bits, because -0.0f == 0.0f would hide a lost sign.
    EXPECT_EQ(memcmp(&t.keys[i].value, &keys[i].value, 4), 0) << i;
    EXPECT_EQ(t.keys[i].type, keys[i].type);
  }
  free(t.keys);
  // An empty track and a refused file both leave no keys; only the result, 0 or -1, tells them
  // apart.
  sync_track e = read_back("empty", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(e.key_count, 0);
  EXPECT_EQ(e.keys, nullptr);
}

TEST_F(TrackFiles, MissingDirectoriesAreCreated)
{
  sync_destroy_device(d);
  d = sync_create_device("dir/sub");
  track_with("a/b/c", {{1, 1.0f, KEY_STEP}});
  ASSERT_EQ(sync_save_tracks(d), 0);
  struct stat st;
  ASSERT_EQ(stat("dir/sub_a/b", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // One key: 4 + 9 = 13 bytes.
  EXPECT_EQ(read_file("dir/sub_a/b/c.track").size(), 13u);
}

// Each failure is reported with its file and reason, and the other tracks are still saved.
void collect_error(void *data, const char *path, const char *reason)
{
  static_cast<std::vector<std::string> *>(data)->push_back(std::string(path) + ": " + reason);
}

TEST_F(TrackFiles, AFileWhereADirectoryShouldBeFailsThatTrackAloneAndIsReported)
{
  // A plain file takes the name that "a/b" needs for its directory. The failing track stands
  // between two good ones, so a save that stopped at the first error would leave out "last".
  write_file("sync_a", {1, 2, 3});
  track_with("first", {});
  track_with("a/b", {});
  track_with("last", {});
  EXPECT_EQ(sync_save_tracks(d), -1);
  EXPECT_TRUE(exists("sync_first.track"));
  EXPECT_TRUE(exists("sync_last.track")) << "tracks after the failure are written too";
  EXPECT_EQ(read_file("sync_a"), (Bytes{1, 2, 3}));
  std::vector<std::string> errors;
  // The return value is the number of failures handed over, and taking them empties the list, as
  // the second call shows.
  EXPECT_EQ(sync_take_file_errors(d, collect_error, &errors), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"sync_a/b.track: cannot create its directory: Not a directory"}));
  EXPECT_EQ(sync_take_file_errors(d, collect_error, &errors), 0) << "each failure is handed over once";
}

TEST_F(TrackFiles, SavingReplacesTheOldFileCompletely)
{
  // The old file is far longer than the 22 bytes that replace it, so writing over it in place
  // without truncating would leave a tail behind.
  write_file("sync_fade.track", Bytes(1000, 0xAB));
  track_with("fade", {{0, 1.0f, KEY_LINEAR}, {8, 0.5f, KEY_STEP}});
  ASSERT_EQ(sync_save_tracks(d), 0);
  EXPECT_EQ(read_file("sync_fade.track"), example_file);
  EXPECT_FALSE(exists("sync_fade.track.tmp"));
}

TEST_F(TrackFiles, AFailedWriteKeepsTheOldFile)
{
  write_file("sync_fade.track", example_file);
  std::vector<track_key> many;
  // 1000 keys need 4 + 9000 bytes, well past the limit of 100 set below.
  for (int i = 0; i < 1000; ++i)
    many.push_back({i, (float)i, KEY_LINEAR});
  track_with("fade", many);

  // A file size limit makes the kernel refuse the write part-way, like a full disk.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  limit.rlim_cur = 100;
  // By default SIGXFSZ ends the process; with the signal ignored, the write fails with an error
  // that the save can report.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int result = sync_save_tracks(d);
  // The limit covers the whole process, so it is restored before anything is checked, and the
  // result is kept until then.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result, -1);
  EXPECT_EQ(read_file("sync_fade.track"), example_file);
  EXPECT_FALSE(exists("sync_fade.track.tmp"));
}

TEST_F(TrackFiles, ATargetThatCannotBeReplacedFailsAndLeavesNoTemporaryFile)
{
  // Rename cannot put a file in place of a directory, and the file inside keeps the directory from
  // being removed as an empty one. So here the replacement fails, not the writing of the data.
  ASSERT_EQ(mkdir("sync_fade.track", 0777), 0);
  write_file("sync_fade.track/inside", {7});
  track_with("fade", {{1, 1.0f, KEY_STEP}});
  EXPECT_EQ(sync_save_tracks(d), -1);
  EXPECT_EQ(read_file("sync_fade.track/inside"), (Bytes{7}));
  EXPECT_FALSE(exists("sync_fade.track.tmp"));
}

// The count is written as given and not taken from the keys, so a case can announce more or fewer
// keys than the file holds.
Bytes file_of(int32_t count, std::vector<Bytes> keys)
{
  Bytes b = le32(count);
  for (const Bytes &k : keys)
    b.insert(b.end(), k.begin(), k.end());
  return b;
}

// The value bytes are the same for every key, since the damaged cases vary only row, type, count
// and length.
Bytes key(int32_t row, unsigned char type)
{
  Bytes b = le32(row);
  Bytes v = {0x00, 0x00, 0x80, 0x3f};
  b.insert(b.end(), v.begin(), v.end());
  b.push_back(type);
  return b;
}

TEST_F(TrackFiles, DamagedFilesLeaveTheTrackEmpty)
{
  const Bytes good = file_of(2, {key(1, 0), key(2, 3)});
  Bytes longer = good;
  longer.push_back(0);
  // The wrapping count gives 4 + 9 * 477218589 = 4294967305 bytes, which is 9 in 32 bits and so
  // less than the 13 bytes present; the size has to be computed in a wider type. Bad types appear
  // in the first and in the last key, and equal rows are refused as well as descending ones.
  const struct {
    const char *what;
    Bytes file;
  } cases[] = {
      {"no bytes", {}},
      {"short count", {2, 0}},
      {"short: one key missing", file_of(2, {key(1, 0)})},
      {"short: last byte missing", Bytes(good.begin(), good.end() - 1)},
      {"long: a byte more than announced", longer},
      {"negative count", file_of(-1, {key(1, 0)})},
      {"huge count", file_of(INT32_MAX, {key(1, 0), key(2, 0)})},
      {"count whose size wraps in 32 bits", file_of(477218589, {key(1, 0)})},
      {"type 4", file_of(2, {key(1, 0), key(2, 4)})},
      {"type 7", file_of(2, {key(1, 7), key(2, 0)})},
      {"type byte 0xff", file_of(1, {key(1, 0xff)})},
      {"rows not ascending", file_of(3, {key(1, 0), key(5, 0), key(3, 0)})},
      {"rows repeated", file_of(2, {key(4, 0), key(4, 1)})},
  };
  for (const auto &c : cases) {
    write_file("sync_bad.track", c.file);
    int result;
    sync_track t = read_back("bad", &result);
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(t.key_count, 0) << c.what;
    EXPECT_EQ(t.keys, nullptr) << c.what;
    // Does nothing for the null pointer expected here, and releases the keys if a damaged file was
    // accepted after all.
    free(t.keys);
  }
  // The good file the damaged ones derive from is accepted.
  write_file("sync_bad.track", good);
  int result;
  sync_track t = read_back("bad", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(t.key_count, 2);
  free(t.keys);
}

// Whatever names a player's tracks carry, its save writes only inside the directory of its
// track files: a name the track-name rule refuses is reported with its file and left alone,
// and the other tracks are saved. Reading such a name's file is refused the same way.
TEST_F(TrackFiles, ASaveNeverWritesOutsideItsDirectoryWhateverTheName)
{
  namespace fs = std::filesystem;
  sync_destroy_device(d);
  ASSERT_TRUE(fs::create_directories("outer/demo"));
  d = sync_create_device("outer/demo/sync");
  // The encoding keeps '.' and '/', so "x/../../up" would give outer/demo/sync_x/../../up.track,
  // which is outer/up.track, one level above the track directory. The line break is refused
  // although the encoding could escape it.
  const struct {
    const char *name, *reason;
  } refused[] = {
      {"x/../../up", "has a path part '..'"},
      {"x/../../../root", "has a path part '..'"}, // the test directory itself
      {"a/./b", "has a path part '.'"},
      {"a//b", "has a path part ''"},
      {"line\nbreak", "holds a control character (U+000A)"},
  };
  // Good tracks are created before and after the refused ones, to show that a refusal does not end
  // the save.
  track_with("before", {{0, 1.0f, KEY_STEP}});
  for (const auto &c : refused)
    track_with(c.name, {{0, 2.0f, KEY_STEP}});
  track_with("scene/after", {{0, 3.0f, KEY_STEP}});
  EXPECT_EQ(sync_save_tracks(d), -1);

  std::vector<std::string> files;
  // Walks the whole test directory and not just outer/demo, so a file that escaped upwards would
  // be listed too. The iteration order is unspecified, hence the sort before comparing.
  for (const fs::directory_entry &e : fs::recursive_directory_iterator("."))
    if (e.is_regular_file())
      files.push_back(e.path().lexically_normal().generic_string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"outer/demo/sync_before.track",
                                             "outer/demo/sync_scene/after.track"}));
  std::vector<std::string> errors;
  EXPECT_EQ(sync_take_file_errors(d, collect_error, &errors), (int)std::size(refused));
  // The count above is only an EXPECT, so the loop is also bounded by the errors that did arrive.
  for (size_t i = 0; i < std::size(refused) && i < errors.size(); ++i) {
    char path[SYNC_PATH_SIZE];
    sync_track_path("outer/demo/sync", refused[i].name, path);
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(errors[i].rfind(std::string(path) + ": not written: the track name " + refused[i].reason, 0), 0u)
        << errors[i];
  }

  // A file planted where such a name points is not read either.
  write_file("outer/up.track", file_of(1, {key(1, 0)}));
  // The planted file is well-formed, so a refusal can only come from the name.
  int result;
  sync_track t = read_back("x/../../up", &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(t.key_count, 0);
}

} // namespace
