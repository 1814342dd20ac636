// The sync device and its registry of named tracks: creation, lookup by name, and the first
// filling of a new track (from the editor when connected, else from its track file).
#include "sync/device.h"

#include <stdlib.h>
#include <string.h>

#include "sync/internal.h"

static char *copy_string(const char *s)
{
  size_t n = strlen(s) + 1;
  char *c = (char *)malloc(n);
  if (c)
    memcpy(c, s, n);
  return c;
}

sync_device *create_device_without_sweep(const char *base)
{
  if (!base || base[0] == '/')
    return NULL;
  sync_device *d = (sync_device *)malloc(sizeof(sync_device));
  if (!d)
    return NULL;
  char encoded[SYNC_PATH_SIZE];
  d->base_name = copy_string(path_encode(base, encoded));
  if (!d->base_name) {
    free(d);
    return NULL;
  }
  d->tracks = NULL;
  d->track_count = 0;
  d->last_sent_row = -1;
  d->editor_socket = platform::NO_SOCKET;
  d->link_timeout_ms = 1000;
  d->file_errors = NULL;
  d->file_error_count = 0;
  d->file_errors_dropped = 0;
  d->link = NULL;
  d->io_open = fopen;
  d->io_read = fread;
  d->io_close = fclose;
  d->recv_start = 0;
  d->recv_end = 0;
  return d;
}

sync_device *sync_create_device(const char *base)
{
  sync_device *d = create_device_without_sweep(base);
  if (d)
    remove_stale_temporaries(d->base_name);
  return d;
}

void sync_destroy_device(sync_device *d)
{
  if (!d)
    return;
  if (d->editor_socket != platform::NO_SOCKET)
    platform::closeSocket(d->editor_socket);
  release_link(d);
  free(d->file_errors);
  for (int i = 0; i < d->track_count; ++i) {
    free(d->tracks[i]->name);
    free(d->tracks[i]->keys);
    free(d->tracks[i]);
  }
  free(d->tracks);
  free(d->base_name);
  free(d);
}

int find_track(const sync_device *d, const char *name)
{
  for (int i = 0; i < d->track_count; ++i)
    if (strcmp(d->tracks[i]->name, name) == 0)
      return i;
  return -1;
}

int create_track(sync_device *d, const char *name)
{
  sync_track *t = (sync_track *)malloc(sizeof(sync_track));
  char *copy = copy_string(name);
  // Exact fit: the array grows by one pointer per track. Track records never move.
  sync_track **tracks = NULL;
  if (t && copy)
    tracks = (sync_track **)realloc(d->tracks, sizeof(sync_track *) * (size_t)(d->track_count + 1));
  if (!tracks) {
    free(t);
    free(copy);
    return -1;
  }
  t->name = copy;
  t->keys = NULL;
  t->key_count = 0;
  d->tracks = tracks;
  d->tracks[d->track_count] = t;
  return d->track_count++;
}

const sync_track *sync_get_track(sync_device *d, const char *name)
{
  int i = find_track(d, name);
  if (i >= 0)
    return d->tracks[i];
  i = create_track(d, name);
  if (i < 0)
    return NULL;
  sync_track *t = d->tracks[i];
  // Neither outcome is reported: a failed request closes the link, a missing file leaves the
  // track empty, and either way the caller gets a usable track.
  if (d->editor_socket != platform::NO_SOCKET)
    fetch_track_data(d, t);
  else
    read_track_data(d, t);
  return t;
}
