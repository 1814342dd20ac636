// quietDeviceMessages on Windows: its sound drivers report to SDL alone, never to the console.
#include "audio/device_messages.h"

namespace audio {

void quietDeviceMessages() {}

} // namespace audio
