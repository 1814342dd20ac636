// The configuration of render passes and channels: `shaders/passes` (each pass drawn into a
// texture of its own before the main fragment shader), `shaders/channels` and each pass's
// `channels` (what Shadertoy-style shaders see as iChannel0..3), and an image asset's own
// sampling (`vflip`, `filter`, `wrap`). Read and checked here; drawn by the engine.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace DezuDozore {

enum class PassFormat { RGBA8, RGBA16F, RGBA32F };
enum class Filter { NEAREST, LINEAR, MIPMAP };
enum class Wrap { CLAMP, REPEAT };

// iChannel0..3: an image's, a pass's name, "spectrum", or "" for none.
constexpr int CHANNEL_COUNT = 4;
using Channels = std::array<std::string, CHANNEL_COUNT>;

// The name a channel gives the soundtrack's texture.
extern const char *const SPECTRUM_CHANNEL;
// The channel name of Shadertoy's keyboard texture.
extern const char *const KEYBOARD_CHANNEL;

struct Pass {
  // Where the configuration lists it ("shaders/passes[1]"), for messages.
  std::string entry;
  std::string name;
  std::string fragment;
  // "" for the demo's vertex shader.
  std::string vertex;
  Channels channels;
  // 0 x 0: the picture's size.
  int width = 0;
  int height = 0;
  PassFormat format = PassFormat::RGBA16F;
  Filter filter = Filter::LINEAR;
  Wrap wrap = Wrap::CLAMP;
  // Shadertoy's Cubemap A: six square faces drawn each frame with `mainCubemap`, its output a
  // cube map (the size then square and given).
  bool cubemap = false;
};

// An image asset's own sampling; what it leaves unset follows how the image is used (by name:
// top row at t = 0, linear, repeat; as a channel: bottom row at v = 0, mipmaps, repeat).
struct ImageSampling {
  std::optional<bool> vflip;
  std::optional<Filter> filter;
  std::optional<Wrap> wrap;
};

// The sides a pass's size may have; the engine checks this OpenGL's own limits.
constexpr int MAX_PASS_SIDE = 32767;

// Reads `shaders/channels` (`channels`, may be null) into `channels`.
void readChannels(const Json::Value &channels, const std::string &path, Channels &target,
                  std::vector<std::string> &problems);

// Appends the passes of `shaders/passes` (`list`, may be null) to `passes`. An entry that is no
// object or has no fragment file is left out; a refused value keeps its default. Every refusal
// is recorded in `problems`, naming the entry ("shaders/passes[1]/format: ...").
void readPasses(const Json::Value &list, const std::string &path, std::vector<Pass> &passes,
                std::vector<std::string> &problems);

// Reads an asset entry's `vflip`, `filter` and `wrap` (`asset` may be null).
void readImageSampling(const Json::Value &asset, const std::string &path, ImageSampling &target,
                       std::vector<std::string> &problems);

// Checks the names once the images and passes are known: a pass with an empty name, the name of
// an earlier pass, of an image or "spectrum" is left out, and a channel that names nothing is
// emptied, each reported; `mainChannelsPath` names `mainChannels` ("shaders/channels").
void checkPassNames(std::vector<Pass> &passes, Channels &mainChannels,
                    const std::vector<std::string> &imageNames,
                    const std::string &mainChannelsPath, std::vector<std::string> &problems);

// "rgba16f", "linear", "clamp"...: the configuration's words, for messages.
const char *formatName(PassFormat format);

} // namespace DezuDozore
