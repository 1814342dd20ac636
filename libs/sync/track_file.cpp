// One track's file outside a device, through the library's own path escape, writer and
// reader (files.cpp), and the inverse of the escape.
#include "sync/track_file.h"

#include <stdlib.h>
#include <string.h>

#include "sync/device.h"
#include "sync/internal.h"
#include "sync/track_name.h"

#include <string>

int sync_write_track_file(const char *base, const sync_track *t)
{
  char path[SYNC_PATH_SIZE];
  char reason[SYNC_REASON_SIZE];
  std::string why;
  if (!sync_check_track_name(t->name, why))
    return -1; // never a file outside the directory, whatever the name
  return save_track(t, sync_track_path(base, t->name, path), reason);
}

int sync_read_track_file(const char *base, sync_track *t)
{
  // The reader takes the base name and the file operations from a device; a scratch device
  // carries this base unchanged (it may name a directory). Reading must not sweep the
  // working directory's temporaries the way a player's device does at its start.
  sync_device *d = create_device_without_sweep("sync");
  if (!d)
    return -1;
  char *copy = strdup(base);
  if (!copy) {
    sync_destroy_device(d);
    return -1;
  }
  free(d->base_name);
  d->base_name = copy;
  int result = read_track_data(d, t);
  sync_destroy_device(d);
  return result;
}

const char *sync_track_file_path(const char *base, const char *name, char *out)
{
  return sync_track_path(base, name, out);
}

size_t sync_encoded_name_length(const char *name)
{
  size_t n = 0;
  for (const char *p = name; *p; ++p)
    n += valid_path_char(*p) ? 1 : 3;
  return n;
}

static int hex_digit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1; // the escape writes uppercase digits only
}

int sync_decode_track_name(const char *encoded, char *out, size_t out_size)
{
  size_t n = 0;
  for (const char *p = encoded; *p; ++p) {
    int byte;
    if (*p == '-') {
      int hi = hex_digit(p[1]), lo = hi < 0 ? -1 : hex_digit(p[2]);
      if (hi < 0 || lo < 0)
        return -1;
      byte = hi * 16 + lo;
      if (byte == 0 || valid_path_char((char)byte))
        return -1; // the escape never writes these as '-' and hex
      p += 2;
    } else if (valid_path_char(*p)) {
      byte = (unsigned char)*p;
    } else {
      return -1;
    }
    if (n + 1 >= out_size)
      return -1;
    out[n++] = (char)byte;
  }
  if (out_size == 0)
    return -1;
  out[n] = '\0';
  return 0;
}
