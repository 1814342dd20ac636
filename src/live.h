// What the player adds around the frame loop while a demo is being made, and where the
// soundtrack texture of both modes reads the music. Authoring mode only: rebuilding on save
// with the failed build's reason on screen, the overlay (Tab: time, row, frame rate, frame
// CPU time, editor link) and the transport keys while no editor is linked. Release mode keeps
// none of these.
#pragma once

#include <string>
#include <vector>

struct Player;

// Start-up, after the engine opened: the watch of the files reloaded on save, the tempo, the
// soundtrack's samples.
void startLive(Player &player);

// Each frame before the time is read: settled saves rebuild, a loop goes back to its start.
void beforeFrame(Player &player);

// Each frame once the time is known, before the draw: the overlay's time.
void prepareFrame(Player &player, double time);

// After the frame is drawn, before the swap: the failed build's panel and the overlay.
void drawLive(Player &player);

// How long the last frame took, from its start to the next one's, in seconds.
double frameSeconds(const Player &player);

// The rows the error panel and the overlay showed at the last drawLive, as laid out for their
// areas (empty when not shown).
const std::vector<std::string> &errorPanelRows(const Player &player);
const std::vector<std::string> &overlayRows(const Player &player);

// The area of the window (from its top-left corner) the error panel was given at the last
// drawLive, and its scale; it draws nothing outside that area.
struct PanelPlace {
  int x = 0, y = 0, width = 0, height = 0;
  int scale = 1;
};
PanelPlace errorPanelPlace(const Player &player);

// A key press from the key callback; true when it was one of these keys and was used.
bool liveKey(Player &player, int key, int mods);

// Shutdown, with the context current: releases what startLive and the frames made.
void stopLive(Player &player);
