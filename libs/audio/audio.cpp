// The audio layer's calls: stream handles, the output, and positions in bytes and seconds.
// Threads: every call here is made on the main thread (see output.cpp for the callback and
// loader.h for the decoding threads). The layer's state below is process-wide on purpose:
// one audio output per process, as the calls' C-style contract has it, and the streams on it.
#include "audio/audio.h"

#include "audio/channel.h"
#include "audio/loader.h"
#include "audio/output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Each channel is owned by its map entry, so erasing the entry destroys the channel and ends the
// life of any pointer find() gave out for it. The error text belongs to the most recent call that
// went through fail() or succeed().
struct Layer {
  bool forceSilent = false;
  std::map<uint32_t, std::unique_ptr<audio::Channel>> streams;
  uint32_t nextHandle = 1;
  std::string error;
} layer;

// All bits set, the (uint64_t)-1 of the header.
constexpr uint64_t kBadPosition = ~uint64_t(0);

// Returns 0 so that a call can record the reason and return its failure value in one statement;
// cast to uint32_t, the same 0 is the handle no stream ever has.
int fail(const std::string &why) {
  layer.error = why;
  return 0;
}

int succeed() {
  layer.error.clear();
  return 1;
}

// A miss records the reason here, so callers only return their own failure value.
audio::Channel *find(uint32_t handle) {
  auto found = layer.streams.find(handle);
  if (found == layer.streams.end()) {
    fail("no such stream");
    return nullptr;
  }
  return found->second.get();
}

// Samples are 16-bit, so a stereo frame takes 2 × 2 = 4 bytes and a mono one 2.
uint64_t frameBytes(const audio::Channel &channel) {
  return uint64_t(channel.pcm.channels) * sizeof(int16_t);
}

// The counter only moves forward; when it wraps around, the loop steps over 0, which means
// failure, and over handles still in use.
uint32_t newHandle() {
  // Handles are not reused soon, so a stale one is refused rather than aimed at a new stream.
  while (layer.nextHandle == 0 || layer.streams.count(layer.nextHandle))
    ++layer.nextHandle;
  return layer.nextHandle++;
}

} // namespace

int BASS_Init(int device, uint32_t frequency, uint32_t, void *, const void *) {
  if (device != -1 && device != 0)
    return fail("no such device: " + std::to_string(device));
  if (frequency < 8000 || frequency > 384000)
    return fail("unsupported output rate: " + std::to_string(frequency) + " Hz");
  std::string error;
  if (!audio::outputOpen(frequency, device == 0 || layer.forceSilent, error))
    return fail(error);
  return succeed();
}

// Streams are detached before the map destroys them, the same order as in BASS_StreamFree. With no
// output open the call reports failure, yet the clocks have been released by then.
int BASS_Free() {
  // Clocks live without an output; they go too.
  for (auto &stream : layer.streams)
    audio::outputDetach(*stream.second);
  layer.streams.clear();
  if (!audio::outputIsOpen())
    return fail("the audio output is not open");
  audio::outputClose();
  return succeed();
}

uint32_t BASS_GetVersion() { return AUDIO_LAYER_VERSION; }

uint32_t BASS_StreamCreateFile(int memory, const void *file, uint64_t offset, uint64_t length,
                               uint32_t) {
  if (!audio::outputIsOpen())
    return uint32_t(fail("the audio output is not open"));
  if (memory || offset || length)
    return uint32_t(fail("only whole files are supported"));
  if (!file)
    return uint32_t(fail("no file name"));
  std::string error;
  std::unique_ptr<audio::Decoder> decoder = audio::openDecoder(static_cast<const char *>(file), error);
  if (!decoder)
    return uint32_t(fail(error));
  auto channel = std::make_unique<audio::Channel>(audio::Pcm());
  // The order matters: loading starts first, and the output is asked only if that worked. If
  // either fails, the channel is destroyed on return and no handle has been used up.
  if (!audio::startLoading(*channel, std::move(decoder), audio::outputDeviceRate(), error) ||
      !audio::outputAttach(*channel, error))
    return uint32_t(fail(error));
  uint32_t handle = newHandle();
  layer.streams.emplace(handle, std::move(channel));
  succeed();
  return handle;
}

uint32_t audioClockCreate() {
  audio::Pcm none;
  none.rate = 48000;
  none.channels = 1;
  // channelCommand clamps frames to this length, so a clock's frame always fits the 40 bits of a
  // command word.
  none.frames = (uint64_t(1) << 40) - 1; // the most a command holds: 265 days
  auto clock = std::make_unique<audio::Channel>(std::move(none));
  // No device renders a clock, so it is never attached to the output; channelCommand and
  // channelPosition publish its start themselves.
  clock->selfClocked = true;
  uint32_t handle = newHandle();
  layer.streams.emplace(handle, std::move(clock));
  succeed();
  return handle;
}

int BASS_StreamFree(uint32_t stream) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return 0;
  audio::outputDetach(*channel);
  layer.streams.erase(stream);
  return succeed();
}

int BASS_ChannelPlay(uint32_t stream, int restart) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return 0;
  // A restart issues a new command even while playing. Without it a playing stream is left alone,
  // because last.frame is where the last command began, not what is heard now, and commanding it
  // again would jump back.
  if (restart)
    audio::channelCommand(*channel, 0, true, audio::monotonicNanoseconds());
  else if (!channel->last.playing)
    audio::channelCommand(*channel, channel->last.frame, true, audio::monotonicNanoseconds());
  return succeed();
}

int BASS_ChannelPause(uint32_t stream) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return 0;
  if (!channel->last.playing)
    return fail("the stream is not playing");
  // Resuming starts from what was heard, not from what the device had been handed already.
  uint64_t now = audio::monotonicNanoseconds();
  audio::channelCommand(*channel, audio::channelPosition(*channel, now), false, now);
  return succeed();
}

uint64_t BASS_ChannelGetPosition(uint32_t stream, uint32_t mode) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return kBadPosition;
  if (mode != BASS_POS_BYTE) {
    fail("unsupported position mode");
    return kBadPosition;
  }
  succeed();
  // More than a plain read: channelPosition stores the answer as the floor for the next one, and
  // may start a self-clocked channel's clock.
  return audio::channelPosition(*channel, audio::monotonicNanoseconds()) * frameBytes(*channel);
}

uint64_t BASS_ChannelGetLength(uint32_t stream, uint32_t mode) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return kBadPosition;
  if (mode != BASS_POS_BYTE) {
    fail("unsupported position mode");
    return kBadPosition;
  }
  succeed();
  return channel->pcm.frames * frameBytes(*channel);
}

int BASS_ChannelSetPosition(uint32_t stream, uint64_t position, uint32_t mode) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return 0;
  if (mode != BASS_POS_BYTE)
    return fail("unsupported position mode");
  // Refused so that a failed BASS_ChannelSeconds2Bytes passed straight on does not become a seek
  // to the end.
  if (position == kBadPosition)
    return fail("invalid position");
  // Past the end means the end: a seek beyond the music shows its last moment.
  audio::channelCommand(*channel, position / frameBytes(*channel), channel->last.playing,
                        audio::monotonicNanoseconds());
  return succeed();
}

double BASS_ChannelBytes2Seconds(uint32_t stream, uint64_t position) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return -1.0;
  succeed();
  // For 44100 Hz stereo, 176400 bytes / (4 × 44100) gives 1.0 second.
  return double(position) / double(frameBytes(*channel) * channel->pcm.rate);
}

uint64_t BASS_ChannelSeconds2Bytes(uint32_t stream, double seconds) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return kBadPosition;
  // Rounding in frames, before the conversion to bytes, keeps the result on a frame boundary: 0.5
  // s at 44100 Hz is 22050 frames, 88200 bytes in stereo.
  double frames = std::round(seconds * double(channel->pcm.rate));
  // 2^52 frames is far beyond any stream and still exact in a double.
  if (!std::isfinite(frames) || frames < 0.0 || frames > 4503599627370496.0) {
    fail("invalid time");
    return kBadPosition;
  }
  succeed();
  return uint64_t(frames) * frameBytes(*channel);
}

uint32_t audioStreamPeek(uint32_t stream, uint64_t position, void *buffer, uint32_t bytes) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return 0;
  succeed();
  const uint64_t size = frameBytes(*channel);
  const uint64_t total = channel->pcm.frames * size;
  // With 4-byte frames, position 10 becomes 8.
  const uint64_t from = position / size * size;
  // A clock has a length but no samples, so it stops here; these cases return 0 with the error
  // left empty.
  if (!buffer || from >= total || !channel->pcm.samples.data())
    return 0;
  uint64_t count = std::min<uint64_t>(bytes / size * size, total - from);
  // The loader may still be filling this range, so the copy has to come after the wait.
  audio::waitDecoded(*channel, (from + count) / size);
  std::memcpy(buffer, reinterpret_cast<const unsigned char *>(channel->pcm.samples.data()) + from,
              size_t(count));
  return uint32_t(count);
}

int audioStreamFormat(uint32_t stream, uint32_t *rate, uint32_t *channels) {
  const audio::Channel *channel = find(stream);
  if (!channel)
    return 0;
  if (rate)
    *rate = channel->pcm.rate;
  if (channels)
    *channels = channel->pcm.channels;
  return succeed();
}

uint64_t audioStreamDecodedBytes(uint32_t stream) {
  audio::Channel *channel = find(stream);
  if (!channel)
    return 0;
  succeed();
  // The acquire load pairs with the loader's release store, so the samples counted here are
  // already written.
  return channel->decoded.load(std::memory_order_acquire) * frameBytes(*channel);
}

// The pointer is into the layer's own string, so copy the text before making another call that may
// change it.
const char *audioLastError() { return layer.error.c_str(); }

const char *audioOutputDescription() { return audio::outputDescription().c_str(); }

void audioForceSilentOutput(bool silent) { layer.forceSilent = silent; }
