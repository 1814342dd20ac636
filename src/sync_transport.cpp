// The editor's transport on the player's music; see sync_transport.h.
#include "sync_transport.h"

#include "state.h"

#include <cmath>

void musicPause(void *, int flag) {
  if (flag == 1)
    music.pause();
  else
    music.play();
}

void musicSetRow(void *data, int row) {
  if (!data)
    return;
  double rowRate = *static_cast<const double *>(data);
  // A row rate of zero, infinity or NaN gives no time to go to; the music stays where it is.
  if (rowRate == 0.0 || !std::isfinite(rowRate))
    return;
  // At the row's first sample frame: the nearest one may still be in the row before it.
  music.seekNotBefore(double(row) / rowRate);
}

int musicPlaying(void *) { return music.isPlaying() ? 1 : 0; }
