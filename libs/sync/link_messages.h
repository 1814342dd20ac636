// The editor link's vocabulary, shared by the player's side (sync/link.cpp) and the editor's
// link server: the greetings that open a connection and the code byte that starts each
// message. Integers on the link are big-endian (sync/bytes.h).
#pragma once

#include <cstddef>

// The player sends its greeting first and the editor answers with its own; neither carries
// a terminator on the wire.
inline constexpr char PLAYER_GREETING[] = "hello, synctracker!";
inline constexpr char EDITOR_GREETING[] = "hello, demo!";
inline constexpr size_t PLAYER_GREETING_LEN = sizeof PLAYER_GREETING - 1; // 19
inline constexpr size_t EDITOR_GREETING_LEN = sizeof EDITOR_GREETING - 1; // 12

// Editor to player: set key (track, row, value bits, type), delete key (track, row), set row,
// pause (0 or 1), save tracks. Player to editor: get track (name length, name), set row.
enum link_code : unsigned char {
  SET_KEY_CMD = 0,
  DEL_KEY_CMD = 1,
  GET_TRACK_CMD = 2,
  SET_ROW_CMD = 3,
  PAUSE_CMD = 4,
  SAVE_TRACKS_CMD = 5,
};
