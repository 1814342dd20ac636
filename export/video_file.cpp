// The FFmpeg side of the exporter; see video_file.h. The shape follows FFmpeg's own muxing
// example: one owner per FFmpeg object, each freed in close() in reverse order, every result
// checked and turned into text. Everything here runs on the exporter's encoding thread but
// the encoding and muxing of converted pictures (encodeConverted), which runs on the file's
// own thread from open to finish, abandon or close.
#include "video_file.h"

#include "platform/files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace video_export {

namespace {

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool failed(int code, const char *what, std::string &error) {
  if (code >= 0)
    return false;
  error = std::string(what) + ": " + errorText(code);
  return true;
}

const char *muxerName(Container container) {
  switch (container) {
  case Container::MKV:
    return "matroska";
  case Container::WEBM:
    return "webm";
  default:
    return "mp4";
  }
}

bool chromaSubsampled(const VideoSettings &settings) { return !settings.lossless; }

// Lossless video is stored as RGB itself: a YUV round trip would change the pixels.
const char *videoEncoderName(const VideoSettings &settings) {
  if (settings.container == Container::WEBM)
    return "libvpx-vp9";
  return settings.lossless ? "libx264rgb" : "libx264";
}

AVPixelFormat videoPixels(const VideoSettings &settings) {
  if (!settings.lossless)
    return AV_PIX_FMT_YUV420P;
  return settings.container == Container::WEBM ? AV_PIX_FMT_GBRP : AV_PIX_FMT_RGB24;
}

// The video encoders' threads, the same on every machine: x264 splits its rate control and
// lookahead by its frame threads, so a count taken from the machine's cores (FFmpeg's default
// for it) makes a different file on a machine with other cores. Four keep two to four cores
// busy. libvpx takes the same count for its row threads; its tiles follow the width alone.
const int videoThreads = 4;

// H.264's quality scale with CRF 0 left out: x264 turns CRF 0 into lossless coding, a High
// 4:4:4 Predictive stream that many players refuse. 1 is the best that stays 4:2:0 High
// profile; --lossless is there for exact pixels.
int h264Crf(int quality) { return quality < 0 ? 17 : std::max(quality, 1); }

// The encoder's own rate when it takes the source's, otherwise its first (highest) one.
int soundRate(const AVCodec *codec, int source) {
  if (codec->supported_samplerates == nullptr)
    return source;
  for (const int *rate = codec->supported_samplerates; *rate != 0; ++rate)
    if (*rate == source)
      return source;
  return codec->supported_samplerates[0];
}

} // namespace

std::string settingsProblem(const VideoSettings &settings) {
  if (settings.container != Container::WEBM && settings.quality > 51)
    return "--quality " + std::to_string(settings.quality) + ": H.264 takes 0 to 51";
  if (chromaSubsampled(settings) && (settings.width % 2 != 0 || settings.height % 2 != 0))
    return "size " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
           ": 4:2:0 video needs an even width and height (try --size " +
           std::to_string(settings.width + settings.width % 2) + "x" +
           std::to_string(settings.height + settings.height % 2) +
           ", or --lossless, which takes any size)";
  return "";
}

VideoFile::~VideoFile() {
  if (!temporary.empty())
    abandon();
  close();
}

bool VideoFile::open(const std::string &path, const VideoSettings &wanted, std::string &error) {
  settings = wanted;
  final = path;
  // FFmpeg's own chatter (encoder statistics) is not for the user; its errors are.
  av_log_set_level(AV_LOG_ERROR);
  const std::string problem = settingsProblem(settings);
  if (!problem.empty()) {
    error = problem;
    return false;
  }
  // A hidden name beside the final one: same file system, so the rename at the end is atomic.
  // What killed exports to the same output left there goes first.
  removeLeftTemporaries(path);
  if (!temporaryFile.create(path, error))
    return false;
  temporary = temporaryFile.path();

  if (failed(avformat_alloc_output_context2(&format, nullptr, muxerName(settings.container),
                                            temporary.c_str()),
             "container", error) ||
      !openVideo(error) || (settings.sound != nullptr && !openAudio(error))) {
    abandon();
    return false;
  }
  format->flags |= AVFMT_FLAG_BITEXACT;
  if (failed(avio_open(&format->pb, temporary.c_str(), AVIO_FLAG_WRITE), path.c_str(), error) ||
      failed(avformat_write_header(format, nullptr), "container header", error)) {
    abandon();
    return false;
  }
  packet = av_packet_alloc();
  if (packet == nullptr) {
    error = "out of memory";
    abandon();
    return false;
  }
  freePictures.clear();
  for (int slot = PICTURES - 1; slot >= 0; --slot)
    freePictures.push_back(slot);
  toEncode.clear();
  noMorePictures = encodeFailed = false;
  encodeError.clear();
  encoder = std::thread(&VideoFile::encodeConverted, this);
  return true;
}

bool VideoFile::openVideo(std::string &error) {
  const char *name = videoEncoderName(settings);
  const AVCodec *codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    error = std::string("this FFmpeg has no ") + name + " encoder";
    return false;
  }
  videoStream = avformat_new_stream(format, nullptr);
  video = avcodec_alloc_context3(codec);
  bool picturesMade = true;
  for (AVFrame *&picture : pictures)
    picturesMade = (picture = av_frame_alloc()) != nullptr && picturesMade;
  if (videoStream == nullptr || video == nullptr || !picturesMade) {
    error = "out of memory";
    return false;
  }
  video->width = settings.width;
  video->height = settings.height;
  video->time_base =
      AVRational{static_cast<int>(settings.fps.den), static_cast<int>(settings.fps.num)};
  video->framerate =
      AVRational{static_cast<int>(settings.fps.num), static_cast<int>(settings.fps.den)};
  video->pix_fmt = videoPixels(settings);
  video->flags |= AV_CODEC_FLAG_BITEXACT;
  video->thread_count = videoThreads;
  video->thread_type = FF_THREAD_FRAME;
  if (format->oformat->flags & AVFMT_GLOBALHEADER)
    video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Players guess the colours of untagged video, often wrongly: say what they are.
  video->color_primaries = AVCOL_PRI_BT709;
  video->color_trc = AVCOL_TRC_BT709;
  if (settings.lossless) {
    video->colorspace = AVCOL_SPC_RGB;
    video->color_range = AVCOL_RANGE_JPEG;
  } else {
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
  }
  AVDictionary *options = nullptr;
  if (settings.container == Container::WEBM) {
    if (settings.lossless) {
      av_dict_set(&options, "lossless", "1", 0);
    } else {
      av_dict_set_int(&options, "crf", settings.quality >= 0 ? settings.quality : 18, 0);
      av_dict_set(&options, "b", "0", 0);
    }
    av_dict_set(&options, "deadline", "good", 0);
    av_dict_set(&options, "cpu-used", "4", 0);
    av_dict_set(&options, "row-mt", "1", 0);
  } else {
    av_dict_set(&options, "preset", "fast", 0);
    // Stated rather than left to x264's choice, which it makes from the frame threads today.
    av_dict_set(&options, "x264-params", "sliced-threads=0:lookahead-threads=1", 0);
    if (settings.lossless)
      av_dict_set(&options, "qp", "0", 0);
    else
      av_dict_set_int(&options, "crf", h264Crf(settings.quality), 0);
  }
  const int opened = avcodec_open2(video, codec, &options);
  av_dict_free(&options);
  if (failed(opened, name, error) ||
      failed(avcodec_parameters_from_context(videoStream->codecpar, video), name, error))
    return false;
  videoStream->time_base = video->time_base;
  videoStream->avg_frame_rate = video->framerate;

  for (AVFrame *picture : pictures) {
    picture->format = video->pix_fmt;
    picture->width = video->width;
    picture->height = video->height;
    if (failed(av_frame_get_buffer(picture, 0), "picture", error))
      return false;
  }
  scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width,
                          settings.height, video->pix_fmt,
                          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT,
                          nullptr, nullptr, nullptr);
  if (scaler == nullptr) {
    error = "no colour conversion to the video's pixel format";
    return false;
  }
  if (!settings.lossless) {
    // RGB from the shader is full range; the video is BT.709 at studio range.
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  return true;
}

bool VideoFile::openAudio(std::string &error) {
  const SoundSegment &segment = *settings.sound;
  const char *name = settings.container == Container::MKV    ? "flac"
                     : settings.container == Container::WEBM ? "libopus"
                                                             : "aac";
  const AVCodec *codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    error = std::string("this FFmpeg has no ") + name + " encoder";
    return false;
  }
  audioStream = avformat_new_stream(format, nullptr);
  audio = avcodec_alloc_context3(codec);
  sound = av_frame_alloc();
  if (audioStream == nullptr || audio == nullptr || sound == nullptr) {
    error = "out of memory";
    return false;
  }
  const AVSampleFormat sampleFormat = settings.container == Container::MKV    ? AV_SAMPLE_FMT_S16
                                      : settings.container == Container::WEBM ? AV_SAMPLE_FMT_FLT
                                                                              : AV_SAMPLE_FMT_FLTP;
  audio->sample_fmt = sampleFormat;
  audio->sample_rate = soundRate(codec, static_cast<int>(segment.rate));
  // More than stereo is mixed down: every codec here takes stereo without a channel mapping.
  av_channel_layout_default(&audio->ch_layout, segment.channels >= 2 ? 2 : 1);
  audio->time_base = AVRational{1, audio->sample_rate};
  if (settings.container != Container::MKV)
    audio->bit_rate = 192000;
  audio->flags |= AV_CODEC_FLAG_BITEXACT;
  audio->thread_count = 1;
  if (format->oformat->flags & AVFMT_GLOBALHEADER)
    audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (failed(avcodec_open2(audio, codec, nullptr), name, error) ||
      failed(avcodec_parameters_from_context(audioStream->codecpar, audio), name, error))
    return false;
  audioStream->time_base = audio->time_base;

  AVChannelLayout sourceLayout;
  av_channel_layout_default(&sourceLayout, static_cast<int>(segment.channels));
  const int made = swr_alloc_set_opts2(&resampler, &audio->ch_layout, sampleFormat,
                                       audio->sample_rate, &sourceLayout, AV_SAMPLE_FMT_S16,
                                       static_cast<int>(segment.rate), 0, nullptr);
  av_channel_layout_uninit(&sourceLayout);
  if (failed(made, "resampler", error) || failed(swr_init(resampler), "resampler", error))
    return false;
  fifo = av_audio_fifo_alloc(sampleFormat, audio->ch_layout.nb_channels, 4096);
  if (fifo == nullptr) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool VideoFile::encode(AVCodecContext *codec, AVStream *stream, const AVFrame *frame,
                       std::string &error) {
  if (failed(avcodec_send_frame(codec, frame), "encoder", error))
    return false;
  for (;;) {
    const int received = avcodec_receive_packet(codec, packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
      return true;
    if (failed(received, "encoder", error))
      return false;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // A full disk shows here first, as the muxer's write error.
    if (failed(av_interleaved_write_frame(format, packet), final.c_str(), error))
      return false;
  }
}

bool VideoFile::write(const uint8_t *rgba, int64_t index, std::string &error) {
  int slot = -1;
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return encodeFailed || !freePictures.empty(); });
    if (encodeFailed) {
      error = encodeError;
      return false;
    }
    slot = freePictures.back();
    freePictures.pop_back();
  }
  AVFrame *picture = pictures[slot];
  if (failed(av_frame_make_writable(picture), "picture", error))
    return false;
  // Rows arrive bottom first: start at the last one and step backwards to turn the picture up.
  const int stride = settings.width * 4;
  const uint8_t *source[1] = {rgba + static_cast<std::size_t>(settings.height - 1) * stride};
  const int strides[1] = {-stride};
  sws_scale(scaler, source, strides, 0, settings.height, picture->data, picture->linesize);
  picture->pts = index;
  {
    std::lock_guard<std::mutex> hold(lock);
    toEncode.push_back(slot);
  }
  changed.notify_all();
  return true;
}

void VideoFile::encodeConverted() {
  for (;;) {
    int slot = -1;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [this] { return noMorePictures || !toEncode.empty(); });
      if (toEncode.empty())
        return;
      slot = toEncode.front();
      toEncode.pop_front();
    }
    std::string error;
    const bool encoded = encodePicture(pictures[slot], error);
    {
      std::lock_guard<std::mutex> hold(lock);
      freePictures.push_back(slot);
      if (!encoded) {
        encodeFailed = true;
        encodeError = error;
        toEncode.clear();
      }
    }
    changed.notify_all();
    if (!encoded)
      return;
  }
}

bool VideoFile::encodePicture(const AVFrame *frame, std::string &error) {
  if (!encode(video, videoStream, frame, error))
    return false;
  if (settings.sound == nullptr)
    return true;
  // The sound up to the end of this frame, in whole source frames from the segment's start.
  const SoundSegment &segment = *settings.sound;
  const long double end =
      static_cast<long double>(frame->pts + 1) * settings.fps.den / settings.fps.num;
  const int64_t frames = std::min<int64_t>(segment.count, static_cast<int64_t>(end * segment.rate));
  return writeSoundUntil(frames, false, error);
}

void VideoFile::stopEncoding(bool drop) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (drop)
      toEncode.clear();
    noMorePictures = true;
  }
  changed.notify_all();
  if (encoder.joinable())
    encoder.join();
}

bool VideoFile::writeSoundUntil(int64_t frames, bool last, std::string &error) {
  const SoundSegment &segment = *settings.sound;
  const int channels = static_cast<int>(segment.channels);
  std::vector<int16_t> silence;
  const int outChannels = audio->ch_layout.nb_channels;
  while (soundFed < frames) {
    const int chunk = static_cast<int>(std::min<int64_t>(frames - soundFed, 4096));
    const int64_t at = segment.first + soundFed;
    const int16_t *input = nullptr;
    if (at + chunk <= segment.available) {
      input = segment.samples + at * channels;
    } else {
      // Past the soundtrack's end (or partly): silence fills the rest of the picture's time.
      silence.assign(static_cast<std::size_t>(chunk) * channels, 0);
      const int64_t have = std::max<int64_t>(0, std::min<int64_t>(chunk, segment.available - at));
      if (have > 0)
        std::copy(segment.samples + at * channels, segment.samples + (at + have) * channels,
                  silence.begin());
      input = silence.data();
    }
    const int room = swr_get_out_samples(resampler, chunk);
    uint8_t **converted = nullptr;
    if (failed(av_samples_alloc_array_and_samples(&converted, nullptr, outChannels, room,
                                                  audio->sample_fmt, 0),
               "sound", error))
      return false;
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(input)};
    const int made = swr_convert(resampler, converted, room, in, chunk);
    const int stored =
        made > 0 ? av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted), made) : 0;
    av_freep(&converted[0]);
    av_freep(&converted);
    if (failed(made, "resampler", error) || failed(stored, "sound", error))
      return false;
    soundFed += chunk;
  }
  if (last) {
    // What the resampler still holds.
    const int room = swr_get_out_samples(resampler, 0);
    if (room > 0) {
      uint8_t **converted = nullptr;
      if (failed(av_samples_alloc_array_and_samples(&converted, nullptr, outChannels, room,
                                                    audio->sample_fmt, 0),
                 "sound", error))
        return false;
      const int made = swr_convert(resampler, converted, room, nullptr, 0);
      if (made > 0)
        av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted), made);
      av_freep(&converted[0]);
      av_freep(&converted);
    }
  }
  return encodeSoundFrames(last, error);
}

bool VideoFile::encodeSoundFrames(bool last, std::string &error) {
  const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
  // The exact length the picture asks for: any resampler overshoot is dropped at the end.
  const int64_t total = av_rescale_rnd(settings.sound->count, audio->sample_rate,
                                       settings.sound->rate, AV_ROUND_NEAR_INF);
  while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
    int samples = std::min(frameSize, av_audio_fifo_size(fifo));
    if (last)
      samples = static_cast<int>(std::min<int64_t>(samples, total - soundSent));
    if (samples <= 0)
      break;
    av_frame_unref(sound);
    sound->nb_samples = samples;
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    if (failed(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "sound", error) ||
        failed(av_frame_get_buffer(sound, 0), "sound", error))
      return false;
    if (av_audio_fifo_read(fifo, reinterpret_cast<void **>(sound->data), samples) < samples) {
      error = "sound: short read";
      return false;
    }
    sound->pts = soundSent;
    soundSent += samples;
    if (!encode(audio, audioStream, sound, error))
      return false;
  }
  return true;
}

bool VideoFile::finish(std::string &error) {
  stopEncoding(false);
  if (encodeFailed) {
    error = encodeError;
    return false;
  }
  if (!encode(video, videoStream, nullptr, error))
    return false;
  if (audio != nullptr && (!writeSoundUntil(settings.sound->count, true, error) ||
                           !encode(audio, audioStream, nullptr, error)))
    return false;
  if (failed(av_write_trailer(format), final.c_str(), error))
    return false;
  const int closed = avio_closep(&format->pb);
  if (failed(closed, final.c_str(), error))
    return false;
  // The temporary was made private; a video is as readable as any file the user makes.
  platform::permitLikeNewFile(temporary);
  if (!platform::replaceFile(temporary, final)) {
    error = final + ": " + std::strerror(errno);
    return false;
  }
  temporary.clear();
  temporaryFile.release();
  close();
  return true;
}

void VideoFile::abandon() {
  stopEncoding(true);
  if (format != nullptr && format->pb != nullptr)
    avio_closep(&format->pb);
  if (!temporary.empty())
    std::remove(temporary.c_str());
  temporary.clear();
  temporaryFile.release();
  close();
}

void VideoFile::close() {
  stopEncoding(true);
  if (format != nullptr && format->pb != nullptr)
    avio_closep(&format->pb);
  sws_freeContext(scaler);
  scaler = nullptr;
  swr_free(&resampler);
  if (fifo != nullptr)
    av_audio_fifo_free(fifo);
  fifo = nullptr;
  av_packet_free(&packet);
  av_frame_free(&sound);
  for (AVFrame *&picture : pictures)
    av_frame_free(&picture);
  avcodec_free_context(&audio);
  avcodec_free_context(&video);
  avformat_free_context(format);
  format = nullptr;
  videoStream = audioStream = nullptr;
}

} // namespace video_export
