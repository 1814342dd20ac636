// Tracks: evaluation at fractional rows for every interpolation, the key search with its
// insertion-point convention, and key insertion, replacement and deletion.
#include "sync/internal.h"
#include "sync/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// A track over its own copy of the keys, released at the end of the test.
struct TestTrack {
  // Starts as the empty track: no key array and a count of zero.
  sync_track t{nullptr, nullptr, 0};
  explicit TestTrack(std::vector<track_key> keys = {})
  {
    // Keys go in through sync_set_key one by one, so a test may list them in any row order, and a
    // repeated row replaces the earlier key.
    for (const track_key &k : keys)
      EXPECT_EQ(sync_set_key(&t, &k), 0);
  }
  // The test owns the key array; a track emptied by deletion has a null pointer here, which free()
  // accepts.
  ~TestTrack() { free(t.keys); }
  std::vector<int> rows() const
  {
    std::vector<int> r;
    for (int i = 0; i < t.key_count; ++i)
      r.push_back(t.keys[i].row);
    return r;
  }
};

struct EvalCase {
  const char *what;
  std::vector<track_key> keys;
  // A double, so that cases can ask for fractional, huge, infinite and NaN rows.
  double row;
  double expected;
};

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(TrackEvaluation, TableOfCases)
{
  // The type of the key at the start of a segment picks its curve, so the second key's different
  // type must not affect rows 0 to 10.
  const std::vector<track_key> linear = {{0, 0.0f, KEY_LINEAR}, {10, 1.0f, KEY_STEP}};
  // Smooth expects 3t² - 2t³: at row 2.5, t is 0.25, giving 0.1875 - 0.03125 = 0.15625.
  const std::vector<track_key> smooth = {{0, 0.0f, KEY_SMOOTH}, {10, 1.0f, KEY_STEP}};
  // Ramp expects t squared, so t = 0.25 gives 0.0625.
  const std::vector<track_key> ramp = {{0, 0.0f, KEY_RAMP}, {10, 1.0f, KEY_STEP}};
  const std::vector<track_key> step = {{0, 3.0f, KEY_STEP}, {10, 7.0f, KEY_LINEAR}};
  const std::vector<track_key> one = {{5, 2.5f, KEY_LINEAR}};
  // Before the first key the first value holds, and from the last key on the last value does.
  // Between keys, t is the distance from the left key over the gap: with keys at 4 and 8, row 6
  // gives t = 0.5 and 1 + 0.5 * 2 = 2.
  const EvalCase cases[] = {
      {"empty", {}, 0.0, 0.0},
      {"empty", {}, -7.5, 0.0},
      {"one key, far before", one, -100.0, 2.5},
      {"one key, before", one, 0.0, 2.5},
      {"one key, at", one, 5.0, 2.5},
      {"one key, within its row", one, 5.9, 2.5},
      {"one key, far after", one, 1000.0, 2.5},
      {"linear", linear, 2.5, 0.25},
      {"linear, just before the next key", linear, 9.999, 0.9999},
      {"linear, the next key takes over", linear, 10.0, 1.0},
      {"linear, floor before the first key", linear, -0.5, 0.0},
      {"linear, after the last key", linear, 25.0, 1.0},
      {"smooth, middle", smooth, 5.0, 0.5},
      {"smooth, quarter", smooth, 2.5, 0.15625},
      {"ramp, middle", ramp, 5.0, 0.25},
      {"ramp, quarter", ramp, 2.5, 0.0625},
      {"step, just before the next key", step, 9.9, 3.0},
      {"step, the next key takes over", step, 10.0, 7.0},
      {"negative rows", {{-5, 0.0f, KEY_LINEAR}, {5, 10.0f, KEY_STEP}}, 0.0, 5.0},
      {"negative fraction floors down", {{-2, 0.0f, KEY_LINEAR}, {2, 4.0f, KEY_STEP}}, -1.5, 0.5},
      {"three keys, second segment",
       {{0, 0.0f, KEY_STEP}, {4, 1.0f, KEY_LINEAR}, {8, 3.0f, KEY_STEP}}, 6.0, 2.0},
      {"huge row clamps to the last key", linear, 1e300, 1.0},
      {"infinite row clamps to the last key", linear, inf, 1.0},
      {"negative infinite row gives the first key", linear, -inf, 0.0},
      {"NaN row gives the first key", linear, nan, 0.0},
  };
  for (const EvalCase &c : cases) {
    TestTrack t(c.keys);
    // The tolerance absorbs double rounding in cases such as row 9.999, while a float-precision
    // result would miss it there.
    EXPECT_NEAR(sync_get_val(&t.t, c.row), c.expected, 1e-12) << c.what << " at row " << c.row;
  }
}

TEST(TrackEvaluation, ValuesAreStoredAsFloats)
{
  TestTrack t({{3, 0.1f, KEY_STEP}});
  // Widening 0.1f to double keeps the float's rounding error, so the result equals (double)0.1f
  // exactly and differs from the double 0.1.
  EXPECT_EQ(sync_get_val(&t.t, 3.0), (double)0.1f);
  EXPECT_NE(sync_get_val(&t.t, 3.0), 0.1);
}

TEST(TrackEvaluation, KeysAtTheEndsOfTheRowRange)
{
  // The row distance of these keys does not fit a signed 32-bit difference; evaluation must
  // still be defined (and the key rows themselves are exact).
  TestTrack t({{INT32_MIN, 1.0f, KEY_LINEAR}, {INT32_MAX, 2.0f, KEY_STEP}});
  // Both row limits are exact as doubles, and each falls on a key, so the values are compared
  // without a tolerance.
  EXPECT_EQ(sync_get_val(&t.t, (double)INT32_MIN), 1.0);
  EXPECT_EQ(sync_get_val(&t.t, (double)INT32_MAX), 2.0);
  // This row is beyond the int range, so it has to clamp to the last key.
  EXPECT_EQ(sync_get_val(&t.t, 1e12), 2.0);
}

TEST(TrackSearch, FindKeyAndFloorIndex)
{
  // A missing row is reported as -1 minus its insertion point: row 25 would go in at index 2,
  // giving -3. The floor index is the last key at or before the row, here 1, or -1 when there is
  // none.
  TestTrack t({{10, 1.0f, KEY_STEP}, {20, 2.0f, KEY_STEP}, {30, 3.0f, KEY_STEP}});
  const struct {
    int row, find, floor;
  } cases[] = {
      {5, -1, -1}, {10, 0, 0}, {15, -2, 0}, {20, 1, 1},
      {25, -3, 1}, {30, 2, 2}, {35, -4, 2}, {INT32_MIN, -1, -1}, {INT32_MAX, -4, 2},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sync_find_key(&t.t, c.row), c.find) << "row " << c.row;
    EXPECT_EQ(key_idx_floor(&t.t, c.row), c.floor) << "row " << c.row;
  }
  // In an empty track the insertion point is 0, so both searches return -1.
  TestTrack empty;
  EXPECT_EQ(sync_find_key(&empty.t, 0), -1);
  EXPECT_EQ(key_idx_floor(&empty.t, 0), -1);
}

TEST(TrackSearch, FloorIndexAgreesWithTheKeySearchOnEvenAndUnevenTracks)
{
  // The floor index guesses from the row range before it searches; uneven rows must not
  // change its answer.
  std::vector<std::vector<int>> layouts = {
      {7},
      {-3, 4},
      {},
      {},
      {},
      {INT32_MIN, -1, 0, INT32_MAX},
      {0, 1, 2, 3, 4, 1000000000},
      {-1000000000, 5, 6, 7, 8},
  };
  // Evenly spaced rows, 0 to 796 in steps of 4, where a guess from the row range lands close.
  for (int i = 0; i < 200; ++i)
    layouts[2].push_back(i * 4);
  // Doubling gaps crowd the keys at the low end, far from an even spread; 1 << 30 is the last
  // power of two that fits an int.
  for (int i = 0; i < 31; ++i)
    layouts[3].push_back(1 << i);
  // A fixed seed repeats the same rows and probes on every run with the same C library.
  std::srand(5);
  // Rows of both signs in random order, every seventh scaled by 1000; the largest size,
  // 99,999,000, still fits an int.
  for (int i = 0; i < 300; ++i)
    layouts[4].push_back((std::rand() % 2 ? 1 : -1) * (std::rand() % 100000) * (i % 7 == 0 ? 1000 : 1));
  for (const std::vector<int> &rows : layouts) {
    TestTrack t;
    for (int row : rows) {
      track_key k = {row, 1.0f, KEY_STEP};
      sync_set_key(&t.t, &k);
    }
    std::vector<int> probes = {INT32_MIN, INT32_MAX, 0, -1, 1};
    // Each stored row is probed along with its two neighbours, where the answer changes; the
    // conditions skip neighbours that would overflow at INT32_MIN and INT32_MAX. Rows are read
    // back from the track because the random layout may repeat some.
    for (int row : t.rows())
      for (int d : {-1, 0, 1})
        if ((d < 0 && row > INT32_MIN) || d == 0 || (d > 0 && row < INT32_MAX))
          probes.push_back(row + d);
    // Combining two draws spreads the probes over high and low bits even where rand() returns few
    // bits; the shift is unsigned to avoid signed overflow.
    for (int i = 0; i < 500; ++i)
      probes.push_back((int)(((unsigned)std::rand() << 16) ^ (unsigned)std::rand()));
    for (int row : probes) {
      int i = sync_find_key(&t.t, row);
      // A miss returns i = -1 - p for insertion point p, and the floor is p - 1, which is -2 - i.
      // For i = -4, p is 3 and the floor is 2.
      ASSERT_EQ(key_idx_floor(&t.t, row), i >= 0 ? i : -2 - i) << "row " << row << " of " << rows.size() << " keys";
    }
  }
}

TEST(TrackEdits, InsertKeepsRowsAscending)
{
  // Descending input makes each new key go in front of those already stored.
  TestTrack t({{30, 3.0f, KEY_STEP}, {20, 2.0f, KEY_STEP}, {10, 1.0f, KEY_STEP}});
  EXPECT_EQ(t.rows(), (std::vector<int>{10, 20, 30}));
  track_key middle = {25, 2.5f, KEY_LINEAR};
  ASSERT_EQ(sync_set_key(&t.t, &middle), 0);
  EXPECT_EQ(t.rows(), (std::vector<int>{10, 20, 25, 30}));
  EXPECT_EQ(t.t.keys[2].value, 2.5f);
  EXPECT_EQ(t.t.keys[2].type, KEY_LINEAR);
}

TEST(TrackEdits, SettingAnExistingRowReplacesValueAndType)
{
  TestTrack t({{10, 1.0f, KEY_STEP}, {20, 2.0f, KEY_STEP}});
  track_key k = {10, 9.0f, KEY_RAMP};
  ASSERT_EQ(sync_set_key(&t.t, &k), 0);
  // The count stays at two, so the key was overwritten in place and not added beside the old one.
  ASSERT_EQ(t.t.key_count, 2);
  EXPECT_EQ(t.t.keys[0].row, 10);
  EXPECT_EQ(t.t.keys[0].value, 9.0f);
  EXPECT_EQ(t.t.keys[0].type, KEY_RAMP);
  EXPECT_EQ(t.t.keys[1].value, 2.0f);
}

TEST(TrackEdits, DeleteMiddleThenToEmpty)
{
  TestTrack t({{10, 1.0f, KEY_STEP}, {20, 2.0f, KEY_STEP}, {30, 3.0f, KEY_STEP}});
  ASSERT_EQ(sync_del_key(&t.t, 20), 0);
  EXPECT_EQ(t.rows(), (std::vector<int>{10, 30}));
  // The value is checked as well as the row, to show that the whole key moved down into the gap.
  EXPECT_EQ(t.t.keys[1].value, 3.0f);
  ASSERT_EQ(sync_del_key(&t.t, 10), 0);
  ASSERT_EQ(sync_del_key(&t.t, 30), 0);
  EXPECT_EQ(t.t.key_count, 0);
  // Removing the last key also leaves a null array, the same state as a new track, which evaluates
  // to 0.
  EXPECT_EQ(t.t.keys, nullptr);
  EXPECT_EQ(sync_get_val(&t.t, 30.0), 0.0);
}

TEST(TrackEdits, DeletingARowWithoutKeyChangesNothing)
{
  TestTrack t({{10, 1.0f, KEY_STEP}, {30, 3.0f, KEY_STEP}});
  const track_key *before = t.t.keys;
  // These rows fall before, between and after the keys, so each possible insertion point is tried;
  // a missing row counts as success.
  for (int row : {5, 20, 35})
    EXPECT_EQ(sync_del_key(&t.t, row), 0) << "row " << row;
  // The same pointer shows that the array was not moved to another address.
  EXPECT_EQ(t.t.keys, before);
  EXPECT_EQ(t.rows(), (std::vector<int>{10, 30}));
  TestTrack empty;
  EXPECT_EQ(sync_del_key(&empty.t, 0), 0);
  EXPECT_EQ(empty.t.keys, nullptr);
}

} // namespace
