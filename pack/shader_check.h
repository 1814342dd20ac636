// The demo built before it is packed, headless as the exporter builds it: an off-screen
// OpenGL context and the render engine opened from the configuration in release mode, so a
// release never holds shaders that do not build.
#pragma once

#include "engine/configuration.h"

#include <string>

namespace pack {

// Opens the engine for `configuration` (its paths relative to the working directory) in an
// off-screen context of the configured version. The compile and link logs are printed as
// "[ERROR]: pack: ..." lines, and so is every image left out. False with the reason in
// `error` when there is no context, the shaders do not build or an image cannot be used (it
// does not decode, or is larger than this OpenGL takes).
bool shadersBuild(DezuDozore::Configuration &configuration, std::string &error);

} // namespace pack
