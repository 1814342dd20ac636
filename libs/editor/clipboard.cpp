// Blocks of keys as text (the clipboard's format, documented in clipboard.h) and the names of
// the interpolation types shared with the project file.
#include "editor/clipboard.h"

#include "editor/float_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

namespace editor {

namespace {

// Turns a block of keys into text and back. Reading splits each line into fields, checks them one
// by one against the limits here and the size in the header, and collects the keys in a block of
// its own that replaces the caller's only once the whole text has passed. Writing produces the
// same fields, and both directions take the interpolation names from one table.
const char *const kHeader = "shader-system-keys";
// Indexed by the key_type value itself, so the order must match KEY_STEP through KEY_RAMP.
const char *const kNames[] = {"step", "linear", "smooth", "ramp"};
constexpr long kMaxBlockColumns = 1 << 16;
// 16777217 rows, which makes 16777216 the highest row a key can have.
constexpr long kMaxBlockRows = (1 << 24) + 1;

// Runs of blanks count as one separator, so no field is ever empty and a blank line gives no
// fields at all.
std::vector<std::string> fields(const std::string &line)
{
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t')
      ++i;
    if (i > start)
      out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool parseLong(const std::string &s, long lo, long hi, long &out)
{
  // strtol sets errno on overflow but doesn't clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  char *end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  // An empty field leaves end at the start, and "12x" leaves it at the x; both are refused, and
  // out keeps its value.
  if (errno != 0 || end == s.c_str() || *end != '\0' || v < lo || v > hi)
    return false;
  out = v;
  return true;
}

bool parseFloat(const std::string &s, float &out)
{
  // ERANGE is not checked: it also flags subnormal values, which are fine; overflow shows
  // as infinity.
  char *end = nullptr;
  float v = strtof(s.c_str(), &end);
  // strtof also reads "inf" and "nan", which isfinite turns away along with overflow.
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v))
    return false;
  out = v;
  return true;
}

} // namespace

const char *interpolationName(key_type type)
{
  // A type outside the table is written as "step" rather than read past its end.
  return type >= KEY_STEP && type <= KEY_RAMP ? kNames[type] : "step";
}

bool interpolationFromName(const std::string &name, key_type &type)
{
  for (int i = KEY_STEP; i <= KEY_RAMP; ++i)
    if (name == kNames[i]) {
      type = static_cast<key_type>(i);
      return true;
    }
  return false;
}

std::string blockToText(const Block &block)
{
  std::string text;
  char line[128];
  snprintf(line, sizeof line, "%s 1 %d %d\n", kHeader, block.columns, block.rows);
  text += line;
  for (const BlockKey &k : block.keys) {
    // The string from shortestFloat lives until the whole call ends, so its c_str() stays valid
    // while snprintf reads it.
    snprintf(line, sizeof line, "%d %d %s %s\n", k.column, k.row, shortestFloat(k.value).c_str(),
             interpolationName(k.type));
    text += line;
  }
  return text;
}

bool blockFromText(const std::string &text, Block &block, std::string &error)
{
  Block parsed;
  bool haveHeader = false;
  std::set<std::pair<int, int>> cells;
  size_t start = 0;
  // Text without a final newline ends with start at size + 1; with one, a last empty line is read
  // and skipped. Blank lines count in lineNo, so errors name the line as an editor shows it.
  for (int lineNo = 1; start <= text.size(); ++lineNo) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Accepts text with Windows line ends, whose '\r' would otherwise stick to the last field.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::vector<std::string> f = fields(line);
    if (f.empty())
      continue;
    std::string where = "line " + std::to_string(lineNo) + ": ";
    if (!haveHeader) {
      long version, columns, rows;
      if (f.size() != 4 || f[0] != kHeader) {
        error = where + "not a block of keys (expected '" + kHeader + " 1 <columns> <rows>')";
        return false;
      }
      if (!parseLong(f[1], 0, 1 << 30, version) || version != 1) {
        error = where + "unknown version '" + f[1] + "'";
        return false;
      }
      if (!parseLong(f[2], 1, kMaxBlockColumns, columns) ||
          !parseLong(f[3], 1, kMaxBlockRows, rows)) {
        error = where + "bad block size '" + f[2] + " " + f[3] + "'";
        return false;
      }
      parsed.columns = static_cast<int>(columns);
      parsed.rows = static_cast<int>(rows);
      haveHeader = true;
      continue;
    }
    if (f.size() != 4) {
      error = where + "expected '<column> <row> <value> <interpolation>'";
      return false;
    }
    long column, row;
    BlockKey k{};
    // The header's size sets the range: with 3 columns, 0 to 2 pass and 3 is refused.
    if (!parseLong(f[0], 0, parsed.columns - 1, column) ||
        !parseLong(f[1], 0, parsed.rows - 1, row)) {
      error = where + "key outside the block";
      return false;
    }
    if (!parseFloat(f[2], k.value)) {
      error = where + "bad value '" + f[2] + "'";
      return false;
    }
    if (!interpolationFromName(f[3], k.type)) {
      error = where + "unknown interpolation '" + f[3] + "'";
      return false;
    }
    k.column = static_cast<int>(column);
    k.row = static_cast<int>(row);
    // insert reports false when the cell is already in the set.
    if (!cells.insert({k.column, k.row}).second) {
      error = where + "a second key in the same cell";
      return false;
    }
    parsed.keys.push_back(k);
  }
  if (!haveHeader) {
    error = "line 1: not a block of keys (empty)";
    return false;
  }
  // Restores the column, then row order that Block promises, whatever the order of the lines. No
  // two keys share a cell by now, so the result is the same for any line order.
  std::sort(parsed.keys.begin(), parsed.keys.end(), [](const BlockKey &a, const BlockKey &b) {
    return a.column != b.column ? a.column < b.column : a.row < b.row;
  });
  block = std::move(parsed);
  return true;
}

} // namespace editor
