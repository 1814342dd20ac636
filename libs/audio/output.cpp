// The output. Threads: every function here runs on the main thread; the SDL device calls
// `mix` on its own audio thread, holding the device's lock meanwhile. The voice table is
// changed only while the main thread holds that lock too (attach, detach, close), so the
// callback takes no lock of its own; commands and positions cross over through the atomics
// of each channel (channel.h). The silent output has no thread at all: its channels publish
// their own start on the main thread and run by the monotonic clock.
#include "audio/output.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <vector>

namespace audio {
namespace {

// The device's side of one channel; everything but `channel` and `converter`'s creation is
// touched by the callback only.
struct Voice {
  Channel *channel = nullptr;
  SDL_AudioStream *converter = nullptr; // the stream's format to the output's
  std::vector<float> scratch;           // one converted piece, before it is mixed in
  uint32_t generation = ~0u;            // the command being rendered
  uint64_t start = 0;                   // its start frame
  uint64_t rendered = 0;                // output frames handed to the device since
  uint64_t cursor = 0;                  // next frame to feed the converter
  bool flushed = false;                 // the converter has been told the end came
};

constexpr int kVoices = 64;
constexpr int kBufferFrames = 1024; // ~23 ms at 44 kHz: the bound of the position's error
constexpr uint64_t kFeedFrames = 4096;

struct Output {
  bool open = false;
  bool silent = false;
  SDL_AudioDeviceID device = 0;
  uint32_t rate = 0;
  uint32_t bufferFrames = 0;
  std::string description = "closed";
  Voice voices[kVoices];
} output;

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

void render(Voice &voice, float *out, size_t frames, uint64_t now) {
  Channel &channel = *voice.channel;
  const Pcm &pcm = channel.pcm;
  Command command = Command::unpack(channel.command.load(std::memory_order_acquire));
  if (command.generation != voice.generation) {
    voice.generation = command.generation;
    voice.start = voice.cursor = command.frame;
    voice.rendered = 0;
    voice.flushed = false;
    SDL_AudioStreamClear(voice.converter);
  }
  if (!command.playing)
    return;
  // What the device starts to play now: the frames handed over before this buffer.
  uint64_t heard = voice.start + voice.rendered * pcm.rate / output.rate;
  channelPublish(channel, command.generation, std::min(heard, pcm.frames), now);
  voice.rendered += frames;

  const int pieceBytes = int(voice.scratch.size() * sizeof(float));
  int wanted = int(frames * 2 * sizeof(float));
  while (wanted > 0) {
    int bytes = std::min(wanted, pieceBytes);
    while (SDL_AudioStreamAvailable(voice.converter) < bytes) {
      if (voice.cursor < pcm.frames) {
        uint64_t count = std::min(kFeedFrames, pcm.frames - voice.cursor);
        SDL_AudioStreamPut(voice.converter, pcm.samples.data() + voice.cursor * pcm.channels,
                           int(count * pcm.channels * sizeof(int16_t)));
        voice.cursor += count;
      } else if (!voice.flushed) {
        SDL_AudioStreamFlush(voice.converter);
        voice.flushed = true;
      } else {
        break;
      }
    }
    int got = SDL_AudioStreamGet(voice.converter, voice.scratch.data(), bytes);
    if (got <= 0)
      return; // past the end: silence
    for (int i = 0; i < got / int(sizeof(float)); ++i)
      out[i] += voice.scratch[size_t(i)];
    out += bytes / int(sizeof(float));
    wanted -= bytes;
  }
}

void mix(void *, Uint8 *bytes, int length) {
  float *out = reinterpret_cast<float *>(bytes);
  size_t samples = size_t(length) / sizeof(float);
  std::fill(out, out + samples, 0.0f);
  uint64_t now = monotonicNanoseconds();
  for (Voice &voice : output.voices)
    if (voice.channel)
      render(voice, out, samples / 2, now);
  for (size_t i = 0; i < samples; ++i)
    out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

bool openDevice(uint32_t frequency, std::string &why) {
  // With no sound card ALSA reports each probe on standard error; we report once, ourselves.
  snd_lib_error_set_handler(quietAlsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want = {};
  SDL_AudioSpec have = {};
  want.freq = int(frequency);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = mix;
  // No changes allowed: SDL converts our format and rate to whatever the hardware takes.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  output.device = device;
  output.bufferFrames = have.samples ? have.samples : kBufferFrames;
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
  if (!output.open)
    return;
  if (!output.silent) {
    SDL_CloseAudioDevice(output.device); // waits for the callback to finish
    for (Voice &voice : output.voices) {
      if (voice.converter)
        SDL_FreeAudioStream(voice.converter);
      voice = Voice();
    }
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
  const Pcm &pcm = channel.pcm;
  SDL_AudioStream *converter = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(pcm.channels), int(pcm.rate),
                                                  AUDIO_F32SYS, 2, int(output.rate));
  if (!converter) {
    error = SDL_GetError();
    return false;
  }
  channel.selfClocked = false;
  // One buffer of the device, in the stream's frames, rounded up.
  channel.leadFrames =
      (uint64_t(output.bufferFrames) * pcm.rate + output.rate - 1) / output.rate;
  Voice voice;
  voice.channel = &channel;
  voice.converter = converter;
  voice.scratch.assign(size_t(output.bufferFrames) * 2, 0.0f);
  SDL_LockAudioDevice(output.device);
  *free = std::move(voice);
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
    Voice gone = std::move(voice);
    voice = Voice();
    SDL_UnlockAudioDevice(output.device);
    SDL_FreeAudioStream(gone.converter);
  }
}

const std::string &outputDescription() { return output.description; }

} // namespace audio
