// The audio layer: one output (a sound device, or a silent clock when there is none) and
// streams decoded into memory from MP3, WAV, FLAC and Ogg Vorbis files, behind C-style calls.
// All calls are made from one thread, the program's main thread; see output.cpp for threads.
// There is one output per process: the layer's state is process-wide (audio.cpp).
#pragma once

#include <cstdint>

// Output limited to stereo; the only output layout this layer has, so it is always in effect.
constexpr uint32_t BASS_DEVICE_STEREO = 0x8000;
// Exact length and sample-exact seeking. Streams are decoded into memory, the first second at
// once and the rest on a thread of their own, with the length known from the start; so this
// is always in effect.
constexpr uint32_t BASS_STREAM_PRESCAN = 0x20000;
// Positions in bytes of the decoded stream: 16-bit signed samples, interleaved frames of the
// stream's own channel count, at the stream's own sample rate.
constexpr uint32_t BASS_POS_BYTE = 0;

// This layer's version word: major, minor, patch and build in its four bytes, high to low.
constexpr uint32_t AUDIO_LAYER_VERSION = 0x01000000;

// Opens the output. `device` -1 is the default sound device, falling back to the silent output
// when none can be opened; 0 is always the silent output. `frequency` is the output rate in Hz
// (8000 to 384000); the streams' own rates are converted to it. `window` and `guid` are unused.
// Non-zero on success; 0 when the arguments are refused or the output is already open.
int BASS_Init(int device, uint32_t frequency, uint32_t flags, void *window, const void *guid);

// Releases every stream still open, clocks included, and closes the output. Non-zero if the
// output was open.
int BASS_Free();

uint32_t BASS_GetVersion();

// Opens the file at `file` (a narrow path; `memory` must be 0, `offset` and `length` 0) as a
// paused stream at position 0, its length exact at once. Only a regular file is taken, of at
// most 4 GiB. Its sound is decoded in the background; playing or peeking at a part not decoded
// yet waits for it. Returns the stream's handle, or 0 on failure with the reason in
// audioLastError(): the system's, "empty file", "not a regular file", "not a sound file of a
// known format (...)", "no sound in the file", or the decoder's. Needs an open output.
uint32_t BASS_StreamCreateFile(int memory, const void *file, uint64_t offset, uint64_t length,
                               uint32_t flags);
// A stream without sound and without end (265 days), on the silent output's clock whatever the
// output: the time of a run that has no soundtrack, steered by the same calls as a stream.
// Needs no open output.
uint32_t audioClockCreate();

// Releases one stream; its handle is invalid afterwards. Non-zero if the handle was valid.
int BASS_StreamFree(uint32_t stream);

// Starts or resumes the stream where it stands (at 0 with `restart`). A stream that has
// played to its end stays playing, silent at its end, until paused or moved.
int BASS_ChannelPlay(uint32_t stream, int restart);
// Stops the stream and keeps its position. 0 if it was not playing.
int BASS_ChannelPause(uint32_t stream);

// The position being heard, in bytes (BASS_POS_BYTE only): while playing it never decreases
// and is at most one output buffer from the sound; while paused it stands still; right after a
// move it is exactly the position moved to. (uint64_t)-1 for a bad handle or mode.
uint64_t BASS_ChannelGetPosition(uint32_t stream, uint32_t mode);
// The stream's whole length in bytes (BASS_POS_BYTE only), known from the start: a position
// that has reached it has played to the end. (uint64_t)-1 for a bad handle or mode.
uint64_t BASS_ChannelGetLength(uint32_t stream, uint32_t mode);
// Moves the stream to `position` bytes (rounded down to a whole frame, at most its length);
// playing or paused state is kept. 0 for a bad handle, mode or position.
int BASS_ChannelSetPosition(uint32_t stream, uint64_t position, uint32_t mode);

// Byte positions and seconds of one stream. Bytes2Seconds gives a negative value for a bad
// handle; Seconds2Bytes rounds to the nearest frame and gives (uint64_t)-1 for a bad handle or
// for seconds that are negative, infinite or NaN.
double BASS_ChannelBytes2Seconds(uint32_t stream, uint64_t position);
uint64_t BASS_ChannelSeconds2Bytes(uint32_t stream, double seconds);

// Copies up to `bytes` bytes of the stream's decoded sound from byte `position` (rounded down
// to a whole frame) into `buffer`, without moving the stream; waits until that part has been
// decoded. Returns the bytes copied: fewer near the end, 0 at or past it, for a clock or for a
// bad handle.
uint32_t audioStreamPeek(uint32_t stream, uint64_t position, void *buffer, uint32_t bytes);
// The stream's own frames per second and channels per frame, to read what audioStreamPeek
// copies. 0 for a bad handle (the outputs are then left alone).
int audioStreamFormat(uint32_t stream, uint32_t *rate, uint32_t *channels);

// How much of the stream is in memory, in bytes from its start: its length once the background
// decoding has ended. For progress lines and waveforms that fill as the sound arrives.
uint64_t audioStreamDecodedBytes(uint32_t stream);

// Why the last call failed, e.g. "No such file or directory"; empty when it succeeded.
const char *audioLastError();

// One line on the open output, e.g. "pulse: Built-in Audio, 44000 Hz" or
// "silent (no sound device: ...), 44000 Hz"; "closed" when no output is open.
const char *audioOutputDescription();

// Makes device -1 open the silent output too, so tests behave alike with or without a sound
// card. Takes effect at the next BASS_Init.
void audioForceSilentOutput(bool silent);
