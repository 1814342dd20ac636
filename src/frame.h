// The frame: the full-screen quad, built once, and the per-frame draw with the shader
// interface ("time", "resolution", the sync-driven variables and the texture samplers).
#pragma once

// Builds the quad's vertex array and buffers into `VAO`, `VBO` and `EBO`. Start-up calls it
// once, right after the first shader build succeeded; the objects live as long as the context.
void createQuad();

// The frame's own work: clears, sets every uniform and texture unit, draws the quad with
// `program` and leaves program 0 current. No swap, no event poll.
void submitFrame(double time);

// One frame for `time` (seconds): `submitFrame`, the authoring panels over it, then the buffer
// swap of `window`, then the event poll, during which the key and framebuffer-size callbacks run.
void render(double time);
