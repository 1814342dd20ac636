// The frame: the full-screen quad, built once, and the per-frame draw with the shader
// interface ("time", "resolution", the sync-driven variables and the texture samplers).
#pragma once

// Builds the quad's vertex array and buffers into `VAO`, `VBO` and `EBO`. Start-up calls it
// once, right after the first shader build succeeded; the objects live as long as the context.
void createQuad();

#include "render_target.h"

#include <string>

// The frame's own work into whatever framebuffer is bound: clears, sets every uniform and
// texture unit, draws the quad with `program` and leaves program 0 current. No swap, no event
// poll. `resolution` is `width` x `height`, the size of the picture being drawn.
void submitFrame(double time, int width, int height);
// The same at the configured size, the player's picture.
void submitFrame(double time);

// Makes the player's picture: an off-screen framebuffer of `width` x `height` that frames are
// drawn into and that is shown scaled to fit the window. False, with the reason in `error`,
// when it cannot be made; frames are then drawn straight into the window.
bool createPicture(int width, int height, std::string &error);
// Deletes the picture's framebuffer; its context must be current.
void releasePicture();

// The frame for `time` (seconds) in the back buffer of `window`: `submitFrame` into the
// picture, then the picture scaled to fit the window's framebuffer, centred between black bars.
// Without a picture, `submitFrame` straight into the window.
void drawPicture(double time);

// Where `drawPicture` shows the picture in a window framebuffer of `width` x `height` pixels
// (y counted from the bottom): between black bars, or the whole window without a picture.
FitRect shownPicture(int width, int height);

// One frame: `drawPicture`, the authoring panels over it, then the buffer swap of `window` and the event poll, during which
// the key and framebuffer-size callbacks run.
void render(double time);
