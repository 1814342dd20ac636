// The pack tests' helpers; see pack_support.h.
#include "pack_support.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace pack_test {

namespace fs = std::filesystem;

// The macro is a string literal, so the first operand is made a std::string for the + to join
// them. EXAMPLE is built at run time during static initialization, so another file's static
// objects cannot rely on it being ready.
const std::string EXAMPLE = std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo";
const char *const RELEASE = "shader-system-tunnel-of-tiles";

// Both streams go to a temporary directory of their own, so a listing of `cwd` after the run shows
// only what the pack put there. `args` reaches the shell as it stands.
Ran runPack(const std::string &cwd, const std::string &args) {
  test_support::TempDir logs;
  Ran ran;
  // As for the player's runs (player_process.cpp): a sanitizer build's leak report would blame
  // the OpenGL driver, unloaded by then, which no suppression can name.
  ran.status = player_test::shell("cd '" + cwd +
                                  "' && env -u DISPLAY ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" '" +
                                  SHADER_SYSTEM_PACK_EXECUTABLE + "' " + args + " > '" +
                                  logs.file("out") + "' 2> '" + logs.file("err") + "'");
  ran.out = test_support::readFile(logs.file("out"));
  ran.err = test_support::readFile(logs.file("err"));
  return ran;
}

bool write(const std::string &path, const std::string &bytes) {
  std::error_code error;
  // The error is dropped on purpose: folders that cannot be made show up as the failed write
  // below.
  fs::create_directories(fs::path(path).parent_path(), error);
  return test_support::writeFile(path, bytes);
}

std::map<std::string, Item> readZip(const std::string &path) {
  std::map<std::string, Item> items;
  int code = 0;
  // ZIP_CHECKCONS makes libzip compare the archive's headers with each other, so an inconsistent
  // zip fails to open.
  zip_t *zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip == nullptr) {
    ADD_FAILURE() << path << ": zip_open error " << code;
    return items;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_index(zip, index, 0, &stat);
    Item item;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(zip, index, 0, &system, &attributes);
    // Unix zips keep st_mode in the upper 16 bits, so 0100755 << 16 comes back as 0100755.
    item.mode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
    item.bytes.resize(stat.size);
    zip_file_t *file = zip_fopen_index(zip, index, 0);
    // An empty entry, such as a folder, is opened but not read; a short read counts as a failure.
    if (file == nullptr ||
        (stat.size > 0 &&
         zip_fread(file, &item.bytes[0], stat.size) != static_cast<zip_int64_t>(stat.size)))
      ADD_FAILURE() << stat.name << ": cannot be read back";
    if (file != nullptr)
      zip_fclose(file);
    items[stat.name] = item;
  }
  zip_close(zip);
  return items;
}

std::set<std::string> namesOf(const std::map<std::string, Item> &zip) {
  std::set<std::string> names;
  for (const auto &entry : zip)
    names.insert(entry.first);
  return names;
}

std::string snapshot(const std::string &dir) {
  // Directory iteration has no fixed order; the set sorts the lines so that two snapshots can be
  // compared as text.
  std::set<std::string> entries;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    std::ostringstream line;
    line << fs::relative(entry.path(), dir).string() << " "
         << (entry.is_regular_file() ? entry.file_size() : 0) << " "
         << entry.last_write_time().time_since_epoch().count();
    entries.insert(line.str());
  }
  std::string listing;
  for (const std::string &entry : entries)
    listing += entry + "\n";
  return listing;
}

std::vector<std::string> filesIn(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Json::Value parseJson(const std::string &text) {
  Json::Value root;
  std::istringstream in(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  // EXPECT, because gtest's ASSERT macros can only return from void functions.
  EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors << text;
  return root;
}

} // namespace pack_test
