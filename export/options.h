// The exporter's command line: what to render (time range, rate, size) and where to (a video
// file whose extension picks the container, or a directory of PNG frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace video_export {

// A rate as an exact fraction, e.g. 60000/1001; both parts positive after parsing.
struct Rational {
  int64_t num = 60;
  int64_t den = 1;
};

enum class Container { MP4, MKV, WEBM, FRAMES };

struct Options {
  std::string configuration = "configuration.json";
  std::string output;    // the video file (empty with --frames)
  std::string framesDir; // --frames DIR
  Container container = Container::MP4;
  Rational fps;
  int width = 0; // 0: the configured size
  int height = 0;
  bool hasFrom = false;
  bool hasTo = false;
  double from = 0.0;
  double to = 0.0;
  int quality = -1; // -1: the codec's visually lossless default
  bool lossless = false;
  bool help = false;    // --help: print the usage, nothing else
  bool version = false; // --version: print the version, nothing else
};

// Reads the arguments (without the program name). False with a one-line reason in `error`
// for an unknown or malformed option, a missing value, fps <= 0, a size of 0, --from after
// --to, a negative time, an unknown extension, or no output at all. --help or --version ends
// the reading at once with its flag set, whatever follows.
bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

// "N" or "N/D" with positive integers; false otherwise.
bool parseRate(const std::string &text, Rational &rate);

// The container named by the file's extension (case-insensitive); false when unknown.
bool containerOf(const std::string &path, Container &container);

// The number of frames that cover `seconds` at `fps`: the least n with n * den / num >= seconds.
int64_t frameCount(double seconds, const Rational &fps);

// When frame `index` is shown: from + index * den / num, computed from the index alone.
double frameTime(double from, int64_t index, const Rational &fps);

// Seconds for messages: "2", "1.5", "23.9998".
std::string secondsText(double seconds);

// The usage text: on standard output for --help, on standard error after a bad argument.
const char *usage();

} // namespace video_export
