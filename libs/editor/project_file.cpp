// The project file as JSON: a hand-laid writer (one key per line, deterministic bytes) and a
// reader through JsonCpp that checks every field and names the line of each fault.
#include "editor/project_file.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "editor/clipboard.h"
#include "editor/float_text.h"
#include "editor/project_read.h"
#include "editor/track_name.h"
#include "platform/files.h"

namespace editor {

namespace {

// Turns a document into project text and project text back into a document, and guards both
// directions with the same rules. Loading reads the file's bytes and tries a quick reader for the
// editor's own layout; if that declines, JsonCpp builds a value tree that Reader checks field by
// field. Saving checks the document first, then builds the whole text in memory and hands it over
// for an atomic write. The two sides must change together: a field or limit altered in projectText
// or checkProject needs the same change in Reader, or a saved file may not load again.
const char *const kFormat = "shader-system-sync-project";
constexpr int kVersion = 1;

// The shortest of %.15g and %.17g that reads back as the same double.
std::string exactDouble(double v)
{
  // 40 bytes are enough: the longest %.17g result, such as -1.7976931348623157e+308, has 24
  // characters. 120 is written as "120", while 0.30000000000000004 comes out as "0.3" with 15
  // digits, reads back differently and so gets 17.
  char buf[40];
  snprintf(buf, sizeof buf, "%.15g", v);
  if (strtod(buf, nullptr) != v)
    snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The JSON string of s, whole even where it holds a NUL (which the C-string form would cut).
std::string quoted(const std::string &s)
{
  // Built once and kept for later calls. The empty indentation keeps the result on one line,
  // without added line breaks.
  static const Json::StreamWriterBuilder writer = [] {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return b;
  }();
  return Json::writeString(writer, Json::Value(s));
}

} // namespace

// The limit is the point from which a double no longer rounds to a finite float. 3.4028235e38 lies
// just above FLT_MAX but below the limit, so it becomes FLT_MAX; 3.5e38 is refused. The clamp is
// done by hand because casting a double outside float's range has no defined result.
bool projectValueToFloat(double v, float &out)
{
  const double limit = 3.4028235677973366e+38; // FLT_MAX plus half its last step
  // Written as a negated "less than" so that NaN, which fails every comparison, is refused too.
  if (!(std::fabs(v) < limit))
    return false;
  out = std::fabs(v) > FLT_MAX ? std::copysign(FLT_MAX, static_cast<float>(v > 0 ? 1 : -1))
                               : static_cast<float>(v);
  return true;
}

bool parseProjectJson(const char *begin, const char *end, Json::Value &root, std::string &errors)
{
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowComments"] = false;
  // Without this a repeated field would silently replace the earlier one. failIfExtra likewise
  // refuses text after the closing brace instead of ignoring it.
  builder["rejectDupKeys"] = true;
  builder["failIfExtra"] = true;
  builder["allowSpecialFloats"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::String found;
  bool parsed = false;
  try { // JsonCpp throws when nesting passes its stack limit
    parsed = reader->parse(begin, end, &root, &found);
  } catch (const std::exception &e) {
    found = e.what();
  }
  // Set on success as well, so the return value, not an empty string, tells whether the text
  // parsed.
  errors = found;
  return parsed;
}

namespace {

// Turns JsonCpp values into the document, remembering the first fault with its line.
class Reader {
public:
  Reader(const std::string &text, const std::string &fileName) : text_(text), file_(fileName) {}

  // The fail functions return false so that a check can report and leave in one statement. Each
  // call overwrites error_, so the first fault is the one kept only because callers stop at once.
  bool fail(const Json::Value &at, const std::string &fault)
  {
    return failAt(lineOf(at.getOffsetStart()), fault);
  }
  bool failAt(int line, const std::string &fault)
  {
    error_ = file_ + ":" + std::to_string(line) + ": " + fault;
    return false;
  }
  const std::string &error() const { return error_; }

  // Fills doc as it goes, so after a false return doc may hold part of the file. It expects a
  // fresh document: bookmarks and tracks are added to those already there.
  bool document(const Json::Value &root, Document &doc)
  {
    if (!root.isObject())
      return fail(root, "not a project file (expected a JSON object)");
    // Looking up a name in a const JsonCpp object gives a null value when it is absent, so a
    // missing field and an explicit null are treated alike from here on.
    const Json::Value &format = root["format"];
    // An absent field has no place in the text, so the fault is then reported at the start of the
    // enclosing object.
    if (!format.isString() || format.asString() != kFormat)
      return fail(format.isNull() ? root : format,
                  std::string("not a project file of this editor (format is not \"") + kFormat +
                      "\")");
    const Json::Value &version = root["version"];
    // isInt also guards asInt, which throws on a value of another kind or outside int's range.
    if (!version.isInt() || version.asInt() != kVersion)
      return fail(version.isNull() ? root : version,
                  "unsupported version (this editor reads version " + std::to_string(kVersion) +
                      ")");
    // Tempo and soundtrack may be left out: 120 BPM, 4 rows per beat, no soundtrack.
    const Json::Value &bpm = root["bpm"];
    if (!bpm.isNull() &&
        (!bpm.isNumeric() || !(bpm.asDouble() > 0.0) || bpm.asDouble() > 100000.0))
      return fail(bpm, "bpm must be a number above 0 (and at most 100000)");
    const Json::Value &rpb = root["rpb"];
    if (!rpb.isNull() && (!rpb.isInt() || rpb.asInt() < 1 || rpb.asInt() > 65536))
      return fail(rpb, "rpb must be a whole number from 1 to 65536");
    doc.bpm = bpm.isNull() ? 120.0 : bpm.asDouble();
    doc.rpb = rpb.isNull() ? 4 : rpb.asInt();
    const Json::Value &soundtrack = root["soundtrack"];
    if (!soundtrack.isNull() && !soundtrack.isString())
      return fail(soundtrack, "soundtrack must be a string");
    doc.soundtrack = soundtrack.isString() ? soundtrack.asString() : std::string();
    // Remembers which of the three fields the file held; afterwards a default of 120 BPM looks the
    // same as a written 120.
    doc.given = {!bpm.isNull(), !rpb.isNull(), !soundtrack.isNull()};
    const Json::Value &bookmarks = root["bookmarks"];
    if (!bookmarks.isNull() && !bookmarks.isArray())
      return fail(bookmarks, "bookmarks must be a list of rows");
    // A missing list is null here, and iterating over a null value runs zero times.
    for (const Json::Value &b : bookmarks) {
      if (!b.isInt() || b.asInt() < 0)
        return fail(b, "a bookmark must be a row (a whole number, 0 or more)");
      doc.bookmarks.insert(b.asInt());
    }
    // Left out by files of earlier versions: playing from row 0, as those editors started.
    const Json::Value &transport = root["transport"];
    if (!transport.isNull()) {
      // Stands in for both fields when transport is not an object, so one check covers that case
      // and a missing or wrong field. Both fields are required once transport is present.
      const Json::Value none;
      const Json::Value &playing = transport.isObject() ? transport["playing"] : none;
      const Json::Value &row = transport.isObject() ? transport["row"] : none;
      if (!playing.isBool() || !row.isInt() || row.asInt() < 0)
        return fail(transport, "transport must be {\"playing\": true or false, \"row\": a row (0 or more)}");
      doc.transport = {playing.asBool(), row.asInt()};
    }
    const Json::Value &tracks = member(root, "tracks");
    if (tracks.isNull())
      return false;
    if (!tracks.isArray())
      return fail(tracks, "tracks must be a list");
    doc.tracks.reserve(tracks.size());
    for (const Json::Value &t : tracks)
      if (!track(t, doc))
        return false;
    return true;
  }

private:
  // Returns the null value after recording the fault, so the caller must test for null and stop.
  const Json::Value &member(const Json::Value &object, const char *name)
  {
    const Json::Value &v = object[name];
    if (v.isNull())
      fail(object, std::string("missing \"") + name + "\"");
    return v;
  }

  bool track(const Json::Value &t, Document &doc)
  {
    if (!t.isObject())
      return fail(t, "a track must be an object with \"name\" and \"keys\"");
    const Json::Value &name = t["name"];
    if (!name.isString())
      return fail(name.isNull() ? t : name, "a track needs a name (a string)");
    std::string n = name.asString();
    std::string why;
    if (!checkTrackName(n, why))
      return fail(name, "track name " + quoted(n) + " " + why);
    // Compares with the tracks already read into doc, so the second track of a name is the one
    // reported.
    if (doc.findTrack(n) >= 0)
      return fail(name, "track '" + n + "' appears twice");
    const Json::Value &muted = t["muted"];
    if (!muted.isNull() && !muted.isBool())
      return fail(muted, "track '" + n + "': muted must be true or false");
    const Json::Value &keys = t["keys"];
    if (!keys.isArray())
      return fail(keys.isNull() ? t : keys, "track '" + n + "': keys must be a list");
    // Keys are collected and checked here first; the track joins the document only once every key
    // has passed.
    std::vector<track_key> stored;
    stored.reserve(keys.size());
    for (const Json::Value &k : keys) {
      if (!k.isArray() || k.size() != 3)
        return fail(k, "track '" + n + "': a key must be [row, value, interpolation]");
      const Json::Value &row = k[0], &value = k[1], &type = k[2];
      if (!row.isInt())
        return fail(k, "track '" + n + "': a row must be a whole number");
      float f;
      if (!value.isNumeric() || !projectValueToFloat(value.asDouble(), f))
        return fail(k, "track '" + n + "': a value must be a number within float range");
      // KEY_STEP only fills the field until interpolationFromName sets the type from its text.
      track_key key{row.asInt(), f, KEY_STEP};
      if (!type.isString() || !interpolationFromName(type.asString(), key.type))
        return fail(k, "track '" + n + "': interpolation must be step, linear, smooth or ramp");
      // Rows must strictly ascend: 0, 8, 8 fails at the second 8, and 8, 4 fails at the 4. Keys
      // are never sorted or merged here.
      if (!stored.empty() && key.row <= stored.back().row)
        return fail(k, "track '" + n + "': rows must ascend, one key per row");
      stored.push_back(key);
    }
    doc.tracks.emplace_back(n);
    doc.tracks.back().setMuted(muted.isBool() && muted.asBool());
    if (!doc.tracks.back().assign(stored))
      return fail(t, "track '" + n + "': out of memory");
    return true;
  }

  int lineOf(ptrdiff_t offset) const
  {
    if (offset < 0)
      return 1;
    size_t end = std::min(static_cast<size_t>(offset), text_.size());
    int line = 1;
    for (size_t i = 0; i < end; ++i)
      line += text_[i] == '\n';
    return line;
  }

  // A reference, not a copy: the text must outlive the Reader.
  const std::string &text_;
  std::string file_;
  std::string error_;
};

} // namespace

// Applies the reader's limits to a document in memory, stopping at the first fault. It gives no
// line number, since there is no text yet.
bool checkProject(const Document &doc, std::string &error)
{
  if (!(doc.bpm > 0.0) || doc.bpm > 100000.0 || doc.rpb < 1 || doc.rpb > 65536) {
    error = "the tempo is out of range (bpm above 0 and at most 100000, rpb 1 to 65536)";
    return false;
  }
  // Looking at the first bookmark is enough because they are kept in ascending order.
  if (!doc.bookmarks.empty() && *doc.bookmarks.begin() < 0) {
    error = "a bookmark is on a negative row";
    return false;
  }
  for (size_t i = 0; i < doc.tracks.size(); ++i) {
    const Track &t = doc.tracks[i];
    std::string why;
    if (!checkTrackName(t.name(), why)) {
      error = "track name " + quoted(t.name()) + " " + why;
      return false;
    }
    // When two tracks share a name, the lookup can give the index of only one of them, so the
    // other fails this test.
    if (doc.findTrack(t.name()) != static_cast<int>(i)) {
      error = "track '" + t.name() + "' appears twice";
      return false;
    }
    for (int k = 0; k < t.keyCount(); ++k) {
      const track_key &key = t.key(k);
      // A value JSON cannot hold, a type outside step to ramp, or a row not above the previous one
      // would each make the file unreadable.
      if (!std::isfinite(key.value) || key.type < KEY_STEP || key.type > KEY_RAMP ||
          (k > 0 && key.row <= t.key(k - 1).row)) {
        error = "track '" + t.name() + "': the key at row " + std::to_string(key.row) +
                (std::isfinite(key.value) ? " is out of order or of an unknown interpolation"
                                          : " is not a finite number");
        return false;
      }
    }
  }
  return true;
}

// Equal documents give equal text, with one key per line so that changing a key changes one line.
// Tracks marked true in leaveOut, which is indexed like doc.tracks, are skipped; null writes them
// all.
std::string projectText(const Document &doc, const std::vector<bool> *leaveOut)
{
  std::string out;
  size_t keys = 0;
  for (const Track &t : doc.tracks)
    keys += static_cast<size_t>(t.keyCount());
  // Only an estimate to spare reallocations: 10 keys reserve 576 bytes, and the string still grows
  // if names or keys need more.
  out.reserve(256 + keys * 32);
  out += "{\n";
  out += "  \"format\": " + quoted(kFormat) + ",\n";
  out += "  \"version\": " + std::to_string(kVersion) + ",\n";
  out += "  \"bpm\": " + exactDouble(doc.bpm) + ",\n";
  out += "  \"rpb\": " + std::to_string(doc.rpb) + ",\n";
  out += "  \"soundtrack\": " + quoted(doc.soundtrack) + ",\n";
  out += "  \"bookmarks\": [";
  bool first = true;
  for (int b : doc.bookmarks) {
    out += first ? "" : ", ";
    out += std::to_string(b);
    first = false;
  }
  out += "],\n";
  // A negative row is written as 0, since the reader refuses a transport row below 0.
  out += std::string("  \"transport\": {\"playing\": ") + (doc.transport.playing ? "true" : "false") +
         ", \"row\": " + std::to_string(std::max(0, doc.transport.row)) + "},\n";
  out += "  \"tracks\": [";
  size_t written = 0;
  for (size_t i = 0; i < doc.tracks.size(); ++i) {
    const Track &t = doc.tracks[i];
    // A list shorter than the tracks is allowed; the tracks beyond its end are written.
    if (leaveOut && i < leaveOut->size() && (*leaveOut)[i])
      continue;
    // The comma depends on the tracks written so far, not on i. If track 0 is left out, track 1 is
    // the first entry and gets no comma before it.
    out += written++ ? ",\n    " : "\n    ";
    out += "{\"name\": " + quoted(t.name()) + (t.muted() ? ", \"muted\": true" : "") + ", \"keys\": [";
    char line[96];
    for (int k = 0; k < t.keyCount(); ++k) {
      const track_key &key = t.key(k);
      // JsonCpp reads "-0" as the integer 0; "-0.0" keeps the sign.
      const std::string value = key.value == 0.0f && std::signbit(key.value) ? std::string("-0.0")
                                                                              : shortestFloat(key.value);
      // snprintf returns the length it needed, even when it had to cut, so the append below relies
      // on the text fitting in line. A longer entry format needs a larger buffer.
      const int n = snprintf(line, sizeof line, "%s\n      [%d, %s, \"%s\"]", k ? "," : "", key.row,
                             value.c_str(), interpolationName(key.type));
      out.append(line, static_cast<size_t>(n));
    }
    out += t.keyCount() ? "\n    ]}" : "]}";
  }
  out += written == 0 ? "]\n" : "\n  ]\n";
  out += "}\n";
  return out;
}

// For a tree that is already parsed, when only success matters: the fault text is dropped. The
// empty text is static because Reader keeps a reference to it, and lineOf clamps the offsets to
// its size.
bool readProjectDocument(const Json::Value &root, Document &doc)
{
  static const std::string none;
  Reader r(none, "");
  return r.document(root, doc);
}

bool parseProject(const std::string &text, const std::string &fileName, Document &doc,
                  std::string &error)
{
  // The layout this editor writes is read quickly; anything else (a hand-edited file, a
  // fault) goes through the full reader, which also names the line of a fault.
  if (readProjectLayout(text, doc))
    return true;
  Json::Value root;
  std::string errors;
  if (!parseProjectJson(text.data(), text.data() + text.size(), root, errors)) {
    // JsonCpp reports "* Line 3, Column 7\n  Syntax error: ..."; keep its line and fault.
    int line = 1;
    std::string fault = errors;
    size_t at = errors.find("Line ");
    if (at != std::string::npos)
      line = atoi(errors.c_str() + at + 5);
    // Keeps only the first line after the position, without its indent. With no newline in the
    // message, the whole of it serves as the fault.
    size_t nl = errors.find('\n');
    if (nl != std::string::npos) {
      fault = errors.substr(nl + 1);
      size_t end = fault.find('\n');
      fault = fault.substr(0, end);
      while (!fault.empty() && fault.front() == ' ')
        fault.erase(fault.begin());
    }
    error = fileName + ":" + std::to_string(line) + ": not valid JSON: " + fault;
    return false;
  }
  Reader r(text, fileName);
  // Read into a separate document and moved over only on success, so a fault found by the full
  // reader leaves no half-read tracks in doc.
  Document loaded;
  if (!r.document(root, loaded)) {
    error = r.error();
    return false;
  }
  doc = std::move(loaded);
  return true;
}

// The kind is not looked at, so a directory at the path counts as existing; loadProject is what
// refuses it.
bool projectExists(const std::string &path)
{
  platform::FileStatus st;
  return platform::fileStatus(path, st);
}

bool loadProject(const std::string &path, Document &doc, std::string &error)
{
  // Opening a FIFO would wait for a writer, and a directory reads as an error of no name.
  platform::FileStatus st;
  // A path whose status cannot be had passes on to fopen, whose errno then supplies the reason.
  if (platform::fileStatus(path, st) && st.kind != platform::FileKind::Regular) {
    error = path + (st.kind == platform::FileKind::Directory ? ": a directory, not a project file"
                                        : ": not a regular file (a FIFO or a device), not a project file");
    return false;
  }
  // Binary mode keeps the bytes as they are in the file, with no newline translation.
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + strerror(errno);
    return false;
  }
  std::string text;
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart. errno is
  // saved before fclose, which may change it.
  const bool failed = ferror(f) != 0;
  const int why = errno;
  fclose(f);
  if (failed) {
    error = path + ": cannot be read: " + strerror(why);
    return false;
  }
  return parseProject(text, path, doc, error);
}

bool writeFileAtomically(const std::string &path, const std::string &content, std::string &error)
{
  return platform::writeFileAtomically(path, content, error);
}

// Deletes temporary files left beside the project by saves that did not finish, and returns how
// many were removed. A directory that cannot be listed gives 0.
int removeSaveLeftovers(const std::string &path)
{
  // mkstemp's six characters come from letters and digits; nothing else matches, so a
  // user's "sync-project.json.tmp-old" stays.
  const size_t slash = path.rfind('/');
  // "a/p.json" gives "a", "/p.json" gives "/", and a bare "p.json" gives ".".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
  int removed = 0;
  std::vector<std::string> names;
  if (!platform::listDirectory(dir, names))
    return 0;
  for (const std::string &name : names) {
    // Comparing the length first makes sure exactly six characters follow the prefix:
    // "p.json.tmp-aB3x9Z" passes on to the character test, "p.json.tmp-old" does not.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    bool ours = true;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
      const char c = name[i];
      ours = ours && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    }
    const std::string file = dir + "/" + name;
    platform::FileStatus st;
    // The order matters: removal comes last, so a file is deleted only after its name and kind
    // have both passed. A failed removal is not counted and does not stop the loop.
    if (ours && platform::fileStatus(file, st, false) && st.kind == platform::FileKind::Regular &&
        platform::removeFile(file))
      ++removed;
  }
  return removed;
}

// A document that fails the check returns before any writing starts, so the file on disk stays as
// it was. The check covers all tracks, including those leaveOut keeps from being written.
bool saveProject(const std::string &path, const Document &doc, std::string &error,
                 const std::vector<bool> *leaveOut)
{
  // Never write a file that the reader would refuse at the next start.
  std::string fault;
  if (!checkProject(doc, fault)) {
    error = path + ": " + fault;
    return false;
  }
  return writeFileAtomically(path, projectText(doc, leaveOut), error);
}

} // namespace editor
