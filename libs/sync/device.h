// The sync device: owns the named tracks, the base of their file names and the link to the
// keyframe editor. One device per run; every operation runs on the caller's thread.
#pragma once

#include <stdio.h>

#include "platform/socket.h"
#include "sync/track.h"

// Transport callbacks that the editor drives through sync_update. Any entry may be null;
// each receives the data pointer given to sync_update.
struct sync_cb {
  void (*pause)(void *data, int flag);  // flag is the received byte: 1 pauses, else plays
  void (*set_row)(void *data, int row); // the editor seeks to a row
  int (*is_playing)(void *data);        // nonzero while the transport plays
};

// Bytes received from the editor and not yet handled; only whole messages leave it. The rest
// of a begun message is never waited for: it stays here until a later update completes it.
enum { SYNC_RECV_BUFFER_SIZE = 16384 };

// A track file the device could not read or write, with the reason in words.
enum { SYNC_PATH_SIZE = 260, SYNC_REASON_SIZE = 128 };
struct sync_file_error {
  char path[SYNC_PATH_SIZE];
  char reason[SYNC_REASON_SIZE];
};

struct sync_link; // the link's private state: editor address, connection in progress, queue

struct sync_device {
  char *base_name;           // encoded base of the track file names, at most 259 characters
  sync_track **tracks;       // creation order; the position is the track's index on the link
  int track_count;
  int last_sent_row;         // last row reported to the editor, -1 at creation
  platform::Socket editor_socket; // NO_SOCKET (-1) while not connected (also while connecting)
  // Bound on every wait of the link and on how long a begun exchange (a connection, the
  // greeting, a message, a queued send) may stay incomplete before the link is dropped.
  int link_timeout_ms;       // 1000 at creation
  FILE *(*io_open)(const char *path, const char *mode);
  size_t (*io_read)(void *buffer, size_t size, size_t count, FILE *file);
  int (*io_close)(FILE *file);

  // Track files that failed since the last sync_take_file_errors, oldest first; at most
  // SYNC_FILE_ERROR_LIMIT are kept, later ones only counted.
  sync_file_error *file_errors;
  int file_error_count;
  int file_errors_dropped;

  // Private to the link code.
  sync_link *link;
  int recv_start;
  int recv_end;
  unsigned char recv_buffer[SYNC_RECV_BUFFER_SIZE];
};

enum { SYNC_FILE_ERROR_LIMIT = 64 };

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
// empties every track and requests all of them again. Blocks: the name lookup, then each wait
// bounded by link_timeout_ms. 0 when connected, else -1 (the tracks then keep their keys
// unless the requests failed). For tools and tests; a player uses sync_keep_link.
int sync_tcp_connect(sync_device *d, const char *host, unsigned short port);
int sync_connect(sync_device *d, const char *host, unsigned short port);

// From now on every sync_update keeps a link to the editor at host:port without ever waiting:
// the name is looked up on a background thread (again only after a round of failed
// attempts, at most once a second), one connection attempt and the greeting advance a step
// per update, and a lost link is sought again from the next update on. Once connected, every
// track is emptied and requested again, as with sync_tcp_connect. 0, or -1 for a null host
// or when memory runs out.
int sync_keep_link(sync_device *d, const char *host, unsigned short port);

// Handles the editor's commands that had arrived when the call began (within a few
// milliseconds; what is left waits for the next update, nothing is dropped), then reports
// the row while the transport plays and the row changed. Never waits: a message whose rest
// has not arrived is kept, and the link is dropped only when it stays incomplete for
// link_timeout_ms. Advances a connection in progress (sync_keep_link).
// 0 while the link is up, -1 when the device is (now) disconnected.
int sync_update(sync_device *d, int row, const sync_cb *cb, void *cb_param);

// Writes every track to its file in creation order, each through a temporary file flushed to
// disk before it replaces the old one; a leftover temporary file of an interrupted save is
// removed first. Every track is attempted; each file that could not be written is recorded
// (sync_take_file_errors). 0 when all were written, else -1.
int sync_save_tracks(sync_device *d);

// Hands each recorded file failure to report (path, reason), oldest first, then forgets them.
// Returns how many failures were recorded, including those beyond the kept limit.
int sync_take_file_errors(sync_device *d, void (*report)(void *data, const char *path,
                                                          const char *reason),
                          void *data);
