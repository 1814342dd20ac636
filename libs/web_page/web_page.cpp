// A demo's web page as files; see web_page.h. The archive's headers are written field by field
// (octal numbers, the checksum over the header with its own field as spaces), never as a
// struct.
#include "web_page/web_page.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace web_page {

const std::vector<PageFile> &pageFiles() {
  static const std::vector<PageFile> files = {
      {"index.html", ""},
      {"page.js", "web/page/page.js"},
      {"shader-system.js", "build-web/build/shader-system.js"},
      {"shader-system.wasm", "build-web/build/shader-system.wasm"},
      {DATA, ""},
  };
  return files;
}

namespace {

constexpr std::size_t BLOCK = 512;

// `value` in octal, `width` - 1 digits and a NUL, at `at` in `header`.
void octal(std::string &header, std::size_t at, std::size_t width, uint64_t value) {
  for (std::size_t i = width - 1; i-- > 0;) {
    header[at + i] = char('0' + (value & 7));
    value >>= 3;
  }
  header[at + width - 1] = '\0';
}

bool safeName(const std::string &name) {
  if (name.empty() || name.front() == '/' || name.back() == '/')
    return false;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    const std::size_t end = std::min(name.find('/', begin), name.size());
    const std::string part = name.substr(begin, end - begin);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
      return false;
    begin = end + 1;
  }
  return true;
}

// The name as ustar holds it: up to 100 bytes, or a prefix of up to 155 before a "/".
bool splitName(const std::string &name, std::string &prefix, std::string &rest) {
  if (name.size() <= 100) {
    prefix.clear();
    rest = name;
    return true;
  }
  for (std::size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    if (slash <= 155 && name.size() - slash - 1 <= 100 && name.size() - slash - 1 > 0) {
      prefix = name.substr(0, slash);
      rest = name.substr(slash + 1);
      return true;
    }
  }
  return false;
}

std::string header(const std::string &prefix, const std::string &name, uint64_t size) {
  std::string h(BLOCK, '\0');
  h.replace(0, name.size(), name);
  octal(h, 100, 8, 0644);   // mode
  octal(h, 108, 8, 0);      // uid
  octal(h, 116, 8, 0);      // gid
  octal(h, 124, 12, size);  // size
  octal(h, 136, 12, 0);     // modification time: fixed, so a page is the same every time
  h[156] = '0';             // a regular file
  h.replace(257, 6, std::string("ustar\0", 6));
  h.replace(263, 2, "00");
  h.replace(345, prefix.size(), prefix);
  // The checksum: the bytes' sum with its own field taken as spaces.
  h.replace(148, 8, std::string(8, ' '));
  uint32_t sum = 0;
  for (unsigned char c : h)
    sum += c;
  octal(h, 148, 7, sum);
  h[155] = ' ';
  return h;
}

std::string escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
  return out;
}


} // namespace

bool archive(const std::vector<ArchiveFile> &files, std::string &out, std::string &error) {
  std::string result;
  for (const ArchiveFile &file : files) {
    std::string prefix, rest;
    if (!safeName(file.name)) {
      error = file.name + ": not a plain relative name (no empty, \".\" or \"..\" part)";
      return false;
    }
    if (!splitName(file.name, prefix, rest)) {
      error = file.name + ": too long a name for the page's archive";
      return false;
    }
    if (uint64_t(file.bytes.size()) >= (uint64_t(1) << 33)) {
      error = file.name + ": 8 GiB or more, larger than the page's archive holds";
      return false;
    }
    result += header(prefix, rest, file.bytes.size());
    result += file.bytes;
    result.append((BLOCK - file.bytes.size() % BLOCK) % BLOCK, '\0');
  }
  result.append(2 * BLOCK, '\0'); // two empty blocks end the archive
  out = std::move(result);
  return true;
}

std::string indexHtml(const std::string &templateText, const std::string &title,
                      const std::string &directory, const std::string &configuration) {
  const std::pair<const char *, std::string> fields[] = {
      {"@TITLE@", escaped(title)},
      {"@DATA@", escaped(DATA)},
      {"@DIRECTORY@", escaped(directory)},
      {"@CONFIGURATION@", escaped(configuration)}};
  // One pass over the template, so a value that holds a placeholder's text stays as it is.
  std::string page;
  for (std::size_t at = 0; at < templateText.size();) {
    bool replaced = false;
    for (const auto &[field, value] : fields)
      if (templateText.compare(at, std::char_traits<char>::length(field), field) == 0) {
        page += value;
        at += std::char_traits<char>::length(field);
        replaced = true;
        break;
      }
    if (!replaced)
      page += templateText[at++];
  }
  return page;
}

} // namespace web_page
