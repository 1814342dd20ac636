// Track files: the escape that turns names into safe relative paths, the little-endian file
// of a track's keys, its writer (temporary file renamed over the target) and its validating
// reader.
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "sync/internal.h"

enum { PATH_LIMIT = 259, KEY_BYTES = 9, COUNT_BYTES = 4 };

static void put32le(unsigned char *p, uint32_t v)
{
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

static uint32_t get32le(const unsigned char *p)
{
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t float_bits(float f)
{
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

static float bits_float(uint32_t u)
{
  float f;
  memcpy(&f, &u, sizeof f);
  return f;
}

bool valid_path_char(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '/' || c == '_';
}

const char *path_encode(const char *s)
{
  static char temp[PATH_LIMIT + 1];
  static const char hex[] = "0123456789ABCDEF";
  int len = 0;
  for (; *s; ++s) {
    if (valid_path_char(*s)) {
      if (len > PATH_LIMIT - 1)
        break;
      temp[len++] = *s;
    } else {
      if (len > PATH_LIMIT - 3)
        break;
      unsigned char b = (unsigned char)*s;
      temp[len++] = '-';
      temp[len++] = hex[b >> 4];
      temp[len++] = hex[b & 15];
    }
  }
  temp[len] = '\0';
  return temp;
}

// Appends as much of s as fits within PATH_LIMIT characters.
static void append_cut(char *buf, int *len, const char *s)
{
  while (*s && *len < PATH_LIMIT)
    buf[(*len)++] = *s++;
  buf[*len] = '\0';
}

const char *sync_track_path(const char *base, const char *name)
{
  static char temp[PATH_LIMIT + 1];
  int len = 0;
  temp[0] = '\0';
  append_cut(temp, &len, base);
  append_cut(temp, &len, "_");
  append_cut(temp, &len, path_encode(name));
  append_cut(temp, &len, ".track");
  return temp;
}

int create_leading_dirs(const char *path)
{
  char buf[PATH_LIMIT + 1];
  snprintf(buf, sizeof buf, "%s", path);
  for (char *p = strchr(buf, '/'); p; p = strchr(p + 1, '/')) {
    if (p == buf)
      continue; // a leading '/' names the root, which exists
    *p = '\0';
    struct stat st;
    if (stat(buf, &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        return -1;
    } else if (mkdir(buf, 0777) != 0 && errno != EEXIST) {
      return -1;
    }
    *p = '/';
  }
  return 0;
}

static int write_keys(FILE *f, const sync_track *t)
{
  unsigned char b[KEY_BYTES];
  put32le(b, (uint32_t)t->key_count);
  if (fwrite(b, 1, COUNT_BYTES, f) != COUNT_BYTES)
    return -1;
  for (int i = 0; i < t->key_count; ++i) {
    put32le(b, (uint32_t)t->keys[i].row);
    put32le(b + 4, float_bits(t->keys[i].value));
    b[8] = (unsigned char)t->keys[i].type;
    if (fwrite(b, 1, KEY_BYTES, f) != KEY_BYTES)
      return -1;
  }
  return fflush(f) == 0 && !ferror(f) ? 0 : -1;
}

int save_track(const sync_track *t, const char *path)
{
  if (create_leading_dirs(path) != 0)
    return -1;
  // The old file is replaced only by a completely written new one: an author never loses the
  // previous keys to a full disk or a failed write.
  char temp[PATH_LIMIT + 16];
  snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE *f = fopen(temp, "wb");
  if (!f)
    return -1;
  int written = write_keys(f, t);
  if (fclose(f) != 0 || written != 0 || rename(temp, path) != 0) {
    remove(temp);
    return -1;
  }
  return 0;
}

int sync_save_tracks(const sync_device *d)
{
  for (int i = 0; i < d->track_count; ++i) {
    const sync_track *t = d->tracks[i];
    if (save_track(t, sync_track_path(d->base_name, t->name)) != 0)
      return -1;
  }
  return 0;
}

// The size of the whole file, or -1 when it cannot be told.
static long file_size(FILE *f)
{
  long here = ftell(f);
  if (here < 0 || fseek(f, 0, SEEK_END) != 0)
    return -1;
  long size = ftell(f);
  if (fseek(f, here, SEEK_SET) != 0)
    return -1;
  return size;
}

// Reads n keys in blocks; 0 when every key is complete, of a known type and the rows strictly
// ascend, else -1.
static int read_keys(sync_device *d, FILE *f, track_key *keys, int n)
{
  enum { BLOCK_KEYS = 1024 };
  unsigned char block[BLOCK_KEYS * KEY_BYTES];
  for (int done = 0; done < n;) {
    int m = n - done < BLOCK_KEYS ? n - done : BLOCK_KEYS;
    size_t want = (size_t)m * KEY_BYTES;
    if (d->io_read(block, 1, want, f) != want)
      return -1;
    for (int j = 0; j < m; ++j, ++done) {
      const unsigned char *p = block + j * KEY_BYTES;
      int type = (signed char)p[8];
      int row = (int)get32le(p);
      if (type < KEY_STEP || type > KEY_RAMP || (done > 0 && row <= keys[done - 1].row))
        return -1;
      keys[done].row = row;
      keys[done].value = bits_float(get32le(p + 4));
      keys[done].type = (key_type)type;
    }
  }
  unsigned char extra;
  return d->io_read(&extra, 1, 1, f) == 0 ? 0 : -1; // the file grew after it was measured
}

int read_track_data(sync_device *d, sync_track *t)
{
  FILE *f = d->io_open(sync_track_path(d->base_name, t->name), "rb");
  if (!f)
    return -1;
  unsigned char b[COUNT_BYTES];
  int result = -1;
  if (d->io_read(b, 1, COUNT_BYTES, f) == COUNT_BYTES) {
    int n = (int)get32le(b);
    long size = file_size(f);
    // Nothing is allocated before the file is known to hold exactly the keys it announces.
    if (n >= 0 && size >= 0 && (int64_t)size == COUNT_BYTES + (int64_t)KEY_BYTES * n) {
      track_key *keys = n > 0 ? (track_key *)malloc(sizeof(track_key) * (size_t)n) : NULL;
      if (n == 0 || keys) {
        if (read_keys(d, f, keys, n) == 0) {
          t->keys = keys;
          t->key_count = n;
          result = 0;
        } else {
          free(keys);
        }
      }
    }
  }
  d->io_close(f);
  return result;
}
