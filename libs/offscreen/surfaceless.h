// A context with no window at all, where the system has one: Mesa's surfaceless EGL platform on
// Linux (surfaceless_egl.cpp), none on Windows (surfaceless_windows.cpp), where a hidden window
// always can be made instead. CMake compiles the side of the target system.
#pragma once

#include <string>

namespace offscreen {

// True where openSurfaceless can give a context.
bool surfacelessAvailable();
// True where a hidden window can be made: a DISPLAY to open on X11, always on Windows.
bool windowSystemPresent();
// Makes a surfaceless core context of version `major`.`minor` current, its handles in
// `display` and `context`; false with the reason in `error`.
bool openSurfaceless(int major, int minor, void *&display, void *&context, std::string &error);
// Releases what openSurfaceless made (nothing when `display` is null) and nulls both.
void closeSurfaceless(void *&display, void *&context);

} // namespace offscreen
