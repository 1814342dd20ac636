// Keeps errors of the window system from ending the player: X11's own handler prints and
// exits on any error, even in release mode. Ours reports the error with `report` (authoring
// mode) and passes over it in silence otherwise.
#pragma once

// Installs the handler. The windowing library puts Xlib's default back after some of its
// own calls (window and context creation), so call it after creating the window.
void catchWindowSystemErrors(bool report);
