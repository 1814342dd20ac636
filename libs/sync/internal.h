// Operations shared inside the sync library (and open to its tests): key search and
// interpolation, the track registry, track file paths and I/O, and the editor link.
#pragma once

#include "sync/device.h"
#include "sync/track.h"

// Tracks
int key_idx_floor(const sync_track *t, int row); // last key at or before row, or -1
int floor_row(double row);                       // floor, clamped to the int range (NaN: INT_MIN)
double key_linear(const track_key *k, double row); // k must have a successor
double key_smooth(const track_key *k, double row);
double key_ramp(const track_key *k, double row);

// Registry
// sync_create_device without the sweep of temporaries left by killed saves: for a device
// that only reads, which must not delete files.
sync_device *create_device_without_sweep(const char *base);
int find_track(const sync_device *d, const char *name);
int create_track(sync_device *d, const char *name);

// Track files. path_encode and sync_track_path write into `out` (SYNC_PATH_SIZE characters,
// the result cut at 259) and return it.
enum { SYNC_TRACK_FILE_LIMIT = 64 * 1024 * 1024 }; // bytes; about 7.4 million keys
bool valid_path_char(char c);
const char *path_encode(const char *s, char *out);
const char *sync_track_path(const char *base, const char *name, char *out);
int create_leading_dirs(const char *path);
// 0, or -1 with the reason in reason (SYNC_REASON_SIZE characters).
int save_track(const sync_track *t, const char *path, char *reason);
int read_track_data(sync_device *d, sync_track *t);
// Removes temporary files of saves that were interrupted, for every track of base.
void remove_stale_temporaries(const char *base);
// Adds a failure to the device's list (see sync_take_file_errors).
void record_file_error(sync_device *d, const char *path, const char *reason);

// Editor link. xsend and xrecv move the whole length (continuing short transfers and EINTR)
// within timeout_ms; 0 on success, 1 on failure. They serve the blocking sync_tcp_connect.
int xsend(platform::Socket s, const void *buf, unsigned len, int timeout_ms);
int xrecv(platform::Socket s, void *buf, unsigned len, int timeout_ms);
// A connected, greeted socket, or NO_SOCKET; blocks on the name lookup, bounded waits
// otherwise.
platform::Socket server_connect(const char *host, unsigned short port, int timeout_ms);
// Queues the track's request and sends what the socket takes now; -1 (link closed) on failure.
int fetch_track_data(sync_device *d, const sync_track *t);
// Releases the link's private state and any connection in progress (device destruction).
void release_link(sync_device *d);
