// The soundtrack through the audio layer, and the transport callbacks the sync editor uses.
// Everything here runs on the main thread.
#include "demo/music.h"

#include "audio/audio.h"
#include "state.h"

#include <cmath>

namespace DezuDozore {

Music::Music() : stream(0), playing(false), clockSeconds(0.0) {}

Music::~Music() {}

bool Music::initialize(int frequency, const std::string &file) {
  error.clear();
  if (!BASS_Init(-1, uint32_t(frequency), BASS_DEVICE_STEREO, nullptr, nullptr)) {
    error = std::string("audio output: ") + audioLastError();
    return false;
  }
  stream = BASS_StreamCreateFile(0, file.c_str(), 0, 0, BASS_STREAM_PRESCAN);
  if (stream == 0) {
    error = audioLastError();
    return false;
  }
  return true;
}

void Music::play() {
  if (!playing) {
    if (stream)
      BASS_ChannelPlay(stream, 0);
    else
      since = std::chrono::steady_clock::now();
  }
  playing = true;
}

void Music::pause() {
  if (!playing)
    return;
  if (stream)
    BASS_ChannelPause(stream);
  else
    clockSeconds = position();
  playing = false;
}

bool Music::isPlaying() const { return playing; }

double Music::position() const {
  if (stream)
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
  if (!playing)
    return clockSeconds;
  std::chrono::duration<double> running = std::chrono::steady_clock::now() - since;
  return clockSeconds + running.count();
}

void Music::seek(double seconds) {
  if (stream) {
    BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, seconds), BASS_POS_BYTE);
    return;
  }
  // The silent clock takes what a stream would take: a finite time, not before the start.
  if (!std::isfinite(seconds) || seconds < 0.0)
    return;
  clockSeconds = seconds;
  since = std::chrono::steady_clock::now();
}

void Music::cleanUp() {
  if (stream)
    BASS_StreamFree(stream);
  BASS_Free();
  stream = 0;
  playing = false;
  clockSeconds = 0.0;
}

uint32_t Music::handle() const { return stream; }

const std::string &Music::lastError() const { return error; }

} // namespace DezuDozore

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
  music.seek(double(row) / rowRate);
}

int musicPlaying(void *) { return music.isPlaying() ? 1 : 0; }
