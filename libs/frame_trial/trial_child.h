// The frame trial's own process: the player's binary started again with a hidden first
// argument. It reads a request from its socket, opens a surfaceless OpenGL context of its
// own, builds the shaders, answers BUILT, draws one frame at the request's time with its
// inputs, waits for the frame to finish and answers DRAWN; then it waits for the next
// request, so the player can keep a child whose frame finished as its next spare. A frame that
// never ends keeps it drawing until the player kills it; the player's session never waits on
// it.
#pragma once

#include "platform/socket.h"

namespace frame_trial {

// The hidden first argument ("--" keeps it among the options; usage does not list it).
constexpr const char *ARGUMENT = "--frame-trial";

// The trial's socket: in the child, platform::parentChannel().
using Channel = platform::Socket;

// Runs trials on `fd` until the player closes it; the process's exit status: 0 when it is
// closed after a frame was drawn, 1 after a failure (answered with FAILED and its reason
// while the socket is there). With `major` above 0 the context of that version is opened
// before the first request is awaited (a spare trial); else the request's version once it
// has come. Ends the process itself when the player goes away, and a minute after a request
// at most, whatever the frame does.
int runChild(Channel fd, int major, int minor);

// runChild with the version from the arguments after the hidden one, when they are numbers.
int runChild(Channel fd, int argc, const char *const *argv);

} // namespace frame_trial
