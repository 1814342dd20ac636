// The loader: decoding in pieces, converting for the device, and the thread that does it.
#include "audio/loader.h"

#include "platform/threads.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace audio {

constexpr size_t kPiece = 16384;        // frames decoded at a time: a third of a second
constexpr uint64_t kStartSeconds = 1;   // decoded before the stream is handed out
constexpr int kNice = 10;               // the decoding thread's niceness

class Loader {
public:
  Loader(Channel &channel, std::unique_ptr<Decoder> decoder)
      : channel(channel), decoder(std::move(decoder)) {}

  ~Loader() {
    stopping.store(true, std::memory_order_relaxed);
    if (thread.joinable())
      thread.join();
    swr_free(&swr);
  }

  // Reserves the memory and sets up the conversion for a device at `outputRate` (0: none).
  bool prepare(uint32_t outputRate, std::string &error) {
    Pcm &pcm = channel.pcm;
    pcm.rate = decoder->rate;
    pcm.channels = decoder->channels;
    pcm.frames = decoder->frames;
    known = pcm.frames > 0;
    if (!pcm.samples.reserve(size_t(known ? pcm.frames : kPiece) * pcm.channels))
      return fail(error, "out of memory");
    if (outputRate == 0)
      return true;
    channel.playRate = outputRate;
    if (outputRate == pcm.rate && pcm.channels == 2) {
      // The device plays the stream's own samples, which do not move once the length is
      // known (else they are handed over when the decoding has ended, in startLoading).
      if (known) {
        channel.play = pcm.samples.data();
        channel.playFrames = pcm.frames;
      }
      return true;
    }
    converting = true;
    if (outputRate != pcm.rate || pcm.channels > 2) {
      // Mono stays mono through the resampler and is doubled here, at full level.
      AVChannelLayout in, out;
      av_channel_layout_default(&in, int(pcm.channels));
      av_channel_layout_default(&out, pcm.channels == 1 ? 1 : 2);
      if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, int(outputRate), &in,
                              AV_SAMPLE_FMT_S16, int(pcm.rate), 0, nullptr) < 0 ||
          swr_init(swr) < 0)
        return fail(error, "cannot convert " + std::to_string(pcm.channels) + " channels at " +
                               std::to_string(pcm.rate) + " Hz to the output's format");
    }
    return true;
  }

  // Decodes and converts one piece. False once the stream is complete.
  bool step() {
    Pcm &pcm = channel.pcm;
    const uint64_t at = channel.decoded.load(std::memory_order_relaxed);
    size_t wanted = kPiece;
    if (known)
      wanted = size_t(std::min<uint64_t>(kPiece, pcm.frames - at));
    else if ((at + kPiece) * pcm.channels > pcm.samples.capacity() &&
             ((at + at / 2 + kPiece) * pcm.channels * 2 > kMaxDecodedBytes ||
              !pcm.samples.reserve(size_t(at + at / 2 + kPiece) * pcm.channels))) {
      failure = "out of memory";
      wanted = 0;
    }
    size_t got = wanted ? decoder->read(pcm.samples.data() + at * pcm.channels, wanted) : 0;
    if (got == 0 && failure.empty())
      failure = decoder->error();
    real += got;
    if (!known && got == 0)
      pcm.frames = at; // the end: now the length is known
    const bool end = got == 0 || (known && at + got >= pcm.frames);
    if (known)
      convert(at, got, end);
    if (end && at + got < pcm.frames) {
      // A file shorter than its header said: the rest stays silent (the memory is zeroed)
      // rather than leaving the clock waiting for sound that will never come.
      got = size_t(pcm.frames - at);
    }
    publish(at + got);
    return !end;
  }

  void run() {
    // Below the player's own threads: on a busy machine the first frames and the sound device
    // come first, and the decoding, far ahead of playing anyway, takes what is left.
    platform::lowerThisThread(kNice);
    while (!stopping.load(std::memory_order_relaxed) && step()) {
    }
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    changed.notify_all();
  }

  void start() {
    const uint64_t first = uint64_t(channel.pcm.rate) * kStartSeconds;
    bool more = true;
    while (more && channel.decoded.load(std::memory_order_relaxed) < first)
      more = step();
    if (!more || !known) {
      while (more)
        more = step();
      if (!known) { // converted in one go, now that the length is known
        known = true;
        convert(0, size_t(channel.pcm.frames), true);
        publish(channel.pcm.frames);
      }
      done = true;
      return;
    }
    thread = std::thread([this] { run(); });
  }

  void waitFor(uint64_t frame) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] {
      return done || channel.decoded.load(std::memory_order_acquire) >= frame;
    });
  }

  bool finished() const { return channel.decoded.load(std::memory_order_acquire) >= channel.pcm.frames; }

  std::string failure;
  uint64_t real = 0;   // frames the decoder delivered
  bool noCopy = false; // no memory for the device's copy

private:
  static bool fail(std::string &error, const std::string &why) {
    error = why;
    return false;
  }

  // Converts frames [at, at + count) of the stream into the device's copy.
  void convert(uint64_t at, size_t count, bool end) {
    if (!converting)
      return;
    const Pcm &pcm = channel.pcm;
    if (!converted.data()) {
      // Reserved whole: the device reads it while it fills, so it must never move.
      uint64_t total = (pcm.frames * channel.playRate + pcm.rate - 1) / pcm.rate;
      if (!converted.reserve(size_t(total + kPiece) * 2)) {
        converting = false;
        noCopy = true; // the stream is refused: nothing the device could play
        return;
      }
      channel.playFrames = total;
      channel.play = converted.data();
    }
    const int16_t *in = pcm.samples.data() + at * pcm.channels;
    size_t outCount = count;
    const int16_t *mono = in;
    const size_t outChannels = pcm.channels == 1 ? 1 : 2;
    if (swr) {
      int room = swr_get_out_samples(swr, int(count)) + 64;
      resampled.resize(size_t(room) * outChannels);
      uint8_t *outPlane = reinterpret_cast<uint8_t *>(resampled.data());
      const uint8_t *inPlane = reinterpret_cast<const uint8_t *>(in);
      int made = swr_convert(swr, &outPlane, room, count ? &inPlane : nullptr, int(count));
      outCount = made > 0 ? size_t(made) : 0;
      if (end && count) { // drain what the filter still holds
        int more = room - int(outCount);
        uint8_t *tail = outPlane + outCount * outChannels * sizeof(int16_t);
        int drained = swr_convert(swr, &tail, more, nullptr, 0);
        outCount += drained > 0 ? size_t(drained) : 0;
      }
      mono = resampled.data();
    }
    outCount = size_t(std::min<uint64_t>(outCount, channel.playFrames - written));
    int16_t *out = converted.data() + written * 2;
    if (outChannels == 1) {
      for (size_t i = 0; i < outCount; ++i)
        out[2 * i] = out[2 * i + 1] = mono[i];
    } else {
      std::copy(mono, mono + outCount * 2, out);
    }
    written += outCount;
  }

  void publish(uint64_t decoded) {
    if (converting)
      channel.playReady.store(decoded >= channel.pcm.frames ? channel.playFrames : written,
                              std::memory_order_release);
    else if (channel.playRate)
      channel.playReady.store(decoded, std::memory_order_release);
    {
      std::lock_guard<std::mutex> lock(mutex);
      channel.decoded.store(decoded, std::memory_order_release);
    }
    changed.notify_all();
  }

  Channel &channel;
  std::unique_ptr<Decoder> decoder;
  SwrContext *swr = nullptr;
  SampleBuffer converted;
  std::vector<int16_t> resampled;
  uint64_t written = 0; // frames of the converted copy
  bool known = false;
  bool converting = false;
  bool done = false;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;
};

// Here, where the loader is a complete type.
Channel::Channel(Pcm decoded) : pcm(std::move(decoded)), decoded(pcm.frames) {}

Channel::~Channel() = default;

bool startLoading(Channel &channel, std::unique_ptr<Decoder> decoder, uint32_t outputRate,
                  std::string &error) {
  channel.decoded.store(0, std::memory_order_relaxed);
  auto loader = std::make_unique<Loader>(channel, std::move(decoder));
  if (!loader->prepare(outputRate, error))
    return false;
  loader->start();
  if (loader->noCopy) { // set, if at all, by the first piece, before the thread starts
    error = "out of memory";
    loader.reset(); // stopped before the memory it fills goes
    channel.pcm = Pcm();
    return false;
  }
  if (loader->finished() && loader->real == 0) {
    error = loader->failure.empty() ? "no sound in the file" : loader->failure;
    loader.reset();
    channel.pcm = Pcm();
    channel.decoded.store(0, std::memory_order_relaxed);
    return false;
  }
  if (channel.playRate && !channel.play) { // the length came with the end of the decoding
    channel.play = channel.pcm.samples.data();
    channel.playFrames = channel.pcm.frames;
    channel.playReady.store(channel.pcm.frames, std::memory_order_release);
  }
  channel.loader = std::move(loader);
  return true;
}

void waitDecoded(Channel &channel, uint64_t frame) {
  if (channel.loader)
    channel.loader->waitFor(frame);
}

bool loadingDone(const Channel &channel) {
  return !channel.loader || channel.loader->finished();
}

} // namespace audio
