// The output: the one process-wide audio output there is, as a sound card has one mixer for
// the process. Threads: every function here runs on the main thread; the SDL device calls
// `mix` on its own audio thread, holding the device's lock meanwhile. The voice table is
// changed only while the main thread holds that lock too (attach, detach, close), so the
// callback takes no lock of its own; commands, positions and the count of decoded frames
// cross over through the atomics of each channel (channel.h). The callback only copies
// samples decoded and converted beforehand (loader.h) and publishes the position: it
// allocates nothing, locks nothing and converts nothing. The silent output has no thread at
// all: its channels publish their own start on the main thread and run by the monotonic clock.
// After a device that did not open, SDL's audio subsystem is shut down on a thread of its own
// (below), joined before SDL is called again.
#include "audio/output.h"

#include "platform/sound_messages.h"

#include <SDL.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace audio {
namespace {

// The device's side of one channel; everything but `channel` is touched by the callback only.
struct Voice {
  Channel *channel = nullptr;
  uint32_t generation = ~0u; // the command being rendered
  uint64_t start = 0;        // its start frame
  uint64_t first = 0;        // the play frame of that start
  uint64_t cursor = 0;       // next play frame to copy
};

constexpr int kVoices = 64;
constexpr int kBufferFrames = 1024; // ~23 ms at 44 kHz: the bound of the position's error

struct Output {
  bool open = false;
  bool silent = false;
  SDL_AudioDeviceID device = 0;
  uint32_t rate = 0;
  uint32_t bufferFrames = 0;
  std::string description = "closed";
  Voice voices[kVoices];
  std::vector<int32_t> sum; // the mix of one buffer, sized when the device opens
} output;

// SDL's shutdown of its audio subsystem waits for the thread that watches for new devices,
// which sleeps in steps of 100 ms: after a device that did not open, the player would wait
// that long at start-up for nothing. The shutdown runs here instead, and nothing calls SDL
// until it has been joined (at the next open, at close, at exit).
struct AudioShutdown {
  std::thread thread;
  void start() {
    finish();
    thread = std::thread([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
  }
  void finish() {
    if (thread.joinable())
      thread.join();
  }
  ~AudioShutdown() { finish(); }
} shutdown;

void render(Voice &voice, int32_t *out, size_t frames, uint64_t now) {
  Channel &channel = *voice.channel;
  Command command = Command::unpack(channel.command.load(std::memory_order_acquire));
  if (command.generation != voice.generation) {
    voice.generation = command.generation;
    voice.start = command.frame;
    voice.first = voice.cursor = playIndexOf(channel, command.frame);
  }
  if (!command.playing)
    return;
  const uint64_t ready = channel.playReady.load(std::memory_order_acquire);
  // Sound not decoded yet is waited for, not played as silence: until half a second from the
  // first frame of a command is there (or the rest of the stream), nothing is published and
  // the position holds where it was sent. With less, a device that starts right at the edge
  // of the decoding (a seek ahead of it) overtakes it at once on a busy machine, where the
  // decoding runs below the player's threads, and leaves a gap of silence in the sound.
  const uint64_t lead = std::min<uint64_t>(channel.playFrames, voice.first + channel.playRate / 2);
  if (voice.cursor == voice.first && voice.cursor < channel.playFrames && ready < lead)
    return;
  // What the device starts to play now: the frames handed over before this buffer.
  uint64_t heard = voice.cursor >= channel.playFrames
                       ? channel.pcm.frames
                       : voice.start + streamFrameOf(channel, voice.cursor - voice.first);
  channelPublish(channel, command.generation, std::min(heard, channel.pcm.frames), now);
  const uint64_t count = voice.cursor < ready ? std::min<uint64_t>(frames, ready - voice.cursor) : 0;
  const int16_t *from = channel.play + voice.cursor * 2;
  for (size_t i = 0; i < count * 2; ++i)
    out[i] += from[i];
  voice.cursor += count;
}

void mix(void *, Uint8 *bytes, int length) {
  int16_t *out = reinterpret_cast<int16_t *>(bytes);
  const size_t samples = std::min(size_t(length) / sizeof(int16_t), output.sum.size());
  int32_t *sum = output.sum.data();
  std::fill(sum, sum + samples, 0);
  const uint64_t now = monotonicNanoseconds();
  for (Voice &voice : output.voices)
    if (voice.channel)
      render(voice, sum, samples / 2, now);
  for (size_t i = 0; i < samples; ++i)
    out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
  std::fill(out + samples, out + size_t(length) / sizeof(int16_t), int16_t(0));
}

bool openDevice(uint32_t frequency, std::string &why) {
  // With no sound card ALSA reports each probe on standard error; we report once, ourselves.
  platform::quietDeviceMessages();
  shutdown.finish();
  // SDL would catch SIGINT and SIGTERM for an event queue nobody reads: they stay the process's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want = {};
  SDL_AudioSpec have = {};
  want.freq = int(frequency);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = mix;
  // No changes allowed: the streams are converted to this format ahead of time, and a sound
  // server takes it as it is; only hardware that cannot would make SDL convert again.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) {
    why = SDL_GetError();
    shutdown.start();
    return false;
  }
  output.device = device;
  output.bufferFrames = have.samples ? have.samples : kBufferFrames;
  output.sum.assign(size_t(have.size ? have.size / sizeof(int16_t) : output.bufferFrames * 2), 0);
  std::string name = "default device";
  char *defaultName = nullptr;
  SDL_AudioSpec defaultSpec = {};
  if (SDL_GetDefaultAudioInfo(&defaultName, &defaultSpec, 0) == 0 && defaultName) {
    name = defaultName;
    SDL_free(defaultName);
  }
  const char *driver = SDL_GetCurrentAudioDriver();
  output.description = std::string(driver ? driver : "sdl") + ": " + name + ", " +
                       std::to_string(frequency) + " Hz";
  SDL_PauseAudioDevice(device, 0);
  return true;
}

} // namespace

bool outputOpen(uint32_t frequency, bool silent, std::string &error) {
  if (output.open) {
    error = "the audio output is open already";
    return false;
  }
  output.rate = frequency;
  output.bufferFrames = 0;
  std::string why = "asked for";
  output.silent = silent || !openDevice(frequency, why);
  if (output.silent) {
    if (why.empty())
      why = "no sound device";
    output.description = "silent (" + why + "), " + std::to_string(frequency) + " Hz";
  }
  output.open = true;
  return true;
}

void outputClose() {
  shutdown.finish();
  if (!output.open)
    return;
  if (!output.silent) {
    SDL_CloseAudioDevice(output.device); // waits for the callback to finish
    for (Voice &voice : output.voices)
      voice = Voice();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    output.device = 0;
  }
  output.open = false;
  output.description = "closed";
}

bool outputIsOpen() { return output.open; }

bool outputAttach(Channel &channel, std::string &error) {
  if (!output.open) {
    error = "the audio output is not open";
    return false;
  }
  if (output.silent) {
    channel.selfClocked = true;
    channel.leadFrames = 0;
    return true;
  }
  Voice *free = nullptr;
  for (Voice &voice : output.voices)
    if (!voice.channel && !free)
      free = &voice;
  if (!free) {
    error = "too many streams";
    return false;
  }
  channel.selfClocked = false;
  // One buffer of the device, in the stream's frames, rounded up.
  const Pcm &pcm = channel.pcm;
  channel.leadFrames =
      (uint64_t(output.bufferFrames) * pcm.rate + output.rate - 1) / output.rate;
  Voice voice;
  voice.channel = &channel;
  SDL_LockAudioDevice(output.device);
  *free = voice;
  SDL_UnlockAudioDevice(output.device);
  return true;
}

void outputDetach(Channel &channel) {
  if (!output.open || output.silent)
    return;
  for (Voice &voice : output.voices) {
    if (voice.channel != &channel)
      continue;
    SDL_LockAudioDevice(output.device);
    voice = Voice();
    SDL_UnlockAudioDevice(output.device);
  }
}

uint32_t outputDeviceRate() { return output.open && !output.silent ? output.rate : 0; }

const std::string &outputDescription() { return output.description; }

} // namespace audio
