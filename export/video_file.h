// A video file written in-process with FFmpeg's libraries: the container and codecs follow the
// extension (.mp4 H.264 + AAC, .mkv H.264 + FLAC, .webm VP9 + Opus), colours converted with
// BT.709 and tagged so, and the soundtrack's samples muxed beside the picture. The file is
// written under a temporary name in the same directory and renamed into place by finish();
// the temporaries that killed exports to the same output left are removed when it opens.
// Threads: `write` converts each frame's colours on the caller's thread and hands the picture
// to an encoding thread of the file's own, which encodes it and muxes it with its sound, so
// the conversion of one frame overlaps the encoding of the one before. The pictures are
// converted, encoded and muxed in the same order as with one thread: the file is the same.
#pragma once

#include "frame_sink.h"
#include "options.h"
#include "output_path.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct AVAudioFifo;
struct SwsContext;
struct SwrContext;

namespace video_export {

// The stretch of the soundtrack to mux: 16-bit interleaved frames at `rate`, `available` of
// them in `samples`; `count` frames from frame `first` go into the file, silence past the end.
struct SoundSegment {
  const int16_t *samples = nullptr;
  uint32_t rate = 0;
  uint32_t channels = 0;
  int64_t available = 0;
  int64_t first = 0;
  int64_t count = 0;
};

struct VideoSettings {
  Container container = Container::MP4;
  int width = 0;
  int height = 0;
  Rational fps;
  int quality = -1; // CRF-like, lower is better; -1 for the default
  bool lossless = false;
  const SoundSegment *sound = nullptr; // null: no audio stream
};

// Why a video with these settings cannot be made (4:2:0 video needs even sides, H.264's
// quality scale ends at 51), or "" when it can.
std::string settingsProblem(const VideoSettings &settings);

class VideoFile : public FrameSink {
public:
  VideoFile() = default;
  ~VideoFile() override;
  VideoFile(const VideoFile &) = delete;
  VideoFile &operator=(const VideoFile &) = delete;

  // Creates the temporary file beside `path` and sets up the encoders and the muxer. False
  // with the reason in `error` (nothing left on disk then).
  bool open(const std::string &path, const VideoSettings &settings, std::string &error);

  bool write(const uint8_t *rgba, int64_t index, std::string &error) override;
  bool finish(std::string &error) override;
  void abandon() override;

  // The temporary file being written, for tests and messages.
  const std::string &temporaryPath() const { return temporary; }

private:
  bool openVideo(std::string &error);
  bool openAudio(std::string &error);
  bool encode(AVCodecContext *codec, AVStream *stream, const AVFrame *frame, std::string &error);
  // The encoding thread: each converted picture encoded with the sound up to its end.
  void encodeConverted();
  bool encodePicture(const AVFrame *frame, std::string &error);
  // Lets the encoding thread finish what was handed to it (all of it, or with `drop` nothing
  // more) and joins it.
  void stopEncoding(bool drop);
  // Encodes the soundtrack up to `frames` source frames from the segment's start.
  bool writeSoundUntil(int64_t frames, bool last, std::string &error);
  bool encodeSoundFrames(bool last, std::string &error);
  void close();

  VideoSettings settings;
  std::string final;
  std::string temporary;
  TemporaryFile temporaryFile; // holds the lock that marks `temporary` as in use
  AVFormatContext *format = nullptr;
  AVCodecContext *video = nullptr;
  AVCodecContext *audio = nullptr;
  AVStream *videoStream = nullptr;
  AVStream *audioStream = nullptr;
  // The converted pictures going round between the two threads.
  static constexpr int PICTURES = 2;
  AVFrame *pictures[PICTURES] = {};
  std::vector<int> freePictures;
  std::deque<int> toEncode;
  bool noMorePictures = false;
  bool encodeFailed = false;
  std::string encodeError;
  std::mutex lock;
  std::condition_variable changed;
  std::thread encoder;
  AVFrame *sound = nullptr;
  AVPacket *packet = nullptr;
  AVAudioFifo *fifo = nullptr;
  SwsContext *scaler = nullptr;
  SwrContext *resampler = nullptr;
  int64_t soundFed = 0;  // source frames handed to the resampler
  int64_t soundSent = 0; // encoder samples sent, the next sound frame's timestamp
};

} // namespace video_export
