// The transport of the sync device, through which the keyframe editor pauses, seeks and
// queries the player's soundtrack: what each command does to a soundtrack, and the callback
// table the engine's sync bridge calls with the player as its data.
#pragma once

namespace DezuDozore {
class Music;
}
struct sync_cb;

// Pauses `music` for a flag of 1, plays it otherwise.
void pauseFromEditor(DezuDozore::Music &music, int flag);
// Seeks `music` to `row` at `rowRate` rows per second.
void seekToRow(DezuDozore::Music &music, double rowRate, int row);
// 1 while `music` plays.
int playingForEditor(const DezuDozore::Music &music);

// The callbacks on a `Player` (player.h), which is the data the bridge hands them; the table
// lives as long as the process.
const sync_cb &playerTransport();
