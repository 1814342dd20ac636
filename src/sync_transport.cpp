// The editor's transport on the player's music; see sync_transport.h.
#include "sync_transport.h"

#include "player.h"

#include "sync/device.h"

#include <cmath>

void pauseFromEditor(DezuDozore::Music &music, int flag) {
  if (flag == 1)
    music.pause();
  else
    music.play();
}

void seekToRow(DezuDozore::Music &music, double rowRate, int row) {
  // A row rate of zero, infinity or NaN gives no time to go to; the music stays where it is.
  if (rowRate == 0.0 || !std::isfinite(rowRate))
    return;
  // At the row's first sample frame: the nearest one may still be in the row before it.
  music.seekNotBefore(double(row) / rowRate);
}

int playingForEditor(const DezuDozore::Music &music) { return music.isPlaying() ? 1 : 0; }

namespace {

void onPause(void *data, int flag) {
  if (data)
    pauseFromEditor(static_cast<Player *>(data)->music, flag);
}

void onSetRow(void *data, int row) {
  if (!data)
    return;
  Player &player = *static_cast<Player *>(data);
  seekToRow(player.music, player.engine.sync().getRowRate(), row);
}

int onIsPlaying(void *data) {
  return data ? playingForEditor(static_cast<const Player *>(data)->music) : 0;
}

const sync_cb TABLE = {onPause, onSetRow, onIsPlaying};

} // namespace

const sync_cb &playerTransport() { return TABLE; }
