// The player's keys as the JavaScript key codes Shadertoy's keyboard texture is indexed by
// ("A" is 65, the left arrow 37, Space 32), for the keyboard channel in authoring mode.
#pragma once

// The key code of the windowing library's key `key`, or -1 for a key without one.
int javascriptKeyCode(int key);
