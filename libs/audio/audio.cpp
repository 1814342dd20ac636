// The audio layer's calls: handles, positions and seconds over streams decoded into memory.
// Early outline: every call but the version reports failure until the output is written.
#include "audio/audio.h"

uint32_t BASS_GetVersion() { return AUDIO_LAYER_VERSION; }
int BASS_Init(int, uint32_t, uint32_t, void *, const void *) { return 0; }
int BASS_Free() { return 0; }
uint32_t BASS_StreamCreateFile(int, const void *, uint64_t, uint64_t, uint32_t) { return 0; }
int BASS_StreamFree(uint32_t) { return 0; }
int BASS_ChannelPlay(uint32_t, int) { return 0; }
int BASS_ChannelPause(uint32_t) { return 0; }
uint64_t BASS_ChannelGetPosition(uint32_t, uint32_t) { return ~uint64_t(0); }
int BASS_ChannelSetPosition(uint32_t, uint64_t, uint32_t) { return 0; }
double BASS_ChannelBytes2Seconds(uint32_t, uint64_t) { return -1; }
uint64_t BASS_ChannelSeconds2Bytes(uint32_t, double) { return ~uint64_t(0); }
const char *audioLastError() { return "not written yet"; }
const char *audioOutputDescription() { return "closed"; }
void audioForceSilentOutput(bool) {}
