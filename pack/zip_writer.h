// Writes the release's zip: one folder holding every entry, programs unpacked with mode 755,
// what is compressed already (images, sound, video) stored and the rest deflated.
#pragma once

#include "contents.h"

#include <string>

namespace pack {

// Writes a new zip at `path` (which must not exist) holding "<folder>/" and each entry as
// "<folder>/<name>", with the folders between. False with the reason in `error`, and no file
// at `path`, when a file cannot be read or the zip cannot be written, or when `cancel`
// returns true while it is written.
bool writeZip(const std::string &path, const std::string &folder, const Contents &entries,
              bool (*cancel)(), std::string &error);

} // namespace pack
