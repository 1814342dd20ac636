// Track names checked at every edge: UTF-8 with no control characters (the project file
// stores names as JSON strings, which only round-trip as valid UTF-8), a length its track
// file name can hold, and no path part that leaves or re-enters a folder.
#include "sync/track_name.h"

#include <cstdio>

#include "sync/internal.h"

namespace {

std::string hexByte(unsigned char b)
{
  char buf[8];
  snprintf(buf, sizeof buf, "0x%02x", b);
  return buf;
}

// Length of the UTF-8 sequence at s[i] when it is well formed (shortest form, no surrogate,
// at most U+10FFFF), else 0. `code` receives its code point.
size_t utf8Sequence(const std::string &s, size_t i, unsigned &code)
{
  const unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n;
  unsigned min;
  if (b < 0x80) {
    code = b;
    return 1;
  }
  if ((b & 0xE0) == 0xC0) {
    n = 2, code = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, code = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, code = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size())
    return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (c & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return n;
}

} // namespace

bool sync_check_track_name(const std::string &name, std::string &reason)
{
  for (size_t i = 0; i < name.size();) {
    unsigned code = 0;
    const size_t n = utf8Sequence(name, i, code);
    if (n == 0) {
      reason = "is not valid UTF-8 (byte " + hexByte(static_cast<unsigned char>(name[i])) +
               " at " + std::to_string(i) + ")";
      return false;
    }
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) {
      char buf[16];
      snprintf(buf, sizeof buf, "U+%04X", code);
      reason = std::string("holds a control character (") + buf + ")";
      return false;
    }
    i += n;
  }
  size_t encoded = 0; // as the escape (files.cpp) writes it
  for (char c : name)
    encoded += valid_path_char(c) ? 1 : 3;
  if (encoded > SYNC_MAX_ENCODED_TRACK_NAME) {
    reason = "is too long for its track file name (" + std::to_string(encoded) +
             " characters escaped, at most " + std::to_string(SYNC_MAX_ENCODED_TRACK_NAME) + ")";
    return false;
  }
  if (name.find('/') != std::string::npos) {
    for (size_t start = 0;;) {
      const size_t slash = name.find('/', start);
      const std::string part =
          name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (part.empty() || part == "." || part == "..") {
        reason = "has a path part '" + part + "' (a '/' must separate names other than '.' "
                 "and '..')";
        return false;
      }
      if (slash == std::string::npos)
        break;
      start = slash + 1;
    }
  }
  return true;
}

std::string sync_shown_track_name(const std::string &name)
{
  static const char hex[] = "0123456789abcdef";
  std::string shown = "\"";
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += hex[c >> 4];
      shown += hex[c & 15];
    }
  }
  return shown + "\"";
}
