// quietDeviceMessages on Windows: its sound drivers report to SDL alone, never to the console.
#include "platform/sound_messages.h"

namespace platform {

void quietDeviceMessages() {}

} // namespace platform
