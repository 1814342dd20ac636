// The render engine shared by the player and the exporter: the demo's textures, its sync
// bridge, its shader program and quad, and one frame drawn into a picture of a given size.
// Only the window, the clock and the keys belong to the player. All of it works on the
// program-wide state of state.h, from the thread that owns the OpenGL context.
#pragma once

#include "render_target.h"

struct sync_cb;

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

// Draws the frame at `time` seconds into `target`: the sync tracks read at that time's row,
// `resolution` the target's size. Leaves `target` bound.
void drawFrameAt(const RenderTarget &target, double time);

// Releases what the engine made in the current context (program, textures, quad), the
// decoded images and the sync bridge with its gateways, so the engine can start again.
void stopEngine();
