// Small helpers shared by the editor's tests: building a document from a compact key
// description and printing a track's keys back in the same form (so a table can state a
// whole track's expected keys in one string), and reading a whole file.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "editor/clipboard.h"
#include "editor/model.h"

namespace editor_test {

// "0=1 4=2.5/linear" -> keys at rows 0 and 4 (interpolation step unless named).
inline void addKeys(editor::Document &doc, const std::string &track, const std::string &keys)
{
  int t = doc.trackIndex(track);
  std::istringstream in(keys);
  std::string item;
  while (in >> item) {
    track_key k{};
    size_t eq = item.find('='), slash = item.find('/');
    k.row = std::stoi(item.substr(0, eq));
    k.value = std::stof(item.substr(eq + 1, slash == std::string::npos ? std::string::npos
                                                                        : slash - eq - 1));
    k.type = KEY_STEP;
    if (slash != std::string::npos)
      editor::interpolationFromName(item.substr(slash + 1), k.type);
    doc.tracks[t].set(k);
  }
}

// The keys of a track in the form addKeys reads ("" for none).
inline std::string keysOf(const sync_track *t)
{
  std::string out;
  for (int i = 0; i < t->key_count; ++i) {
    const track_key &k = t->keys[i];
    char buf[64];
    snprintf(buf, sizeof buf, "%s%d=%g", out.empty() ? "" : " ", k.row, static_cast<double>(k.value));
    out += buf;
    if (k.type != KEY_STEP)
      out += std::string("/") + editor::interpolationName(k.type);
  }
  return out;
}

inline std::string keysOf(const editor::Document &doc, const std::string &track)
{
  int t = doc.findTrack(track);
  return t < 0 ? "<no track>" : keysOf(&doc.tracks[t].keys());
}

// The whole file, or "" when it cannot be read.
inline std::string readFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace editor_test
