// quietDeviceMessages on Linux: ALSA's error handler replaced by one that prints nothing.
// ALSA is loaded here as SDL loads it, by name at run time, so that the player needs no
// libasound to start (a desktop without it still plays, on the silent clock); the library
// stays loaded, and SDL's own load of it later shares the handler.
#include "platform/sound_messages.h"

#include <dlfcn.h>

namespace platform {
namespace {

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
using SetHandler = int (*)(Handler);

} // namespace

void quietDeviceMessages() {
  static void *const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr)
    return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(quietAlsa);
}

} // namespace platform
