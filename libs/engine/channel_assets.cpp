// Volumes and cube maps as channel textures; see channel_assets.h.
#include "engine/channel_assets.h"

#include "engine/textures.h"
#include "engine/volume_file.h"

#include "read_file.h"

#include <algorithm>

namespace {

// A query that fails writes nothing and so yields 0; callers raise the result to at least 1 before
// using it as a size limit.
GLint glInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Sampled as Shadertoy samples them: trilinear mipmaps; volumes repeat, cube maps are seamless.
void setSampling(GLenum target, GLint wrap) {
  // This filter reads mipmap levels, so the texture is incomplete until glGenerateMipmap below has
  // built them. The caller must have bound the texture and uploaded level 0 before calling.
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
  glGenerateMipmap(target);
}

// Reads and checks the file before creating any GL object. The texture's name goes into `entry` at
// once, so when the upload runs out of memory load() can still delete it.
bool loadVolume(const DezuDozore::Asset &asset, ChannelAssets::Entry &entry, std::string &reason) {
  std::string bytes;
  if (!read_file::whole(asset.file, VOLUME_CAP + 20, bytes, reason))
    return false;
  Volume volume;
  const uint32_t maxSide = uint32_t(std::max(glInteger(GL_MAX_3D_TEXTURE_SIZE), 1));
  if (!readVolume(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), maxSide,
                  volume, reason))
    return false;
  static const GLenum byteFormats[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
  static const GLenum floatFormats[] = {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};
  static const GLenum layouts[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
  // The tables are indexed from 0 and rely on readVolume giving 1 to 4 channels: 3 channels of
  // bytes pick GL_RGB8 and GL_RGB.
  const std::size_t c = volume.channels - 1;
  glGenTextures(1, &entry.texture);
  glBindTexture(GL_TEXTURE_3D, entry.texture);
  // Rows of texels are packed without padding. Under GL's default alignment of 4, a one-channel
  // byte volume 5 wide would be read as 8 bytes a row, shearing the image and running past the
  // buffer. The old setting is put back after the upload.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage3D(GL_TEXTURE_3D, 0, GLint(volume.floats ? floatFormats[c] : byteFormats[c]),
               GLsizei(volume.width), GLsizei(volume.height), GLsizei(volume.depth), 0, layouts[c],
               volume.floats ? GL_FLOAT : GL_UNSIGNED_BYTE,
               volume.floats ? static_cast<const void *>(volume.values.data())
                             : static_cast<const void *>(volume.texels.data()));
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  setSampling(GL_TEXTURE_3D, GL_REPEAT);
  glBindTexture(GL_TEXTURE_3D, 0);
  entry.target = GL_TEXTURE_3D;
  entry.size = {float(volume.width), float(volume.height), float(volume.depth)};
  if (glGetError() == GL_OUT_OF_MEMORY) {
    reason = "out of video memory for its texture";
    return false;
  }
  return true;
}

// The six faces of a cube map, +x, -x, +y, -y, +z, -z, each `side` x `side` RGBA8 pixels,
// top row first.
bool cubeFaces(const DezuDozore::Asset &asset, unsigned maxSide,
               std::array<std::vector<unsigned char>, 6> &faces, unsigned &side,
               std::string &reason) {
  // Separate files win over a single image. They must be six, in the face order given above.
  if (!asset.files.empty()) {
    for (std::size_t f = 0; f < 6; ++f) {
      unsigned width = 0, height = 0;
      if (!DezuDozore::Textures::decodeChecked(asset.files[f], maxSide, faces[f], width, height,
                                               reason))
        return false;
      // The first face sets the size the other five must match; `side` holds nothing to compare
      // with until then.
      if (width != height || (f > 0 && width != side)) {
        reason = asset.files[f] + " is " + std::to_string(width) + " x " + std::to_string(height) +
                 ": every face must be square and of one size";
        return false;
      }
      side = width;
    }
    return true;
  }
  // One image as a horizontal cross, 4 faces wide and 3 high: +y above +z, -y below it, and
  // the middle row -x, +z, +x, -z.
  std::vector<unsigned char> cross;
  unsigned width = 0, height = 0;
  // `maxSide` limits one face, and a cross is four faces wide, so it is not passed to the decoder
  // but tested against width / 4 below.
  if (!DezuDozore::Textures::decodeChecked(asset.file, 0, cross, width, height, reason))
    return false;
  // 1024 x 768 passes, since 768 * 4 = 1024 * 3, and gives faces of 256 pixels.
  if (width == 0 || width % 4 != 0 || height * 4 != width * 3 || width / 4 > maxSide) {
    reason = asset.file + " is " + std::to_string(width) + " x " + std::to_string(height) +
             ": a horizontal cross is 4 faces wide and 3 high, each at most " +
             std::to_string(maxSide) + " pixels";
    return false;
  }
  side = width / 4;
  // Column and row of each face's cell in the cross, in the order of the faces: +x is column 2 of
  // row 1, +y is column 1 of row 0.
  const unsigned cells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
  for (std::size_t f = 0; f < 6; ++f) {
    faces[f].resize(std::size_t(side) * side * 4);
    for (unsigned y = 0; y < side; ++y) {
      // Offset in pixels times 4 bytes. With faces of 256 in a cross 1024 wide, the first row of
      // +x starts at pixel 256 * 1024 + 2 * 256 = 262656.
      const unsigned char *from =
          cross.data() + (std::size_t(cells[f][1] * side + y) * width + cells[f][0] * side) * 4;
      std::copy(from, from + std::size_t(side) * 4, faces[f].data() + std::size_t(y) * side * 4);
    }
  }
  return true;
}

// All six faces are decoded before a texture is created, so a bad image leaves nothing to delete.
bool loadCube(const DezuDozore::Asset &asset, ChannelAssets::Entry &entry, std::string &reason) {
  std::array<std::vector<unsigned char>, 6> faces;
  unsigned side = 0;
  const unsigned maxSide = unsigned(std::max(glInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE), 1));
  if (!cubeFaces(asset, maxSide, faces, side, reason))
    return false;
  // The face targets are consecutive from +x in the order of `faces`, so the index picks the
  // target. RGBA8 rows are always a multiple of 4 bytes, so the default unpack alignment needs no
  // change here.
  glGenTextures(1, &entry.texture);
  glBindTexture(GL_TEXTURE_CUBE_MAP, entry.texture);
  // A face's first row is its top as seen from the cube's centre, as cube maps are laid out.
  for (std::size_t f = 0; f < 6; ++f)
    glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, GLsizei(side),
                 GLsizei(side), 0, GL_RGBA, GL_UNSIGNED_BYTE, faces[f].data());
  setSampling(GL_TEXTURE_CUBE_MAP, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  // This is state of the context, not of the texture: it stays on and affects every cube map
  // sampled afterwards.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  entry.target = GL_TEXTURE_CUBE_MAP;
  entry.size = {float(side), float(side), 1.0f};
  return true;
}

} // namespace

// Deleting the textures is the work of release(), which needs the GL context to be current.
ChannelAssets::~ChannelAssets() = default;

// Replaces whatever was loaded before. An asset that fails adds a line to `problems`, which is not
// cleared here, and the rest still load.
void ChannelAssets::load(const std::vector<DezuDozore::Asset> &assets,
                         std::vector<std::string> &problems) {
  release();
  for (const DezuDozore::Asset &asset : assets) {
    if (asset.type != DezuDozore::VOLUME && asset.type != DezuDozore::CUBEMAP)
      continue;
    Entry entry;
    entry.name = asset.name;
    std::string reason;
    const bool volume = asset.type == DezuDozore::VOLUME;
    if (volume ? loadVolume(asset, entry, reason) : loadCube(asset, entry, reason)) {
      // The copy in `entries` now owns the texture, and release() deletes it.
      entries.push_back(entry);
    } else {
      // Nonzero only when loading failed after the texture was created; it never reached
      // `entries`, so nothing else would delete it.
      if (entry.texture != 0)
        glDeleteTextures(1, &entry.texture);
      const std::string what = volume ? "volume " : "cubemap ";
      // A cube map's reasons name their file already.
      problems.push_back(what + asset.name + ": " + (volume ? asset.file + ": " : "") + reason);
    }
  }
}

// With duplicate names the first one loaded wins. The pointer leads into `entries` and is good
// only until the next load() or release().
const ChannelAssets::Entry *ChannelAssets::find(const std::string &name) const {
  for (const Entry &entry : entries)
    if (entry.name == name)
      return &entry;
  return nullptr;
}

void ChannelAssets::release() {
  for (Entry &entry : entries)
    if (entry.texture != 0)
      glDeleteTextures(1, &entry.texture);
  // Emptying the list keeps a second release() from deleting names that GL may have handed out
  // again.
  entries.clear();
}
