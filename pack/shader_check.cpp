// The headless build; see shader_check.h.
#include "shader_check.h"

#include "engine/engine.h"
#include "offscreen/offscreen_context.h"

namespace pack {

bool shadersBuild(const DezuDozore::Configuration &configuration, std::string &error) {
  OffscreenContext context;
  if (!context.open(configuration.shaders.majorVersion, configuration.shaders.minorVersion, true,
                    error)) {
    error = "no OpenGL context to build the shaders in: " + error;
    return false;
  }
  Engine engine;
  std::string pictureError;
  // As the player makes it; one this OpenGL cannot hold is drawn straight into the window.
  engine.createPicture(configuration.width, configuration.height, pictureError);
  const bool built = engine.open(configuration, Reporter(Reporter::Style::Pack));
  engine.close();
  if (!built)
    error = "the shaders do not build (the log is above)";
  return built;
}

} // namespace pack
