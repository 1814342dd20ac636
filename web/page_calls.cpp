// The calls the page makes into the player (page/page.js): each takes the player `main` made
// and handed to the page, which owns it from then on.
#include "web_player.h"

#include "sound_header/sound_header.h"

#include <emscripten.h>

#include <cstring>
#include <vector>

extern "C" {

// The first click: frames from now on.
EMSCRIPTEN_KEEPALIVE void web_player_start(WebPlayer *player) { player->start(); }

// Escape: the frames stop and the player is gone.
EMSCRIPTEN_KEEPALIVE void web_player_end(WebPlayer *player) { delete player; }

// The soundtrack decoded by the page: `count` 16-bit samples, interleaved, in a buffer the page
// allocated with malloc; they are copied, and the page frees its buffer.
EMSCRIPTEN_KEEPALIVE void web_player_samples(WebPlayer *player, const int16_t *data,
                                             uint32_t count, uint32_t rate, uint32_t channels) {
  std::vector<int16_t> frames(data, data + count);
  player->takeSamples(std::move(frames), rate, channels);
}

// One frame at `time`, as the clock would draw it (for a check of what a time shows).
EMSCRIPTEN_KEEPALIVE void web_player_frame(WebPlayer *player, double time) {
  player->frame(time);
}

// The last frame's picture: RGBA rows, bottom first, of the configured size.
EMSCRIPTEN_KEEPALIVE const uint8_t *web_player_picture(WebPlayer *player) {
  return player->readPicture().data();
}
EMSCRIPTEN_KEEPALIVE int web_player_width(WebPlayer *player) { return player->width(); }
EMSCRIPTEN_KEEPALIVE int web_player_height(WebPlayer *player) { return player->height(); }
EMSCRIPTEN_KEEPALIVE double web_player_last_time(WebPlayer *player) {
  return player->lastFrameTime();
}
EMSCRIPTEN_KEEPALIVE double web_player_frames(WebPlayer *player) {
  return double(player->framesDrawn());
}

// The rate the soundtrack's header names (0: unknown), so the page decodes it at that rate.
EMSCRIPTEN_KEEPALIVE uint32_t web_soundtrack_rate(const uint8_t *data, uint32_t size) {
  return sound_header::sampleRate(data, size);
}

} // extern "C"
