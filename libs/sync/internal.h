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
int find_track(const sync_device *d, const char *name);
int create_track(sync_device *d, const char *name);

// Track files. path_encode and sync_track_path return static buffers valid until their next
// call.
bool valid_path_char(char c);
const char *path_encode(const char *s);
const char *sync_track_path(const char *base, const char *name);
int create_leading_dirs(const char *path);
int save_track(const sync_track *t, const char *path);
int read_track_data(sync_device *d, sync_track *t);

// Editor link. The socket transfers move the whole length (continuing short transfers and
// EINTR) within the link's time bound; 0 on success, 1 on failure.
extern int sync_link_timeout_ms; // bound on every wait of the link, 1000 by default
int xsend(int s, const void *buf, unsigned len, int flags);
int xrecv(int s, void *buf, unsigned len, int flags);
int socket_poll(int s);
int server_connect(const char *host, unsigned short port);
int fetch_track_data(sync_device *d, const sync_track *t);
int handle_set_key_cmd(int s, sync_device *d);
int handle_del_key_cmd(int s, sync_device *d);
