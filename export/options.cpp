// Parsing of the exporter's command line; see options.h.
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace video_export {

namespace {

// A whole decimal number, nothing after it, within int64_t.
bool parseInteger(const std::string &text, int64_t &value) {
  // strtoll would skip leading spaces and accept a sign, so demanding a digit first refuses " 5",
  // "+5" and "-5". Results are therefore 0 or more.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
    return false;
  // strtoll reports overflow through errno but never clears it, so an older error would otherwise
  // reject a good number.
  errno = 0;
  char *end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0')
    return false;
  value = parsed;
  return true;
}

bool parseSeconds(const std::string &text, double &seconds) {
  if (text.empty())
    return false;
  char *end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // strtod also accepts "inf" and "nan", and turns "1e999" into infinity; the finite check refuses
  // all three. A minus sign passes here and is left to the caller.
  if (*end != '\0' || !std::isfinite(parsed))
    return false;
  seconds = parsed;
  return true;
}

bool parseSize(const std::string &text, int &width, int &height) {
  // The split is at the first 'x', so in "640x480x2" the second part is "480x2", which
  // parseInteger refuses. A zero passes here; parseOptions rejects it.
  const std::size_t x = text.find('x');
  int64_t w = 0, h = 0;
  if (x == std::string::npos || !parseInteger(text.substr(0, x), w) ||
      !parseInteger(text.substr(x + 1), h))
    return false;
  if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast.
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

std::string secondsText(double seconds) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros, so two close times can print alike.
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

bool parseRate(const std::string &text, Rational &rate) {
  const std::size_t slash = text.find('/');
  int64_t num = 0, den = 1;
  // Without a slash, substr up to npos takes the whole text and `den` stays 1. With one,
  // "30000/1001" gives 30000 and 1001; the fraction is stored as given, not reduced.
  if (!parseInteger(text.substr(0, slash), num))
    return false;
  if (slash != std::string::npos && !parseInteger(text.substr(slash + 1), den))
    return false;
  // Both parts go into int fields of the encoders.
  if (num <= 0 || den <= 0 || num > std::numeric_limits<int>::max() ||
      den > std::numeric_limits<int>::max())
    return false;
  rate.num = num;
  rate.den = den;
  return true;
}

bool containerOf(const std::string &path, Container &container) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: in "out.d/video" the dot is at 3 and the
  // slash at 5, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return false;
  const std::string extension = lower(path.substr(dot + 1));
  if (extension == "mp4")
    container = Container::MP4;
  else if (extension == "mkv")
    container = Container::MKV;
  else if (extension == "webm")
    container = Container::WEBM;
  else
    return false;
  return true;
}

int64_t frameCount(double seconds, const Rational &fps) {
  // Written as a negation so that NaN, for which every comparison is false, also gives 0 frames.
  if (!(seconds > 0.0))
    return 0;
  const long double frames =
      static_cast<long double>(seconds) * fps.num / static_cast<long double>(fps.den);
  // A duration that is a whole number of frames up to rounding must not gain one more.
  const long double whole = std::nearbyint(frames);
  // The double nearest 1.1 is slightly above it, so at 60 fps a wider long double gives just over
  // 66 frames, which ceil would make 67. The gap is far below the tolerance of about 6.7e-8, so
  // the result is 66.
  if (std::fabs(frames - whole) < 1e-9L * (whole + 1.0L))
    return static_cast<int64_t>(whole);
  // A real fraction needs one more frame to cover the end: 1.01 s at 60 fps is 60.6 frames, so 61.
  return static_cast<int64_t>(std::ceil(frames));
}

double frameTime(double from, int64_t index, const Rational &fps) {
  // Multiplying before dividing, in long double, avoids integer truncation and accumulated
  // rounding: at 60000/1001, frame 60000 falls exactly 1001 s after `from`.
  return from + static_cast<double>(static_cast<long double>(index) * fps.den / fps.num);
}

bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error) {
  // Needed because `options.configuration` starts with a default name and so cannot show whether
  // one was given.
  bool configurationGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Every option but --lossless takes the next argument as its value.
    auto value = [&](std::string &out) {
      if (i + 1 >= args.size()) {
        error = arg + ": needs a value";
        return false;
      }
      // Advancing `i` makes the loop skip the value. It is taken even if it begins with a dash, so
      // "-o -x.mp4" names a file.
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "-h" || arg == "--help" || arg == "--version") {
      (arg == "--version" ? options.version : options.help) = true;
      // Returns before the checks after the loop, so --help works without an output. A bad
      // argument earlier on the line still fails first.
      return true;
    }
    if (arg == "-o" || arg == "--output") {
      if (!value(options.output))
        return false;
    } else if (arg == "--frames") {
      if (!value(options.framesDir))
        return false;
    } else if (arg == "--fps") {
      if (!value(text))
        return false;
      if (!parseRate(text, options.fps)) {
        error = "--fps " + text + ": expected N or N/D, both above 0";
        return false;
      }
    } else if (arg == "--size") {
      if (!value(text))
        return false;
      if (!parseSize(text, options.width, options.height) || options.width <= 0 ||
          options.height <= 0) {
        error = "--size " + text + ": expected WxH, both above 0";
        return false;
      }
    } else if (arg == "--from" || arg == "--to") {
      if (!value(text))
        return false;
      double seconds = 0.0;
      if (!parseSeconds(text, seconds) || seconds < 0.0) {
        error = arg + " " + text + ": expected seconds, 0 or more";
        return false;
      }
      (arg == "--from" ? options.from : options.to) = seconds;
      (arg == "--from" ? options.hasFrom : options.hasTo) = true;
    } else if (arg == "--quality") {
      if (!value(text))
        return false;
      int64_t quality = 0;
      // No lower check is needed, since parseInteger refuses a minus sign; that also keeps -1
      // reserved for the default. The container may still be unknown here, as -o can come later,
      // so only the wider VP9 limit is applied.
      if (!parseInteger(text, quality) || quality > 63) {
        error = "--quality " + text + ": expected 0 to 63 (lower is better)";
        return false;
      }
      options.quality = static_cast<int>(quality);
    } else if (arg == "--lossless") {
      options.lossless = true;
    } else if (!arg.empty() && arg[0] == '-') {
      error = arg + ": unknown option";
      return false;
    } else if (!configurationGiven) {
      options.configuration = arg;
      configurationGiven = true;
    } else {
      error = "one configuration file only, got " + options.configuration + " and " + arg;
      return false;
    }
  }
  // The two are equal when both are empty or both are set, so one test catches both mistakes and
  // the message tells them apart.
  if (options.output.empty() == options.framesDir.empty()) {
    error = options.output.empty() ? "no output: give -o FILE or --frames DIR"
                                   : "give either -o FILE or --frames DIR, not both";
    return false;
  }
  if (options.framesDir.empty()) {
    if (!containerOf(options.output, options.container)) {
      error = options.output + ": unknown extension, expected .mp4, .mkv or .webm";
      return false;
    }
  } else {
    options.container = Container::FRAMES;
  }
  // Checked after the loop because the two options may come in either order. Equal times are
  // refused too, as the range would hold no frame.
  if (options.hasFrom && options.hasTo && options.from >= options.to) {
    error =
        "--from " + secondsText(options.from) + " is not before --to " + secondsText(options.to);
    return false;
  }
  return true;
}

const char *usage() {
  // The 60 fps and configuration.json named here repeat the initial values in Options, so they
  // must change together.
  return "usage: shader-system-export [CONFIGURATION] -o FILE.mp4|.mkv|.webm [OPTIONS]\n"
         "       shader-system-export [CONFIGURATION] --frames DIR [OPTIONS]\n"
         "Renders a demo, in sync with its soundtrack, to a video file or to PNG frames. Run it\n"
         "in the demo's directory; CONFIGURATION defaults to configuration.json.\n"
         "  -o, --output FILE  the video; .mp4 (H.264, AAC), .mkv (H.264, FLAC), .webm (VP9, Opus)\n"
         "  --frames DIR       a PNG per frame in DIR instead of a video\n"
         "  --fps N|N/D        frames per second (default 60)\n"
         "  --size WxH         the output size (default: the configured screen size)\n"
         "  --from S, --to S   the part to render, in seconds (default: the whole soundtrack)\n"
         "  --quality N        lower is better: H.264 0 to 51 (default 17), VP9 0 to 63 (18)\n"
         "  --lossless         the exact pixels, stored as RGB\n"
         "  -h, --help         print this usage\n"
         "  --version          print the version\n";
}

} // namespace video_export
