// The soundtrack and the demo's one clock: a stream played through the audio layer.
#pragma once

#include <cstdint>
#include <string>

namespace DezuDozore {

class Music {
public:
  Music();
  ~Music();

  // Opens the audio output at `frequency` Hz and a stream of `file`. True when both are ready.
  // Without a stream the music runs on the audio layer's clock, silent and with no end,
  // which play, pause and seek drive exactly as they drive a stream.
  bool initialize(int frequency, const std::string &file);
  void play();
  void pause();
  bool isPlaying() const;
  // The playing position in seconds.
  double position() const;
  // The soundtrack's length in seconds; 0 without one (the silent clock has no end).
  double length() const;
  // Moves to the sample frame nearest to `seconds`.
  void seek(double seconds);
  // Moves to the first sample frame at or after `seconds`. The nearest one can lie just before
  // it, where a time that starts a row or a bar would still show the one before it.
  void seekNotBefore(double seconds);
  // Seeks since the start: a frame that sees it change knows that time jumped.
  unsigned seeks() const { return seekCount; }
  void cleanUp();

  // The audio layer's stream being played, 0 when there is none (the silent clock).
  uint32_t handle() const;

  // Why `initialize` failed, for start-up's console line; empty after success.
  const std::string &lastError() const;

private:
  // The soundtrack's stream, or the layer's clock when there is none; 0 only before
  // `initialize` and after `cleanUp`.
  uint32_t stream;
  bool playing;
  bool silentClock = false; // `stream` is the layer's clock: no soundtrack
  unsigned seekCount = 0;
  std::string error;
};

} // namespace DezuDozore
