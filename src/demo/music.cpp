// The soundtrack through the audio layer.
// Everything here runs on the main thread.
#include "demo/music.h"

#include "audio/audio.h"

namespace DezuDozore {

// Plays the soundtrack, or a silent clock in its place, and tells its time in seconds.
// `initialize` settles on one handle that playing, pausing, seeking and `position` then use alike,
// so it comes before them; afterwards only `length` asks which of the two it is.
Music::Music() : stream(0), playing(false) {}

Music::~Music() {}

bool Music::initialize(int frequency, const std::string &file) {
  error.clear();
  bool ready = BASS_Init(-1, uint32_t(frequency), BASS_DEVICE_STEREO, nullptr, nullptr);
  if (!ready)
    error = std::string("audio output: ") + audioLastError();
  else if ((stream = BASS_StreamCreateFile(0, file.c_str(), 0, 0, BASS_STREAM_PRESCAN)) == 0)
    error = audioLastError();
  // When the output fails to open, no stream is attempted and `stream` keeps the 0 set by the
  // constructor or `cleanUp`, so both failures end up on the clock.
  silentClock = stream == 0;
  if (silentClock) {
    stream = audioClockCreate();
    // The output may have opened and only the file failed, which leaves `ready` true until here.
    ready = false;
  }
  return ready;
}

void Music::play() {
  if (!playing)
    BASS_ChannelPlay(stream, 0);
  playing = true;
}

void Music::pause() {
  if (!playing)
    return;
  BASS_ChannelPause(stream);
  playing = false;
}

bool Music::isPlaying() const { return playing; }

double Music::position() const {
  // Before `initialize` and after `cleanUp` there is no stream; time stands at 0.
  if (!stream)
    return 0.0;
  return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
}

double Music::length() const {
  if (!stream || silentClock)
    return 0.0;
  const uint64_t bytes = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
  // A length the layer cannot give comes back as all ones; as 0 it makes `endAction` never see an
  // end.
  return bytes == uint64_t(-1) ? 0.0 : BASS_ChannelBytes2Seconds(stream, bytes);
}

void Music::seek(double seconds) {
  ++seekCount;
  BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, seconds), BASS_POS_BYTE);
}

void Music::seekNotBefore(double seconds) {
  uint64_t bytes = BASS_ChannelSeconds2Bytes(stream, seconds);
  uint32_t rate = 0;
  // At 44100 Hz, 1.00001 s is frame 44100.44; the conversion gives frame 44100, at 1.0 s, which is
  // too early, so the target becomes 44101.
  if (bytes != uint64_t(-1) && BASS_ChannelBytes2Seconds(stream, bytes) < seconds &&
      audioStreamFormat(stream, &rate, nullptr) && rate > 0)
    bytes += BASS_ChannelSeconds2Bytes(stream, 1.0 / rate); // one frame on
  ++seekCount;
  BASS_ChannelSetPosition(stream, bytes, BASS_POS_BYTE);
}

void Music::cleanUp() {
  if (stream)
    BASS_StreamFree(stream);
  BASS_Free();
  // From here `position` and `length` answer 0; `seekCount` is kept, so it never runs backwards
  // across a restart.
  stream = 0;
  playing = false;
  silentClock = false;
}

uint32_t Music::handle() const { return stream; }

const std::string &Music::lastError() const { return error; }

} // namespace DezuDozore
