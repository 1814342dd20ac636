// The sync device: owns the named tracks, the base of their file names and the link to the
// keyframe editor. One device per run; every operation runs on the caller's thread.
#pragma once

#include <stdio.h>

#include "sync/track.h"

// Transport callbacks that the editor drives through sync_update. Any entry may be null;
// each receives the data pointer given to sync_update.
struct sync_cb {
  void (*pause)(void *data, int flag);  // flag is the received byte: 1 pauses, else plays
  void (*set_row)(void *data, int row); // the editor seeks to a row
  int (*is_playing)(void *data);        // nonzero while the transport plays
};

// Bytes received from the editor and not yet handled; only whole messages leave it, and only
// the rest of a message whose first byte has arrived is ever waited for.
enum { SYNC_RECV_BUFFER_SIZE = 16384 };

struct sync_device {
  char *base_name;           // encoded base of the track file names, at most 259 characters
  sync_track **tracks;       // creation order; the position is the track's index on the link
  int track_count;
  int last_sent_row;         // last row reported to the editor, -1 at creation
  int editor_socket;         // -1 while not connected
  FILE *(*io_open)(const char *path, const char *mode);
  size_t (*io_read)(void *buffer, size_t size, size_t count, FILE *file);
  int (*io_close)(FILE *file);

  // Private to the link code.
  int recv_start;
  int recv_end;
  unsigned char recv_buffer[SYNC_RECV_BUFFER_SIZE];
};

// A new, disconnected device whose track files are named after base (encoded like a track
// name). Null for a null base, an absolute one ('/' first) or when memory runs out.
sync_device *sync_create_device(const char *base);

// Closes the editor link and releases every track. Accepts null.
void sync_destroy_device(sync_device *d);

// The track of that name, created on first request: its keys are then asked of the editor
// when connected, else read from its track file. Null only when memory runs out.
// The pointer stays valid until the device is destroyed.
const sync_track *sync_get_track(sync_device *d, const char *name);

// Connects to the editor at host:port (closing any previous link), exchanges the greeting,
// empties every track and requests all of them again. 0 when connected, else -1 (the tracks
// then keep their keys unless the requests failed).
int sync_tcp_connect(sync_device *d, const char *host, unsigned short port);
int sync_connect(sync_device *d, const char *host, unsigned short port);

// Applies every command the editor has sent, then reports the row while the transport plays
// and the row changed. 0 while the link is up, -1 when the device is (now) disconnected.
// Waits only for the rest of a message whose first byte has arrived (bounded).
int sync_update(sync_device *d, int row, const sync_cb *cb, void *cb_param);

// Writes every track to its file in creation order; -1 at the first failure, later tracks
// are then not written.
int sync_save_tracks(const sync_device *d);
