// Soundtracks for the audio benchmarks, made with sox (and lame, oggenc) on first use into a
// temporary directory that is removed at exit (or into $AUDIO_BENCH_DIR, kept for the next
// run): pink noise over a sweep, so the encoders and the decoders have real work.
#pragma once

#include <string>

// The path of a soundtrack of `seconds` in `format` ("mp3", "ogg", "flac" or "wav"), 44.1 kHz
// stereo; empty if it could not be made. Made once per run.
std::string benchSoundtrack(const std::string &format, int seconds);
