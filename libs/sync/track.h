// Tracks of keyframes: one named, row-ordered list of keys per animated value, and the
// evaluation of a track at a fractional row with step, linear, smooth or ramp interpolation.
#pragma once

// How the value moves from a key to the next one. Only these four values occur in a track.
enum key_type {
  KEY_STEP,   // holds the key's value until the next key
  KEY_LINEAR, // straight line towards the next key
  KEY_SMOOTH, // smoothstep curve towards the next key
  KEY_RAMP,   // quadratic ease-in towards the next key
  KEY_TYPE_COUNT
};

struct track_key {
  int row;
  float value;
  key_type type;
};

// Rows strictly ascend; keys holds key_count keys in an array with room for more (null when
// there are none), allocated with malloc.
// Owned by the device that created the track.
struct sync_track {
  char *name;
  track_key *keys;
  int key_count;
};

// The track's value at a fractional row: 0.0 for an empty track, the first key's value
// before it, the last key's value after it, otherwise the interpolation of the key that
// holds floor(row). Never fails, never allocates.
double sync_get_val(const sync_track *t, double row);

// Index of the key at exactly this row, or ~i where i is the index at which such a key
// would be inserted (so a negative result means no key sits at the row).
int sync_find_key(const sync_track *t, int row);

// Inserts the key, or replaces all fields of the key at the same row.
// 0, or -1 when memory runs out (the track is then unchanged).
int sync_set_key(sync_track *t, const track_key *k);

// Removes the key at this row; a row that holds no key is ignored (0, nothing changes).
// -1 only when the storage could not be shrunk; the track stays consistent.
int sync_del_key(sync_track *t, int row);
