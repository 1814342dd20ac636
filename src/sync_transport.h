// The transport callbacks of the sync device, through which the keyframe editor pauses,
// seeks and queries the player's soundtrack (the global `music`). The engine's sync bridge
// holds them by address; they live as long as the process.
#pragma once

// Pauses the music for a flag of 1, plays it otherwise.
void musicPause(void *data, int flag);
// Seeks to `row`; `data` points to the row rate (rows per second).
void musicSetRow(void *data, int row);
// 1 while the music plays.
int musicPlaying(void *data);
