// The player's frame around the engine's: the picture shown scaled to fit the window, the
// authoring panels over it, the buffer swap and the event poll.
#pragma once

#include <string>

struct Player;

// Makes the engine's picture at the configured size. False, with the reason in `error`, when
// it cannot be made; frames are then drawn straight into the window.
bool createPicture(Player &player, std::string &error);

// The frame for `time` (seconds) in the back buffer of the player's window: the engine's frame
// into the picture, then the picture scaled to fit the window's framebuffer, centred between
// black bars. When the window's framebuffer has the picture's size, and without a picture, the
// engine's frame straight into the window (the same pixels as through the picture).
void drawPicture(Player &player, double time);

// One frame: `drawPicture`, the authoring panels over it, then the buffer swap of the window
// and the event poll, during which the key and framebuffer-size callbacks run.
void render(Player &player, double time);
