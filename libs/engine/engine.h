// The render engine that the player and the exporter host: it owns everything a frame needs
// (the sync bridge with its gateways, the image textures, the shader pipeline, the quad, the
// picture it draws into and the `spectrum` texture) and is opened from a configuration in
// the current OpenGL context, in one order for every host. Messages go through the
// reporter the host hands in. Everything here runs on the thread that owns the context.
//
// A frame is a short list of steps: the frame's inputs at its time (sync rows, spectrum),
// then the main program drawn into the picture. Hosts then show the picture (player) or read
// it back (exporter).
#pragma once

#include "engine/channel_assets.h"
#include "engine/configuration.h"
#include "engine/cosmonaut.h"
#include "engine/frame_layout.h"
#include "engine/keyboard_texture.h"
#include "engine/pass_targets.h"
#include "engine/pipeline.h"
#include "engine/quad.h"
#include "engine/render_target.h"
#include "engine/reporter.h"
#include "engine/spectrum_texture.h"
#include "engine/textures.h"

#include "frame_inputs/frame_inputs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sync_cb;

namespace spectrum {
class SampleSource;
}

class Engine {
public:
  // The keyframe editor listens on this port of the configured host.
  static constexpr unsigned short EDITOR_PORT = 1338;

  Engine() = default;
  ~Engine();
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  // Opens the engine for `configuration` in the current context, in this order: the sync
  // bridge at the configured tempo with every track bound (keys from the track files, and
  // with `editorLink` a link to the configured editor; `transport`, which may be null, is
  // called with `transportData`, and both must outlive the engine), the images decoded within this
  // OpenGL's size limit and uploaded (each left out reported), the pipeline built from the
  // configured shader files, the quad. False when the shaders do not build (the reason has been
  // reported); what was opened stays until close.
  // The engine keeps no copy: it reads the host's `configuration`, which must outlive the
  // engine (or its next open), and only `reopen` replaces it. So the host and the engine always
  // see the same demo; a change the host makes shows in the next frame.
  bool open(DezuDozore::Configuration &configuration, const Reporter &reporter,
            const sync_cb *transport = nullptr, bool editorLink = false,
            void *transportData = nullptr);

  // The builder, shared by start-up, R and a save: reads both configured shader files once.
  ShaderSources readSources() const;
  // Builds a pipeline for this engine's tracks and images from `sources`; a failure is
  // reported with the implementation's log. The running pipeline is not touched: a host may
  // check the new one before it calls `use`.
  Pipeline build(ShaderSources sources);
  // `build` in two halves, for a host that compiles in another context sharing this one's
  // objects, on a thread of its own: `buildNames` (on this engine's thread) gives the names
  // a build looks up, `buildPipeline(sources, names)` (pipeline.h) may then run on the other
  // thread, and `finishBuild` (on this engine's thread) counts the build, reports a failure
  // and marks what the pipeline samples, as `build` does.
  ShaderInterface buildNames() const { return interface(); }
  Pipeline finishBuild(Pipeline built, const ShaderInterface &names);
  // Puts a pipeline that built in use, releasing the one it replaces; false (and nothing
  // changes) for one that did not build.
  bool use(Pipeline pipeline);
  // Has the driver make `candidate` ready to draw before it is used, where it compiles a
  // program's code at its first draw (as Mesa's software rasteriser does), so that this work
  // can overlap other work instead of holding up the first frame that shows it. Each program
  // is drawn as the last frame drew the running one's, with the same inputs and textures, but
  // with every primitive discarded before it is rasterised: none of its fragments run, only
  // its vertex stage on the quad's corners. So it is done only when each program's vertex
  // shader has the running one's text, which the last frame ran to its end; false (nothing
  // done) otherwise, or before any frame. Nothing a frame shows changes. The programs are
  // drawn into the picture, or with `straight` into the bound framebuffer at its viewport's size
  // (a host that draws its frames straight into a window of the picture's size): the driver's
  // code depends on the framebuffer's format too.
  bool prepareToDraw(const Pipeline &candidate, bool straight = false);
  // prepareToDraw in two halves, for a host whose build thread has a context sharing this
  // one's objects: `frameLayout` (on this engine's thread) takes what the next frame would
  // bind for a build of `candidate` (not `usable` where prepareToDraw would do nothing), and
  // `rehearse` (on the other thread, in its context, with a quad of that context's own)
  // draws each of `built`'s programs once as prepareToDraw does, with that layout: the
  // driver makes their code there and keeps it in its shader cache, where this context's
  // first draw of them finds it (see frame_layout.h). False when nothing was drawn.
  FrameLayout frameLayout(const ShaderSources &candidate, bool straight = false) const;
  static bool rehearse(const Pipeline &built, const FrameLayout &layout, const Quad &quad);
  // Releases the running pipeline: frames show no picture until a pipeline is used.
  void dropPipeline();
  const Pipeline &pipeline() const { return running; }
  // Pipelines built (built or failed) since the engine was made.
  unsigned builds() const { return buildCount; }
  // Pipelines put in use since the engine was made.
  unsigned pipelinesUsed() const { return useCount; }

  // Uploads decoded images as the textures, in order, image i on unit i; those beyond the
  // implementation's units get no texture and are reported once. Build a pipeline after
  // this: samplers are looked up by the images' names.
  void loadImages(std::vector<DezuDozore::Textures::Texture> images);
  const std::vector<DezuDozore::Textures::Texture> &images() const { return textures.entries; }
  // How many of the images, from the first, have a texture and a unit.
  std::size_t imagesInUse() const { return texturesInUse; }
  // The largest image side this context takes, known once the engine is open.
  unsigned maxImageSide() const { return largestSide; }
  // Puts newly decoded pixels into image `index`'s textures, by name and as a channel, so
  // its units stay and every use shows the new picture. False (nothing changes) when that
  // image has no texture.
  bool replaceImage(std::size_t index, const DezuDozore::Textures::Texture &decoded);

  // A new configuration while the demo runs, taken in two steps so that nothing running
  // changes unless the new demo builds: `prepare` decodes its images and builds its pipeline
  // in this context (reporting what fails), `reopen` then takes it in.
  struct Reopening {
    // The candidate: no frame reads it until `reopen` puts it in the host's configuration.
    DezuDozore::Configuration configuration;
    std::vector<DezuDozore::Textures::Texture> images;
    Pipeline pipeline;
    // The unit the `spectrum` texture takes in that pipeline's programs.
    int spectrumUnit = -1;
  };
  Reopening prepare(DezuDozore::Configuration configuration);
  // Takes a prepared configuration whose pipeline built: it replaces the host's configuration
  // (the one given to `open`), the sync bridge keeps its device and editor link (new tempo;
  // tracks bound anew, those new to the device asked for on the link; a new editor host is
  // linked), the images and the pipeline replace the running ones, and a picture of a new
  // configured size is made (false with the reason in `pictureError` when it cannot be;
  // frames then go to the bound framebuffer). One that did not build changes nothing.
  bool reopen(Reopening reopening, std::string &pictureError);

  // The picture frames are drawn into: `width` x `height`. False with the reason in `error`
  // when this OpenGL cannot hold it; frames then go to whatever framebuffer is bound.
  bool createPicture(int width, int height, std::string &error);
  const RenderTarget &picture() const { return target; }

  // Where the `spectrum` texture reads the soundtrack: the audio layer's `stream` (0:
  // silence), or decoded `samples`, which must outlive their use by the engine.
  void followSoundtrack(uint32_t stream);
  void followSoundtrack(const spectrum::SampleSource &samples);

  // The frame at `time` seconds: `advanceTo`, then `draw` into the picture at its size (or,
  // without a picture, into the bound framebuffer at the configured size). Leaves the
  // picture bound.
  void renderFrame(double time);
  // The frame's inputs at `time`: the sync tracks at that time's row and, when the pipeline
  // samples it, the `spectrum` texture of that time, bound on its unit.
  void advanceTo(double time);
  // The frame's draws with the inputs as they stand: the clear of the bound framebuffer, each
  // render pass into its texture, then the main program into the bound framebuffer again
  // (viewport restored), every uniform set and every texture bound; leaves program 0 in use.
  // `resolution` is `width` x `height`, which is also the size of passes without their own.
  // A time before the last frame's clears the passes' outputs first. Without a pipeline only
  // the clear.
  void draw(double time, int width, int height);

  // Clears the passes' outputs to 0 and starts `frame` again from 0: feedback starts afresh.
  // The player calls it when time jumps; a step back in time does it by itself.
  void clearPasses();
  // Frames drawn since the passes' outputs were last cleared.
  int frame() const { return frameCount; }
  // As if `frames` frames had been drawn, the last at `lastTime`, for a program without passes
  // started later than a full run (`frame`, iFrame and iTimeDelta then agree with it).
  void continueAfter(int64_t frames, double lastTime);

  // Shadertoy's iMouse for the next frames (the host's mouse; zero by default).
  void setMouse(const std::array<float, 4> &mouse) { mouseValue = mouse; }
  // Shadertoy's keyboard for the next frames: the host's key events (JavaScript key codes)
  // go here; nothing is held unless the host says so. Each frame drawn ends the presses.
  KeyboardState &keyboard() { return keys; }
  // iDate fixed to 1 January 2000 with the frame's time as seconds of the day, for exports
  // that must not depend on when they run; otherwise the local date and time.
  void fixDate(bool fixed) { dateFixed = fixed; }

  // The frame at `time` as data, as the engine would draw it with `sources` built now: the
  // passes (each at its configured size and format) and the picture (at the configured size),
  // each with its fragment source as compiled, every built-in input's value and the sync
  // variables', and the images' and `spectrum`'s units. For the frame trial, which draws it
  // elsewhere (textures read as black there).
  frame_inputs::Frame frameInputs(const ShaderSources &sources, double time) const;

  DezuDozore::Cosmonaut &sync() { return cosmonaut; }
  const DezuDozore::Cosmonaut &sync() const { return cosmonaut; }
  // The host's configuration the engine was last opened on; none before the first open.
  const DezuDozore::Configuration &configuration() const { return *settings; }
  const Reporter &reporter() const { return messages; }

  // Releases what the engine made in the current context: pipeline, textures, quad, picture
  // and the `spectrum` texture. The sync bridge stays.
  void closeGraphics();
  // closeGraphics, then the decoded images and the sync bridge with its gateways (closing
  // the editor link), so the engine can be opened again.
  void close();

private:
  ShaderInterface interface() const;
  // Gives `built` the spectrum texture's `unit` when any of its programs samples the texture.
  void markSpectrum(Pipeline &built, int unit) const;
  // Reads the configured volumes and cube maps into their textures (each left out reported).
  void loadChannelAssets();
  std::vector<DezuDozore::Textures::Texture> decodeImages(
      const DezuDozore::Configuration &configuration) const;

  // Where an iChannel's texture comes from.
  struct ChannelSource {
    enum Kind { NONE, IMAGE, PASS, SPECTRUM, KEYBOARD, ASSET } kind = NONE;
    std::size_t index = 0;
    // A volume's or cube map's texture (ASSET).
    const ChannelAssets::Entry *asset = nullptr;
  };
  using ChannelSources = std::array<ChannelSource, 4>;
  ChannelSources resolveChannels(const DezuDozore::Channels &names) const;
  // The configured asset's own sampling for the image `name` (none set when no asset names it).
  DezuDozore::ImageSampling imageSampling(const std::string &name) const;
  // Sets the sampler units of each program of `pipeline` (`spectrum` on `spectrumUnit`), which
  // live in the programs.
  static void setSamplerUnits(const Pipeline &pipeline, int spectrumUnit);
  static void setProgramUnits(const Pipeline &program, int spectrumUnit);
  // The framebuffer and viewport bound when it was made, to come back to after the passes.
  struct BoundFramebuffer {
    BoundFramebuffer(int width, int height);
    void restore() const;
    GLint framebuffer = 0;
    GLint viewport[4];
  };
  // The draws of `pipeline`'s programs: the images bound, each pass into its texture (made the
  // pass's latest output only with `keepOutputs`), then the main program into `bound`.
  void drawPrograms(const Pipeline &pipeline, const BoundFramebuffer &bound, double time,
                    int width, int height, bool keepOutputs);
  // One program of `pipeline` drawn into the bound framebuffer of `width` x `height` (for a
  // Cubemap A pass, its face `face`).
  void drawProgram(const Pipeline &pipeline, const Pipeline &program,
                   const ChannelSources &channels, double time, int width, int height,
                   int face = 0);
  static bool sameVertexStages(const Pipeline &a, const Pipeline &b);
  // Pass `pass`'s latest output as programs sample it; no texture unless `drawn` (the passes'
  // textures were made for the frame's size), nor for a pass not configured.
  FrameLayout::Texture passOutput(std::size_t pass, bool drawn) const;
  // The built-in inputs' state at `time` as the next frame would have it, before a program's
  // size and channels.
  frame_inputs::FrameState stateAt(double time) const;
  // The sync variables' values, one per gateway (none for a kind of track not known).
  std::vector<frame_inputs::Uniform> variableValues() const;
  // Gives `state` the channels' sizes and times and returns each channel's texture (0 for
  // none); a pass's size and texture come from `passSize`.
  using PassSize = std::function<GLuint(std::size_t pass, int &width, int &height)>;
  using BoundTexture = FrameLayout::Texture;
  std::array<BoundTexture, 4> channelInputs(const ChannelSources &channels, bool spectrumReady,
                                      const PassSize &passSize,
                                      frame_inputs::FrameState &state) const;
  // Makes the passes' textures for a picture of `width` x `height` when they are missing or
  // were made for another size; false (reported once per size) when they cannot be made.
  bool passesReady(int width, int height);

  // The host's (open); null until the first open.
  DezuDozore::Configuration *settings = nullptr;
  Reporter messages;
  DezuDozore::Cosmonaut cosmonaut;
  DezuDozore::Textures textures;
  std::size_t texturesInUse = 0;
  unsigned largestSide = 0;
  bool editorLinked = false;
  bool unitLimitReported = false;
  Pipeline running;
  Quad quad;
  RenderTarget target;
  SpectrumTexture spectrumTexture;
  KeyboardState keys;
  KeyboardTexture keyboardTexture;
  ChannelAssets channelAssets;
  PassTargets passTargets;
  int targetsWidth = 0;
  int targetsHeight = 0;
  bool targetsFailed = false;
  // Per image: its texture as a Shadertoy channel (0 when no channel names it).
  std::vector<GLuint> channelImages;
  ChannelSources mainChannels;
  std::vector<ChannelSources> passChannels;
  int frameCount = 0;
  double lastTime = 0.0;
  bool anyFrame = false;
  float frameRate = 0.0f;
  // The inputs of the frame being drawn, before each program's own size and channels.
  frame_inputs::FrameState frameState;
  std::array<float, 4> mouseValue{};
  bool dateFixed = false;
  unsigned buildCount = 0;
  unsigned useCount = 0;
  bool syncOpen = false;
};
