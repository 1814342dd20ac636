// Key storage of a track and its evaluation at a fractional row. The key array grows and
// shrinks geometrically, so a stream of keys from the editor costs amortised O(1) allocations.
#include "sync/track.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "platform/memory.h"
#include "sync/internal.h"

int sync_find_key(const sync_track *t, int row)
{
  int lo = 0, hi = t->key_count;
  while (lo < hi) {
    int mi = lo + (hi - lo) / 2;
    if (t->keys[mi].row < row)
      lo = mi + 1;
    else if (t->keys[mi].row > row)
      hi = mi;
    else
      return mi;
  }
  return ~lo;
}

// Keys the array has room for. The array is allocated by the track file reader too and freed
// by the link, so its room is asked of the allocator rather than kept in a field that every
// owner would have to keep in step.
static size_t key_room(const sync_track *t)
{
  return t->keys ? platform::usableSize(t->keys) / sizeof(track_key) : 0;
}

int sync_set_key(sync_track *t, const track_key *k)
{
  // The editor sends a track's keys in row order: a key after the last one needs no search.
  int n = t->key_count;
  int i = n > 0 && k->row > t->keys[n - 1].row ? ~n : sync_find_key(t, k->row);
  if (i >= 0) {
    t->keys[i] = *k;
    return 0;
  }
  i = ~i;
  if (t->key_count == INT_MAX)
    return -1;
  track_key *keys = t->keys;
  if ((size_t)t->key_count + 1 > key_room(t)) {
    size_t room = (size_t)t->key_count + (size_t)t->key_count / 2 + 8;
    keys = (track_key *)realloc(t->keys, sizeof(track_key) * room);
    if (!keys)
      return -1;
    t->keys = keys;
  }
  memmove(keys + i + 1, keys + i, sizeof(track_key) * (size_t)(t->key_count - i));
  keys[i] = *k;
  t->key_count++;
  return 0;
}

int sync_del_key(sync_track *t, int row)
{
  int i = sync_find_key(t, row);
  if (i < 0)
    return 0; // the editor may ask to delete a key we never had; nothing to do
  memmove(t->keys + i, t->keys + i + 1, sizeof(track_key) * (size_t)(t->key_count - i - 1));
  if (t->key_count == 1) {
    free(t->keys);
    t->keys = NULL;
    t->key_count = 0;
    return 0;
  }
  t->key_count--;
  // Shrink only when three quarters are empty, so deleting and adding keys by turns at a
  // boundary does not reallocate each time.
  size_t room = key_room(t);
  if ((size_t)t->key_count * 4 >= room)
    return 0;
  track_key *keys = (track_key *)realloc(t->keys, sizeof(track_key) * ((size_t)t->key_count * 2));
  // A failed shrink still removes the key: the old block stays valid and holds the
  // remaining keys in order, it is merely larger than needed.
  if (!keys)
    return -1;
  t->keys = keys;
  return 0;
}

int key_idx_floor(const sync_track *t, int row)
{
  const track_key *k = t->keys;
  int n = t->key_count;
  if (n == 0 || row < k[0].row)
    return -1;
  if (row >= k[n - 1].row)
    return n - 1;
  // Now k[0].row <= row < k[n - 1].row. Guess the place from the rows of the first and last
  // keys, then widen a bracket from the guess in doubling steps and bisect it. Keys spread
  // over a demo put the answer within a few keys of the guess, which on large tracks saves
  // the cache misses of a plain bisection; uneven keys still cost only O(log n) probes.
  double f = ((double)row - k[0].row) / ((double)k[n - 1].row - k[0].row);
  int g = (int)(f * (n - 1));
  if (g > n - 2)
    g = n - 2;
  int lo, hi; // k[lo].row <= row < k[hi].row
  if (k[g].row <= row) {
    lo = g;
    hi = n - 1;
    for (long step = 1; g + step < n - 1; step *= 2) {
      if (k[g + step].row > row) {
        hi = (int)(g + step);
        break;
      }
      lo = (int)(g + step);
    }
  } else {
    hi = g;
    lo = 0;
    for (long step = 1; g - step > 0; step *= 2) {
      if (k[g - step].row <= row) {
        lo = (int)(g - step);
        break;
      }
      hi = (int)(g - step);
    }
  }
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    if (k[mid].row <= row)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

int floor_row(double row)
{
  // Converting a floor outside the int range (or NaN) would be undefined: clamp it.
  // NaN goes below every row, so it yields the first key's value.
  double f = floor(row);
  if (!(f >= -2147483648.0))
    return INT_MIN;
  if (f > 2147483647.0)
    return 2147483647;
  return (int)f;
}

static double interpolation_factor(const track_key *k, double row)
{
  // The row distance is a 32-bit difference; computed unsigned so that keys more than 2^31
  // rows apart wrap around instead of overflowing.
  int span = (int)((unsigned)k[1].row - (unsigned)k[0].row);
  return (row - (double)k[0].row) / (double)span;
}

double key_linear(const track_key *k, double row)
{
  double t = interpolation_factor(k, row);
  return (double)k[0].value + ((double)k[1].value - (double)k[0].value) * t;
}

double key_smooth(const track_key *k, double row)
{
  double t = interpolation_factor(k, row);
  double s = (t * t) * (3.0 - (t + t));
  return (double)k[0].value + ((double)k[1].value - (double)k[0].value) * s;
}

double key_ramp(const track_key *k, double row)
{
  double t = interpolation_factor(k, row);
  double s = pow(t, 2.0);
  return (double)k[0].value + ((double)k[1].value - (double)k[0].value) * s;
}

double sync_get_val(const sync_track *t, double row)
{
  if (t->key_count == 0)
    return 0.0;
  int i = key_idx_floor(t, floor_row(row));
  if (i < 0)
    return t->keys[0].value;
  if (i > t->key_count - 2)
    return t->keys[t->key_count - 1].value;
  switch (t->keys[i].type) {
  case KEY_LINEAR:
    return key_linear(t->keys + i, row);
  case KEY_SMOOTH:
    return key_smooth(t->keys + i, row);
  case KEY_RAMP:
    return key_ramp(t->keys + i, row);
  default:
    return t->keys[i].value;
  }
}
