// The sound system's own messages while SDL probes for a device: with no sound card, ALSA
// prints each failed probe on standard error, and the player reports the outcome once itself.
// Linux in posix/sound_messages.cpp, Windows in win/sound_messages.cpp.
#pragma once

namespace platform {

// Keeps the sound system below SDL from printing; call before SDL opens the audio subsystem.
void quietDeviceMessages();

} // namespace platform
