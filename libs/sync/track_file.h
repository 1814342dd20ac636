// Single track files outside a device: write or read the file of one track under a base
// name, with the same naming, atomic writer and validating reader as the device's own save
// command and loading, and turn an encoded file name back into its track name. Lets a tool
// (the keyframe editor) prepare or read the files of a demo with no player running.
#pragma once

#include <stddef.h>

#include "sync/track.h"

// Writes t (its name and keys) to the file sync_track_path(base, t->name) names, replacing
// any old file only once the new one is complete. 0, or -1 when it could not be written.
int sync_write_track_file(const char *base, const sync_track *t);

// Reads the file of the track named t->name under base into t, whose keys must be empty.
// 0, or -1 when the file is missing or refused (t then stays empty).
int sync_read_track_file(const char *base, sync_track *t);

// The file of the track named name under base, as the device names it, in out
// (SYNC_PATH_SIZE characters, cut at 259); returns out.
const char *sync_track_file_path(const char *base, const char *name, char *out);

// The length of name once escaped for its file name (each byte the escape keeps counts 1,
// every other byte 3), so a tool can tell whether a name's file name fits without being cut.
size_t sync_encoded_name_length(const char *name);

// Decodes an escaped name (the part between "<base>_" and ".track") into out (NUL-ended).
// 0, or -1 when it is no name the escape could have produced or does not fit.
int sync_decode_track_name(const char *encoded, char *out, size_t out_size);
