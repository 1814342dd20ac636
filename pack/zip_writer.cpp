// The release's zip through libzip; see zip_writer.h. libzip reads the files and compresses
// when the archive is closed, into a temporary file beside `path` that it renames when whole.
#include "zip_writer.h"

#include <zip.h>

#include <cctype>
#include <cstdio>
#include <set>

namespace pack {

namespace {

// Formats that are compressed already: deflating them again costs time and saves nothing.
const char *const STORED[] = {".png", ".jpg", ".jpeg", ".ogg", ".mp3", ".flac", ".opus", ".mp4",
                              ".mkv", ".webm", ".zip"};

bool stored(const std::string &name) {
  std::string lower = name;
  for (char &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *extension : STORED) {
    const std::string ending(extension);
    if (lower.size() > ending.size() &&
        lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
      return true;
  }
  return false;
}

// Unix mode bits in the upper half of the external attributes, as unzip reads them.
zip_uint32_t unixMode(bool directory, bool executable) {
  const zip_uint32_t type = directory ? 0040000 : 0100000;
  const zip_uint32_t permissions = directory || executable ? 0755 : 0644;
  return (type | permissions) << 16;
}

int cancelled(zip_t *, void *ud) {
  bool (*cancel)() = *static_cast<bool (**)()>(ud);
  return cancel != nullptr && cancel() ? 1 : 0;
}

class Archive {
public:
  ~Archive() {
    if (zip != nullptr)
      zip_discard(zip);
  }
  zip_t *zip = nullptr;
};

bool addDirectory(zip_t *zip, const std::string &name, std::string &error) {
  const zip_int64_t index = zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
  if (index < 0 || zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0,
                                                    ZIP_OPSYS_UNIX, unixMode(true, false)) < 0) {
    error = name + ": " + zip_strerror(zip);
    return false;
  }
  return true;
}

} // namespace

bool writeZip(const std::string &path, const std::string &folder, const Contents &entries,
              bool (*cancel)(), std::string &error) {
  Archive archive;
  int code = 0;
  archive.zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (archive.zip == nullptr) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, code);
    error = path + ": " + zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return false;
  }
  zip_t *zip = archive.zip;
  if (!addDirectory(zip, folder + "/", error))
    return false;
  std::set<std::string> directories;
  for (const Entry &entry : entries) {
    const std::string name = folder + "/" + entry.name;
    for (std::size_t slash = name.find('/', folder.size() + 1); slash != std::string::npos;
         slash = name.find('/', slash + 1))
      if (directories.insert(name.substr(0, slash + 1)).second &&
          !addDirectory(zip, name.substr(0, slash + 1), error))
        return false;
    zip_source_t *source =
        entry.source.empty()
            ? zip_source_buffer(zip, entry.bytes.data(), entry.bytes.size(), 0)
            : zip_source_file(zip, entry.source.c_str(), 0, -1);
    if (source == nullptr) {
      error = (entry.source.empty() ? name : entry.source) + ": " + zip_strerror(zip);
      return false;
    }
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      error = name + ": " + zip_strerror(zip);
      return false;
    }
    const zip_uint64_t at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(zip, at, stored(entry.name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 0) < 0 ||
        zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX,
                                         unixMode(false, entry.executable)) < 0) {
      error = name + ": " + zip_strerror(zip);
      return false;
    }
  }
  zip_register_cancel_callback_with_state(zip, cancelled, nullptr, &cancel);
  if (zip_close(zip) < 0) {
    error = path + ": " + zip_strerror(zip);
    // zip_close leaves the archive open when it fails; the destructor discards it. libzip
    // removes its temporary; a file at `path` is not there yet.
    std::remove(path.c_str());
    return false;
  }
  archive.zip = nullptr;
  return true;
}

} // namespace pack
