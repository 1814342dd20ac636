// The headless build; see shader_check.h.
#include "shader_check.h"

#include "engine/engine.h"
#include "offscreen/offscreen_context.h"

#include <vector>

namespace pack {

bool shadersBuild(DezuDozore::Configuration &configuration, std::string &error) {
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
  // The player shows a demo without an image it cannot use; a release must show it whole.
  std::vector<std::string> missing;
  for (const DezuDozore::Asset &asset : configuration.assets) {
    if (asset.type != DezuDozore::TEXTURE)
      continue;
    bool used = false;
    for (std::size_t i = 0; i < engine.imagesInUse() && i < engine.images().size(); ++i)
      used = used || engine.images()[i].name == asset.name;
    if (!used)
      missing.push_back(asset.file);
  }
  engine.close();
  if (!built) {
    error = "the shaders do not build (the log is above)";
    return false;
  }
  if (!missing.empty()) {
    error = "";
    for (const std::string &file : missing)
      error += (error.empty() ? "" : ", ") + file;
    error += missing.size() == 1 ? ": this image cannot be used (the reason is above)"
                                 : ": these images cannot be used (the reasons are above)";
    return false;
  }
  return true;
}

} // namespace pack
