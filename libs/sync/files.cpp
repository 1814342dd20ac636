// Track files: the escape that turns names into safe relative paths, the little-endian file
// of a track's keys, its writer (temporary file flushed to disk, renamed over the target, the
// directory flushed after) and its validating reader.
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "read_file.h"
#include "sync/bytes.h"
#include "sync/internal.h"
#include "sync/track_name.h"

enum { PATH_LIMIT = SYNC_PATH_SIZE - 1, KEY_BYTES = 9, COUNT_BYTES = 4 };
static const char temporary_suffix[] = ".tmp";

bool valid_path_char(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '/' || c == '_';
}

const char *path_encode(const char *s, char *temp)
{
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

const char *sync_track_path(const char *base, const char *name, char *temp)
{
  char encoded[SYNC_PATH_SIZE];
  int len = 0;
  temp[0] = '\0';
  append_cut(temp, &len, base);
  append_cut(temp, &len, "_");
  append_cut(temp, &len, path_encode(name, encoded));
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
    platform::FileStatus st;
    if (platform::fileStatus(buf, st)) {
      if (st.kind != platform::FileKind::Directory) {
        errno = ENOTDIR;
        return -1;
      }
    } else if (!platform::makeDirectory(buf) && errno != EEXIST) {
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

static void set_reason(char *reason, const char *what, int error)
{
  snprintf(reason, SYNC_REASON_SIZE, "%s: %s", what, strerror(error));
}

int save_track(const sync_track *t, const char *path, char *reason)
{
  if (create_leading_dirs(path) != 0) {
    set_reason(reason, "cannot create its directory", errno);
    return -1;
  }
  // The old file is replaced only by a completely written new one that is on the disk: an
  // author never loses the previous keys to a full disk, a failed write or a power cut.
  char temp[PATH_LIMIT + sizeof temporary_suffix];
  snprintf(temp, sizeof temp, "%s%s", path, temporary_suffix);
  FILE *f = fopen(temp, "wb");
  if (!f) {
    set_reason(reason, "cannot create the temporary file", errno);
    return -1;
  }
  errno = 0;
  int failed = write_keys(f, t);
  if (failed)
    set_reason(reason, "cannot write", errno ? errno : EIO);
  else if ((failed = platform::flushToDisk(f) ? 0 : -1) != 0)
    set_reason(reason, "cannot flush to disk", errno);
  if (fclose(f) != 0 && !failed) {
    failed = -1;
    set_reason(reason, "cannot write", errno);
  }
  if (!failed && !platform::replaceFile(temp, path)) {
    failed = -1;
    set_reason(reason, "cannot replace the file", errno);
  }
  if (failed) {
    remove(temp);
    return -1;
  }
  return 0;
}

// The directory part of a track path ("." for none).
static std::string directory_of(const char *path)
{
  const char *slash = strrchr(path, '/');
  if (!slash)
    return ".";
  return slash == path ? "/" : std::string(path, (size_t)(slash - path));
}

// True when t's name may become a file: otherwise its file could lie outside the directory
// (a name such as "a/../../x"), and the failure, naming the track, is recorded instead.
static bool name_taken(sync_device *d, const sync_track *t, const char *path)
{
  std::string why;
  if (sync_check_track_name(t->name, why))
    return true;
  char reason[SYNC_REASON_SIZE];
  snprintf(reason, sizeof reason, "not written: the track name %s", why.c_str());
  record_file_error(d, path, reason);
  return false;
}

int sync_save_tracks(sync_device *d)
{
  int result = 0;
  std::vector<std::string> directories;
  for (int i = 0; i < d->track_count; ++i) {
    const sync_track *t = d->tracks[i];
    char path[SYNC_PATH_SIZE];
    char reason[SYNC_REASON_SIZE];
    sync_track_path(d->base_name, t->name, path);
    if (!name_taken(d, t, path)) {
      result = -1;
      continue;
    }
    if (save_track(t, path, reason) != 0) {
      record_file_error(d, path, reason);
      result = -1;
      continue;
    }
    std::string dir = directory_of(path);
    if (std::find(directories.begin(), directories.end(), dir) == directories.end())
      directories.push_back(dir);
  }
  // Each directory is flushed once, after every rename into it.
  for (const std::string &dir : directories) {
    // The renames in it survive a power cut.
    if (!platform::flushDirectory(dir)) {
      char reason[SYNC_REASON_SIZE];
      set_reason(reason, "cannot flush the directory to disk", errno);
      record_file_error(d, dir.c_str(), reason);
      result = -1;
    }
  }
  return result;
}

void record_file_error(sync_device *d, const char *path, const char *reason)
{
  if (!d->file_errors) {
    d->file_errors = (sync_file_error *)malloc(sizeof(sync_file_error) * SYNC_FILE_ERROR_LIMIT);
    if (!d->file_errors) {
      ++d->file_errors_dropped;
      return;
    }
  }
  if (d->file_error_count == SYNC_FILE_ERROR_LIMIT) {
    ++d->file_errors_dropped;
    return;
  }
  sync_file_error *e = &d->file_errors[d->file_error_count++];
  snprintf(e->path, sizeof e->path, "%s", path);
  snprintf(e->reason, sizeof e->reason, "%s", reason);
}

int sync_take_file_errors(sync_device *d, void (*report)(void *data, const char *path,
                                                          const char *reason),
                          void *data)
{
  int total = d->file_error_count + d->file_errors_dropped;
  for (int i = 0; i < d->file_error_count; ++i)
    if (report)
      report(data, d->file_errors[i].path, d->file_errors[i].reason);
  d->file_error_count = 0;
  d->file_errors_dropped = 0;
  return total;
}

void remove_stale_temporaries(const char *base)
{
  // Temporaries are "<base>_<encoded name>.track.tmp" next to the track files.
  std::string dir = ".";
  std::string prefix = base;
  size_t slash = prefix.rfind('/');
  if (slash != std::string::npos) {
    dir = prefix.substr(0, slash);
    prefix = prefix.substr(slash + 1);
  }
  prefix += "_";
  static const char ending[] = ".track.tmp";
  std::vector<std::string> names;
  if (!platform::listDirectory(dir, names))
    return;
  for (const std::string &name : names) {
    if (name.size() >= prefix.size() + sizeof ending - 1 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - (sizeof ending - 1), sizeof ending - 1, ending) == 0) {
      std::string path = dir + "/" + name;
      platform::FileStatus st;
      if (platform::fileStatus(path, st, false) && st.kind == platform::FileKind::Regular)
        platform::removeFile(path);
    }
  }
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
  char path[SYNC_PATH_SIZE];
  sync_track_path(d->base_name, t->name, path);
  std::string why;
  if (!sync_check_track_name(t->name, why))
    return -1; // its file could lie anywhere: the track starts empty
  // Checked before the open hook runs: opening a FIFO would block. A missing file is left to
  // the hook, which may serve files of its own.
  platform::FileStatus st;
  if (platform::fileStatus(path, st)) {
    std::string problem = read_file::problem(path, read_file::TRACK_CAP);
    if (!problem.empty()) {
      record_file_error(d, path, problem.c_str());
      return -1;
    }
  }
  FILE *f = d->io_open(path, "rb");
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
