// The render engine shared by the player and the exporter: the demo's textures, its sync
// bridge, its shader program and quad, and one frame drawn into a picture of a given size.
// Only the window, the clock and the keys belong to the player. All of it works on the
// program-wide state of state.h, from the thread that owns the OpenGL context.
#pragma once

#include "render_target.h"

#include <cstdint>

struct sync_cb;

namespace spectrum {
class SampleSource;
}

// Decodes the configured texture images within this OpenGL's size limit; each one left out
// is reported.
void loadTextures();

// The sync bridge at the configured tempo, with every configured track bound. Keys come from
// the track files; with `editorLink` the bridge links to the configured editor as well.
// `transport` (may be null) must outlive the bridge.
void startSync(const sync_cb *transport, bool editorLink);

// The start-up build of the configured shader files, then the quad. False when a stage does
// not compile or the program does not link; the reason has gone through printError.
bool buildProgram();

// startSync must have run before: the build looks up the tracks' variables.

// Where the `spectrum` texture reads the soundtrack: the audio layer's `stream` (0: silence),
// or decoded `samples`, which must outlive their use by the engine.
void followSoundtrack(uint32_t stream);
void followSoundtrack(const spectrum::SampleSource &samples);

// The frame's inputs at `time` seconds: the sync tracks at that time's row and, when the
// program samples it, the `spectrum` texture of that time, bound on its unit.
void advanceTo(double time);

// Draws the frame at `time` seconds into `target`: advanceTo(time), then the frame with
// `resolution` the target's size. Leaves `target` bound.
void drawFrameAt(const RenderTarget &target, double time);

// Releases the `spectrum` texture; the context that made it must be current.
void releaseSoundtrackTexture();

// Releases what the engine made in the current context (program, textures, quad, the
// `spectrum` texture), the decoded images and the sync bridge with its gateways, so the
// engine can start again. The `spectrum` texture then reads silence.
void stopEngine();
