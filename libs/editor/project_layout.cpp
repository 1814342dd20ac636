// Reads a project file in exactly the layout projectText writes, one key per line, without
// a JSON value per key: a million keys load in a fraction of what the general reader takes.
// The header and every track name still go through JsonCpp; only the key lines
// ([row, value, "interpolation"]) are read here, with JSON's number grammar. Any deviation
// returns false, and the full reader takes the file.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/clipboard.h"
#include "editor/project_read.h"
#include "editor/track_name.h"

namespace editor {

namespace {

struct Token {
  const char *begin;
  size_t size;
};

class Scan {
public:
  Scan(const char *p, const char *end) : p_(p), end_(end) {}

  bool literal(const char *s)
  {
    size_t n = strlen(s);
    if (static_cast<size_t>(end_ - p_) < n || memcmp(p_, s, n) != 0)
      return false;
    p_ += n;
    return true;
  }
  bool peek(const char *s) const
  {
    size_t n = strlen(s);
    return static_cast<size_t>(end_ - p_) >= n && memcmp(p_, s, n) == 0;
  }
  bool atEnd() const { return p_ == end_; }

  // A JSON number token; `integer` when it has no fraction and no exponent.
  bool number(Token &token, bool &integer)
  {
    const char *s = p_;
    if (s < end_ && *s == '-')
      ++s;
    if (s >= end_ || *s < '0' || *s > '9')
      return false;
    if (*s == '0')
      ++s;
    else
      while (s < end_ && *s >= '0' && *s <= '9')
        ++s;
    integer = true;
    if (s < end_ && *s == '.') {
      integer = false;
      const char *digits = ++s;
      while (s < end_ && *s >= '0' && *s <= '9')
        ++s;
      if (s == digits)
        return false;
    }
    if (s < end_ && (*s == 'e' || *s == 'E')) {
      integer = false;
      ++s;
      if (s < end_ && (*s == '+' || *s == '-'))
        ++s;
      const char *digits = s;
      while (s < end_ && *s >= '0' && *s <= '9')
        ++s;
      if (s == digits)
        return false;
    }
    token = {p_, static_cast<size_t>(s - p_)};
    p_ = s;
    return true;
  }

  // A JSON string token, escapes included, decoded by JsonCpp.
  bool string(std::string &out)
  {
    if (p_ >= end_ || *p_ != '"')
      return false;
    const char *s = p_ + 1;
    while (s < end_ && *s != '"') {
      if (*s == '\\')
        ++s;
      ++s;
    }
    if (s >= end_)
      return false;
    Json::Value v;
    std::string errors;
    if (!parseProjectJson(p_, s + 1, v, errors) || !v.isString())
      return false;
    out = v.asString();
    p_ = s + 1;
    return true;
  }

  // A bare word in quotes (the interpolation's name).
  bool word(std::string &out)
  {
    if (!literal("\""))
      return false;
    const char *s = p_;
    while (s < end_ && *s >= 'a' && *s <= 'z')
      ++s;
    out.assign(p_, s);
    p_ = s;
    return literal("\"");
  }

private:
  const char *p_;
  const char *end_;
};

// The row as JsonCpp's isInt would take it: a whole number within 32 bits.
bool rowOf(Token token, bool integer, int &row)
{
  if (!integer || token.size > 11)
    return false;
  long long v = 0;
  std::from_chars(token.begin, token.begin + token.size, v);
  if (v < INT32_MIN || v > INT32_MAX)
    return false;
  row = static_cast<int>(v);
  return true;
}

// The value as JsonCpp would give it: whole numbers as integers (so "-0" is 0), others as
// doubles; long integers are left to the full reader.
bool valueOf(Token token, bool integer, float &value)
{
  double v = 0;
  if (integer) {
    if (token.size > 15)
      return false;
    long long whole = 0;
    std::from_chars(token.begin, token.begin + token.size, whole);
    v = static_cast<double>(whole);
  } else if (std::from_chars(token.begin, token.begin + token.size, v).ec != std::errc()) {
    return false; // out of double's range: the full reader decides
  }
  return projectValueToFloat(v, value);
}

bool keyLines(Scan &c, std::vector<track_key> &keys)
{
  Token token;
  std::string name;
  bool integer;
  for (;;) {
    track_key k{};
    if (!c.literal("      [") || !c.number(token, integer) || !rowOf(token, integer, k.row) ||
        !c.literal(", ") || !c.number(token, integer) || !valueOf(token, integer, k.value) ||
        !c.literal(", ") || !c.word(name) || !interpolationFromName(name, k.type) ||
        !c.literal("]"))
      return false;
    if (!keys.empty() && k.row <= keys.back().row)
      return false;
    keys.push_back(k);
    if (c.literal(",\n"))
      continue;
    return c.literal("\n    ]}");
  }
}

} // namespace

bool readProjectLayout(const std::string &text, Document &doc)
{
  const char *const kTracks = "\n  \"tracks\": [";
  size_t at = text.find(kTracks);
  if (at == std::string::npos)
    return false;
  // The header, with an empty track list, is checked by the full reader's rules.
  std::string header = text.substr(0, at + 1) + "  \"tracks\": []\n}\n";
  Json::Value root;
  std::string errors;
  Document loaded;
  if (!parseProjectJson(header.data(), header.data() + header.size(), root, errors) ||
      !readProjectDocument(root, loaded))
    return false;

  Scan c(text.data() + at + strlen(kTracks), text.data() + text.size());
  if (!c.literal("]\n}\n")) {
    std::vector<track_key> keys;
    std::string name;
    do {
      keys.clear();
      if (!c.literal("\n    {\"name\": ") || !c.string(name))
        return false;
      const bool muted = c.literal(", \"muted\": true");
      if (!c.literal(", \"keys\": ["))
        return false;
      if (!c.literal("]}")) {
        if (!c.literal("\n") || !keyLines(c, keys))
          return false;
      }
      std::string unused;
      if (!checkTrackName(name, unused) || loaded.findTrack(name) >= 0)
        return false;
      loaded.tracks.emplace_back(name);
      loaded.tracks.back().setMuted(muted);
      if (!loaded.tracks.back().assign(keys))
        return false;
    } while (c.literal(","));
    if (!c.literal("\n  ]\n}\n"))
      return false;
  }
  if (!c.atEnd())
    return false;
  doc = std::move(loaded);
  return true;
}

} // namespace editor
