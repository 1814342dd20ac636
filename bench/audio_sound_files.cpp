// Making the benchmarks' soundtracks: one WAV per length, encoded to each format.
#include "audio_sound_files.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {

// $AUDIO_BENCH_DIR, kept, when set: the hour-long files take minutes to encode.
struct Dir {
  std::string path;
  bool kept = false;
  Dir() {
    const char *given = std::getenv("AUDIO_BENCH_DIR");
    // An empty value counts as unset and leads to a temporary directory.
    if (given && *given) {
      path = given;
      kept = true;
      return;
    }
    // mkdtemp fills in the X's in place, so this has to be a writable array. If it fails, path
    // stays empty and benchSoundtrack returns "".
    char pattern[] = "/tmp/audio-bench-XXXXXX";
    if (mkdtemp(pattern))
      path = pattern;
  }
  ~Dir() {
    if (!path.empty() && !kept)
      std::system(("rm -rf '" + path + "'").c_str());
  }
};

bool run(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

// Looks in the map first, then on disk, and encodes last. A failure is stored as "", so later
// calls for the same file return at once without trying again.
std::string benchSoundtrack(const std::string &format, int seconds) {
  static Dir dir;
  static std::map<std::string, std::string> made;
  const std::string base = dir.path + "/tune-" + std::to_string(seconds);
  const std::string path = base + "." + format;
  if (dir.path.empty())
    return "";
  auto found = made.find(path);
  if (found != made.end())
    return found->second;
  const std::string wav = base + ".wav";
  if (access(path.c_str(), F_OK) == 0)
    return made[path] = path;
  std::fprintf(stderr, "making a %d s %s soundtrack...\n", seconds, format.c_str());
  // The formats of one length share this WAV: mp3 and ogg at 240 s both encode tune-240.wav. For
  // "wav" it is already the result, so no branch below runs.
  bool ok = access(wav.c_str(), F_OK) == 0 ||
            run("sox -n -r 44100 -c 2 -b 16 " + wav + " synth " + std::to_string(seconds) +
                " sine 100-4000 pinknoise vol 0.4");
  if (ok && format == "mp3")
    ok = run("lame --quiet -b 192 " + wav + " " + path);
  else if (ok && format == "ogg")
    ok = run("oggenc -Q -q 5 -o " + path + " " + wav);
  else if (ok && format == "flac")
    ok = run("sox " + wav + " " + path);
  else if (ok && format != "wav")
    ok = false;
  made[path] = ok ? path : "";
  return made[path];
}
