// The configuration reader: defaults, JSON conversions, the track and asset lists, and
// how refused values are kept at their defaults and reported.
#include "engine/configuration.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using DezuDozore::Configuration;

namespace {

// Couples what read() returned with the configuration it filled in, so a test can check both from
// a single call to readText().
struct Read {
  // Refused values and broken JSON still give true here; the cases below that expect false are a
  // path that does not exist, one that is no regular file and a file over the size cap.
  bool result;
  Configuration configuration;
};

// Puts the text into a configuration.json in a fresh directory and reads it from there, so the
// tests go through the same file path as a real read. The directory is local to this call and its
// name varies, which is why tests that look at messages naming the file compare only a part of
// them.
Read readText(const std::string &text) {
  test_support::TempDir dir;
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
  // in a function returning Read.
  EXPECT_TRUE(dir.write("configuration.json", text));
  Read r{false, Configuration()};
  r.result = r.configuration.read(dir.file("configuration.json"));
  return r;
}

// The numbers and names are written out here on purpose instead of being taken from a fresh
// Configuration, so a changed default fails the tests. It does not look at problems,
// documentErrors, demo.end or shaders.common; callers that care about those check them themselves.
void expectDefaults(const Configuration &c) {
  EXPECT_TRUE(c.demo.release);
  EXPECT_EQ(c.demo.name, "demo");
  EXPECT_EQ(c.demo.group, "demogroup");
  EXPECT_EQ(c.demo.icon, "assets/pics/qv.png");
  EXPECT_EQ(c.width, 800);
  EXPECT_EQ(c.height, 600);
  EXPECT_EQ(c.tune.file, "tune.mp3");
  EXPECT_EQ(c.tune.BPM, 80.0);
  EXPECT_EQ(c.tune.frequency, 44000);
  EXPECT_EQ(c.sync.host, "localhost");
  EXPECT_EQ(c.sync.RPB, 8);
  EXPECT_EQ(c.shaders.vertex, "shaders/vertex.glsl");
  EXPECT_EQ(c.shaders.fragment, "shaders/fragment.glsl");
  EXPECT_EQ(c.shaders.majorVersion, 2);
  EXPECT_EQ(c.shaders.minorVersion, 1);
  EXPECT_TRUE(c.shaders.watch);
  EXPECT_TRUE(c.tracks.empty());
  EXPECT_TRUE(c.assets.empty());
}

} // namespace

TEST(Configuration, MissingFileKeepsEveryDefault) {
  Configuration c;
  EXPECT_FALSE(c.read("/nonexistent/configuration.json"));
  expectDefaults(c);
  // An absent file is told apart from an unreadable one: both make read() return false, but only
  // the latter, such as a directory or a FIFO, leaves a line in problems.
  EXPECT_TRUE(c.problems.empty());
}

TEST(Configuration, EmptyDocumentsGiveTheDefaults) {
  // Zero bytes, a comment before an empty object and a bare null all count as a document that sets
  // nothing, so read() succeeds. An array at the top level is treated differently and gives a
  // document error.
  for (const char *text : {"", "{}", "  // only a comment\n{ }\n", "null"}) {
    SCOPED_TRACE(text);
    Read r = readText(text);
    EXPECT_TRUE(r.result);
    expectDefaults(r.configuration);
    EXPECT_TRUE(r.configuration.problems.empty());
  }
}

TEST(Configuration, EverySettingIsRead) {
  // The values differ from those in expectDefaults(), so a setting that is skipped or stored in
  // the wrong field shows up. The keys "extra" and "unknown" check that unrecognised names, both
  // inside a section and beside the sections, are passed over without a problem line.
  Read r = readText(R"({
    "demo": {"release": false, "name": "n", "group": "g", "icon": "i.png", "extra": 1},
    "screen": {"width": 1024, "height": 768},
    "music": {"file": "song.ogg", "BPM": 120.5, "frequency": 48000},
    "sync": {"host": "editor", "RPB": 4},
    "shaders": {"vertex": "v.glsl", "fragment": "f.glsl", "majorVersion": 3, "minorVersion": 3,
                "watch": false, "common": "c.glsl"},
    "unknown": {"anything": [1, 2]}
  })");
  const Configuration &c = r.configuration;
  EXPECT_TRUE(r.result);
  EXPECT_FALSE(c.demo.release);
  EXPECT_EQ(c.demo.name, "n");
  EXPECT_EQ(c.demo.group, "g");
  EXPECT_EQ(c.demo.icon, "i.png");
  EXPECT_EQ(c.width, 1024);
  EXPECT_EQ(c.height, 768);
  EXPECT_EQ(c.tune.file, "song.ogg");
  // 120.5 has an exact binary representation, so comparing doubles for equality is sound here; a
  // value such as 120.1 would depend on how it is parsed.
  EXPECT_EQ(c.tune.BPM, 120.5);
  EXPECT_EQ(c.tune.frequency, 48000);
  EXPECT_EQ(c.sync.host, "editor");
  EXPECT_EQ(c.sync.RPB, 4);
  EXPECT_EQ(c.shaders.vertex, "v.glsl");
  EXPECT_EQ(c.shaders.fragment, "f.glsl");
  EXPECT_EQ(c.shaders.majorVersion, 3);
  EXPECT_EQ(c.shaders.minorVersion, 3);
  EXPECT_FALSE(c.shaders.watch);
  EXPECT_EQ(c.shaders.common, "c.glsl");
  EXPECT_TRUE(c.problems.empty());
}

// Each document changes one or two settings through JsonCpp's conversions.
TEST(Configuration, ConversionsFollowTheJsonLibrary) {
  struct Case {
    const char *document;
    // std::function gives lambdas of different types one common type, so they can sit in one
    // array. The auto & parameter becomes a const Configuration & when called, so a check cannot
    // alter what it inspects.
    std::function<void(const Configuration &)> check;
  };
  // Fractions are cut toward zero, not rounded: 1024.9 becomes 1024 and -7.9 becomes -7. For a
  // bool, nonzero numbers such as 2.5 are true. A null leaves the default in place, and keys are
  // case sensitive, so neither "Demo" nor "Release" reaches demo.release.
  const Case cases[] = {
      {R"({"demo": {"release": false}})", [](auto &c) { EXPECT_FALSE(c.demo.release); }},
      {R"({"demo": {"release": 0}})", [](auto &c) { EXPECT_FALSE(c.demo.release); }},
      {R"({"demo": {"release": 2.5}})", [](auto &c) { EXPECT_TRUE(c.demo.release); }},
      {R"({"screen": {"width": 1024.9}})", [](auto &c) { EXPECT_EQ(c.width, 1024); }},
      {R"({"shaders": {"minorVersion": -7.9}})",
       [](auto &c) { EXPECT_EQ(c.shaders.minorVersion, -7); }},
      {R"({"screen": {"height": true}})", [](auto &c) { EXPECT_EQ(c.height, 1); }},
      {R"({"music": {"BPM": 120}})", [](auto &c) { EXPECT_EQ(c.tune.BPM, 120.0); }},
      {R"({"music": {"BPM": false}})", [](auto &c) { EXPECT_EQ(c.tune.BPM, 0.0); }},
      {R"({"demo": {"name": 42}})", [](auto &c) { EXPECT_EQ(c.demo.name, "42"); }},
      {R"({"demo": {"name": 2.5}})", [](auto &c) { EXPECT_EQ(c.demo.name, "2.5"); }},
      {R"({"sync": {"host": true}})", [](auto &c) { EXPECT_EQ(c.sync.host, "true"); }},
      {R"({"sync": {"host": null}})", [](auto &c) { EXPECT_EQ(c.sync.host, "localhost"); }},
      {R"({"music": {"frequency": 2147483647}})",
       [](auto &c) { EXPECT_EQ(c.tune.frequency, 2147483647); }},
      {R"({"Demo": {"release": false}, "demo": {"Release": false}})",
       [](auto &c) { EXPECT_TRUE(c.demo.release); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.document);
    Read r = readText(k.document);
    EXPECT_TRUE(r.result);
    k.check(r.configuration);
    // This is more than a formality: 2.5 converts to true, which is also the default of
    // demo.release, so the value alone could not tell a conversion from a refusal. The empty list
    // settles it.
    EXPECT_TRUE(r.configuration.problems.empty());
  }
}

// Values JsonCpp refuses keep the setting's previous value, are reported by key path, and
// do not stop the rest of the file from being read.
TEST(Configuration, RefusedValuesKeepTheDefaultAndAreReported) {
  struct Case {
    const char *document;
    // The complete list in the order it is reported, compared as a whole, so an extra, missing or
    // reordered line fails the case.
    std::vector<std::string> problems;
    std::function<void(const Configuration &)> check;
  };
  // Most documents pair a refused value with a good one, to show that reading goes on after the
  // refusal. The width 4294967296 is 2 to the power 32, whose low 32 bits are all zero, so a plain
  // narrowing would give 0; the reader has to notice the range and keep 800. A section of the
  // wrong type, such as "screen": 5, gives one line for the section and none for the settings
  // within it.
  const Case cases[] = {
      {R"({"screen": {"width": "wide", "height": 700}})",
       {"screen/width: expected an integer in the signed 32-bit range, got a string"},
       [](auto &c) { EXPECT_EQ(c.width, 800); EXPECT_EQ(c.height, 700); }},
      {R"({"screen": {"width": 4294967296}, "sync": {"RPB": 3}})",
       {"screen/width: expected an integer in the signed 32-bit range, got the integer "
        "4294967296"},
       [](auto &c) { EXPECT_EQ(c.width, 800); EXPECT_EQ(c.sync.RPB, 3); }},
      {R"({"screen": {"height": 1e12}})",
       {"screen/height: expected an integer in the signed 32-bit range, got the number "
        "1000000000000.0"},
       [](auto &c) { EXPECT_EQ(c.height, 600); }},
      {R"({"demo": {"release": "no", "name": [1]}, "music": {"BPM": "fast"}})",
       {"demo/release: expected true or false, got a string",
        "demo/name: expected a string, got an array",
        "music/BPM: expected a number, got a string"},
       [](auto &c) {
         EXPECT_TRUE(c.demo.release);
         EXPECT_EQ(c.demo.name, "demo");
         EXPECT_EQ(c.tune.BPM, 80.0);
       }},
      {R"({"screen": 5, "sync": {"host": "h"}})",
       {"screen: expected an object, got the integer 5"},
       [](auto &c) { EXPECT_EQ(c.width, 800); EXPECT_EQ(c.sync.host, "h"); }},
      {R"({"tracks": {"a": 1}, "assets": [{"type": "texture", "file": "x.png"}]})",
       {"tracks: expected an array, got an object"},
       [](auto &c) {
         EXPECT_TRUE(c.tracks.empty());
         // A fatal assertion leaves only this lambda, which is enough to protect the index on the
         // following line; the loop then carries on with the comparison of problems.
         ASSERT_EQ(c.assets.size(), 1u);
         EXPECT_EQ(c.assets[0].file, "x.png");
       }},
      {R"({"assets": [7, {"type": "texture", "name": "t"}]})",
       {"assets[0]: expected an object, got the integer 7"},
       [](auto &c) {
         // The 7 produces no entry at all, so the texture at position 1 of the document ends up at
         // position 0 of the vector. Reported indexes are positions in the document, not in
         // assets.
         ASSERT_EQ(c.assets.size(), 1u);
         EXPECT_EQ(c.assets[0].name, "t");
       }},
      {R"([1, 2])", {},
       [](auto &c) {
         expectDefaults(c);
         // A wrong top-level type concerns the document, not a setting, so it goes to
         // documentErrors while problems stays empty.
         ASSERT_EQ(c.documentErrors.size(), 1u);
         // Only the end of the message is compared because it begins with the path of a temporary
         // directory.
         const std::string tail = "/configuration.json: the document is an array, not an object";
         EXPECT_EQ(c.documentErrors[0].substr(c.documentErrors[0].size() - tail.size()), tail);
         EXPECT_FALSE(c.brokenOff) << "the whole text was read";
       }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.document);
    Read r = readText(k.document);
    // Refusals do not turn the result false: the file was read, and the caller learns about single
    // values through problems.
    EXPECT_TRUE(r.result);
    k.check(r.configuration);
    EXPECT_EQ(r.configuration.problems, k.problems);
  }
}

// Where the text stops being JSON is named as an editor takes a position, file:line:column,
// counted as the author sees the file (line ends of any kind, a byte order mark not counted);
// what came before is kept and nothing else is reported.
TEST(Configuration, ABreakIsNamedByFileLineAndColumnAndKeepsWhatCameBefore) {
  // The texts set "demo" before the break, which the shared checks in the loop rely on; a new case
  // has to do the same with release false and the name "cut".
  const struct {
    const char *what;
    std::string text;
    // Lines and columns start at 1. In the second case the last line has 22 characters and the
    // text breaks off after them, so the position is column 23. In the byte order mark case the
    // stray bracket is the 48th byte of the file, but the three bytes of the mark do not count,
    // giving column 45. The nesting case expects no line and column.
    std::string error; // after "<dir>/configuration.json"
  } cases[] = {
      {"a missing comma", "{\n \"demo\": {\"release\": false, \"name\": \"cut\"},\n \"screen\": {\"width\": 320,\n"
       "   \"height\": 240}\n  \"shaders\": {\"majorVersion\": 3}\n}\n",
       ":5:3: Missing ',' or '}' in object declaration"},
      {"the file ends inside a value", "{\"demo\": {\"release\": false, \"name\": \"cut\"},\n \"screen\": {\"width\": 1",
       ":2:23: Missing ',' or '}' in object declaration"},
      {"Windows line ends", "{\"demo\": {\"release\": false, \"name\": \"cut\"},\r\n\r\n \"x\": ]}",
       ":3:7: Syntax error: value, object or array expected."},
      {"a byte order mark", "\xEF\xBB\xBF{\"demo\": {\"release\": false, \"name\": \"cut\"}, ]",
       ":1:45: Missing '}' or object member name"},
      {"nesting beyond the reader's limit (1500 levels in a key that is not even used)",
       "{\"demo\": {\"release\": false, \"name\": \"cut\"}, \"unused\": " + std::string(1500, '[') +
           std::string(1500, ']') + "}",
       ": the document is nested too deeply: "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    ASSERT_TRUE(dir.write("configuration.json", c.text));
    Configuration configuration;
    // A break still yields true, because the settings before it are in use; brokenOff is what
    // tells a cut-short read from a complete one.
    EXPECT_TRUE(configuration.read(dir.file("configuration.json")));
    EXPECT_FALSE(configuration.demo.release);
    EXPECT_EQ(configuration.demo.name, "cut");
    // The first case holds "majorVersion": 3 after its missing comma, so 2 here shows that the
    // reader does not resume behind the break.
    EXPECT_EQ(configuration.shaders.majorVersion, 2) << "nothing after the break is read";
    EXPECT_TRUE(configuration.brokenOff);
    EXPECT_TRUE(configuration.problems.empty()) << testing::PrintToString(configuration.problems);
    ASSERT_EQ(configuration.documentErrors.size(), 1u);
    const std::string expected = dir.file("configuration.json") + c.error;
    // Compared as a prefix, so the message may go on after the expected part, as it does in the
    // nesting case, whose expected text ends in a colon and a space.
    EXPECT_EQ(configuration.documentErrors[0].substr(0, expected.size()), expected);
    // The break is kept in two places that have to agree: refusal holds the same line as the
    // single entry of documentErrors. With problems empty, consoleLines() consists of that line
    // alone.
    EXPECT_EQ(configuration.refusal, configuration.documentErrors[0]);
    EXPECT_EQ(configuration.consoleLines(), configuration.documentErrors);
  }
}

// "demo"/"end": the soundtrack's end ends the player or starts it again only when asked.
TEST(Configuration, TheDemosEndIsOptIn) {
  using DezuDozore::DemoEnd;
  // Only the exact lower-case words switch the behaviour on. "Quit" is quoted back in its problem
  // line, while a value that is not a string is described by its type, and both leave KeepGoing.
  // Leaving the key out or giving null is a valid way to ask for nothing and is not reported.
  const struct {
    const char *demo; // the inside of "demo"
    DemoEnd end;
    std::vector<std::string> problems;
  } cases[] = {
      {"", DemoEnd::KeepGoing, {}},
      {R"("end": null)", DemoEnd::KeepGoing, {}},
      {R"("end": "")", DemoEnd::KeepGoing, {}},
      {R"("end": "quit")", DemoEnd::Quit, {}},
      {R"("end": "loop")", DemoEnd::Loop, {}},
      {R"("end": "Quit")", DemoEnd::KeepGoing, {"demo/end: expected \"quit\" or \"loop\", got \"Quit\""}},
      {R"("end": true)", DemoEnd::KeepGoing, {"demo/end: expected \"quit\" or \"loop\", got a bool"}},
      {R"("end": 1)", DemoEnd::KeepGoing,
       {"demo/end: expected \"quit\" or \"loop\", got the integer 1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.demo);
    // The fragment is wrapped into a full document, so "end": "loop" becomes {"demo": {"end":
    // "loop"}} and an empty fragment gives an empty "demo" object.
    Read r = readText(std::string("{\"demo\": {") + c.demo + "}}");
    EXPECT_EQ(r.configuration.demo.end, c.end);
    EXPECT_EQ(r.configuration.problems, c.problems);
  }
  // Checks the default without any reading, so the cases above cannot pass merely because read()
  // assigns KeepGoing itself.
  EXPECT_EQ(Configuration().demo.end, DemoEnd::KeepGoing);
}

TEST(Configuration, AByteOrderMarkIsAccepted) {
  // The mark is the three bytes EF BB BF. A hexadecimal escape takes in as many hex digits as
  // follow it, and the brace ends the last one; text starting with a digit or a letter from a to f
  // would need a separate literal.
  Read r = readText("\xEF\xBB\xBF{\"demo\": {\"release\": false, \"name\": \"marked\"}}");
  EXPECT_TRUE(r.result);
  EXPECT_FALSE(r.configuration.demo.release);
  EXPECT_EQ(r.configuration.demo.name, "marked");
  EXPECT_TRUE(r.configuration.problems.empty());
}

TEST(Configuration, WindowSidesOutsideOneTo32767KeepTheirDefaults) {
  const struct {
    // Pasted into the document without quotes, so it is read as a JSON number.
    const char *value;
    int width;
    // Null means the width is accepted and only the height is reported.
    const char *problem;
  } cases[] = {
      {"-640", 800, "screen/width: expected an integer from 1 to 32767, got the integer -640"},
      {"0", 800, "screen/width: expected an integer from 1 to 32767, got the integer 0"},
      {"40000", 800, "screen/width: expected an integer from 1 to 32767, got the integer 40000"},
      {"1", 1, nullptr},
      {"32767", 32767, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    // The height of -1 is refused in each case, which shows that the two sides are judged
    // separately: a width of 1 is taken although the height beside it falls back to 600.
    Read r = readText(std::string("{\"screen\": {\"width\": ") + c.value +
                      ", \"height\": -1}}");
    EXPECT_EQ(r.configuration.width, c.width);
    EXPECT_EQ(r.configuration.height, 600);
    std::vector<std::string> expected;
    if (c.problem)
      expected.push_back(c.problem);
    // Added after the width's line because the problems are compared in order, and the width is
    // reported first.
    expected.push_back("screen/height: expected an integer from 1 to 32767, got the integer -1");
    EXPECT_EQ(r.configuration.problems, expected);
  }
}

// A configuration of a few megabytes (here a long string under a key the player does not
// know, as tools that generate configurations may leave) is read like any other.
TEST(Configuration, AFewMegabytesAreRead) {
  // mkdtemp() writes the final name over the six X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char dir[] = "/tmp/configuration-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/big.json";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before read() opens it. The filler is 3 << 20, or 3145728, characters long,
  // and "screen" comes after it, so a reader that stopped early would miss the width.
  std::ofstream(path) << "{\"notes\": \"" << std::string(3 << 20, 'x')
                      << "\", \"screen\": {\"width\": 1024}}";
  Configuration configuration;
  EXPECT_TRUE(configuration.read(path));
  EXPECT_EQ(configuration.width, 1024);
  EXPECT_TRUE(configuration.problems.empty());
  std::remove(path.c_str());
  // rmdir() removes only an empty directory, so the file has to go first.
  rmdir(dir);
}

// Only a regular file is read: anything else would block, never end or throw.
TEST(Configuration, WhatIsNoRegularFileOrTooLargeIsReportedAndChangesNothing) {
  char dir[] = "/tmp/configuration-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/fifo.json";
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
  // that opened the path before checking its kind would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Past the cap by a byte; sparse, as only its size is looked at.
  const std::string large = std::string(dir) + "/large.json";
  std::ofstream(large) << "{}";
  // The cap is 64 << 20 = 67108864 bytes and the file gets 67108865, the smallest size that must
  // be refused. Its content is "{}" followed by zero bytes.
  std::filesystem::resize_file(large, (64u << 20) + 1);
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {
      {dir, std::string("cannot read ") + dir + ": is a directory"},
      {fifo, "cannot read " + fifo + ": is a FIFO, not a regular file"},
      {"/dev/zero", "cannot read /dev/zero: is a device, not a regular file"},
      {large, "cannot read " + large + ": is larger than 64 MiB"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    Configuration configuration;
    // Unlike a broken document, these paths give false, since nothing of them is used, but the
    // reason is still left in problems.
    EXPECT_FALSE(configuration.read(c.path));
    expectDefaults(configuration);
    EXPECT_EQ(configuration.problems, std::vector<std::string>{c.problem});
  }
  std::remove(fifo.c_str());
  std::remove(large.c_str());
  rmdir(dir);
}

TEST(Configuration, TracksKeepOrderKindsAndDuplicates) {
  Read r = readText(R"({"tracks": [
    {"type": "float3", "name": {"variable": "cam", "track": "camera"}},
    {"type": "float1", "name": {"variable": "fade", "track": "fade"}},
    {"type": "float2", "name": {"variable": "pos", "track": "p"}},
    {"type": "float1", "name": {"variable": "fade", "track": "fade"}},
    {"type": "float1"},
    {"type": "Float1", "name": {"variable": "v", "track": "t"}},
    {"type": "float4", "name": {"variable": "v", "track": "t"}},
    {"name": {"variable": "w", "track": "u"}},
    null
  ]})");
  const auto &tracks = r.configuration.tracks;
  // Fatal, because the loop below indexes kinds, which has nine elements, by the size of tracks.
  ASSERT_EQ(tracks.size(), 9u);
  // The kind is one less than the number of components, so float3 is 2 and float1 is 0, and -1
  // marks an unknown type. Unknown and null entries keep their place in the vector, so here an
  // index in tracks is also the index in the document.
  const int kinds[] = {2, 0, 1, 0, 0, -1, -1, -1, -1};
  for (size_t i = 0; i < tracks.size(); ++i)
    EXPECT_EQ(tracks[i].type, kinds[i]) << "tracks[" << i << "]";
  EXPECT_EQ(tracks[0].variable, "cam");
  EXPECT_EQ(tracks[0].track, "camera");
  EXPECT_EQ(tracks[2].track, "p");
  // The repeated "fade" entry is kept as its own element and is not merged or reported.
  EXPECT_EQ(tracks[3].variable, tracks[1].variable);
  // An entry with a valid type but no "name" is accepted with empty strings and gives no problem
  // line.
  EXPECT_EQ(tracks[4].variable, "");
  EXPECT_EQ(tracks[4].track, "");
  // The names are read even when the type is missing and the entry is reported.
  EXPECT_EQ(tracks[7].track, "u");
  const std::vector<std::string> problems = {
      "tracks[5]: unknown type \"Float1\"", "tracks[6]: unknown type \"float4\"",
      "tracks[7]: unknown type \"\"", "tracks[8]: unknown type \"\""};
  EXPECT_EQ(r.configuration.problems, problems);
}

// Each configured track name meets the rule the editor holds players' requests to; a refused
// entry is named with the file and its index and binds nothing, whatever its kind.
TEST(Configuration, TrackNamesTheRuleRefusesLeaveTheirEntryOut) {
  const std::string longest(246, 'q'); // "<name>.x" is 248 characters: the most a file takes
  const struct {
    const char *type;
    // This is JSON source, not the final name: the C++ literal "tab\\t" puts a backslash and a t
    // into the document, which the JSON parser turns into a tab, U+0009.
    std::string name;
    const char *refusal; // null: taken
  } cases[] = {
      {"float1", "Fade Out", nullptr},
      {"float2", "scene/2", nullptr},
      {"float2", longest, nullptr},
      {"float3", longest, nullptr},
      {"float1", longest + "qqq", "is too long for its track file name (249 characters escaped, at most 248)"},
      {"float2", longest + "q", "is too long for its track file name (249 characters escaped, at most 248)"},
      {"float1", "tab\\t", "holds a control character (U+0009)"},
      {"float1", "\\u007f", "holds a control character (U+007F)"},
      {"float1", "../up", "has a path part '..' (a '/' must separate names other than '.' and '..')"},
      {"float3", "/root", "has a path part '' (a '/' must separate names other than '.' and '..')"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Read r = readText(std::string(R"({"tracks": [{"type": ")") + c.type + R"(", "name": {"variable": "v", "track": ")" +
                      c.name + R"("}}]})");
    ASSERT_EQ(r.configuration.tracks.size(), 1u);
    const auto &problems = r.configuration.problems;
    if (c.refusal == nullptr) {
      EXPECT_TRUE(problems.empty()) << problems.front();
      EXPECT_NE(r.configuration.tracks[0].type, DezuDozore::UNKNOWN_KIND);
      continue;
    }
    EXPECT_EQ(r.configuration.tracks[0].type, DezuDozore::UNKNOWN_KIND);
    ASSERT_EQ(problems.size(), 1u);
    const std::string &line = problems[0];
    EXPECT_NE(line.find("configuration.json: tracks[0]: track name \""), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("\" ") + c.refusal + "; the track is left out"), std::string::npos) << line;
  }
}

TEST(Configuration, AssetsAreFlatEntriesWithExactTypes) {
  Read r = readText(R"({"assets": [
    {"type": "texture", "name": "logo", "file": "logo.png"},
    {"type": "Texture", "name": "x", "file": "x.png"},
    {"type": "texture", "name": "logo", "file": "logo.png"}
  ]})");
  const auto &assets = r.configuration.assets;
  ASSERT_EQ(assets.size(), 3u);
  EXPECT_EQ(assets[0].type, 0);
  EXPECT_EQ(assets[0].name, "logo");
  EXPECT_EQ(assets[0].file, "logo.png");
  EXPECT_EQ(assets[1].type, -1);
  EXPECT_EQ(assets[2].type, 0);
  EXPECT_EQ(r.configuration.problems,
            std::vector<std::string>{"assets[1]: unknown type \"Texture\""});
}

TEST(Configuration, VolumesAndCubeMapsNameTheirFiles) {
  Read r = readText(R"({"assets": [
    {"type": "volume", "name": "noise", "file": "noise.bin"},
    {"type": "cubemap", "name": "sky", "files": ["px.png", "nx.png", "py.png", "ny.png", "pz.png", "nz.png"]},
    {"type": "cubemap", "name": "cross", "file": "cross.png"},
    {"type": "cubemap", "name": "five", "files": ["a", "b", "c", "d", "e"]},
    {"type": "cubemap", "name": "none"},
    {"type": "cubemap", "name": "odd", "files": ["a", "b", "c", "d", "e", 6]}
  ]})");
  const auto &assets = r.configuration.assets;
  ASSERT_EQ(assets.size(), 6u);
  EXPECT_EQ(assets[0].type, DezuDozore::VOLUME);
  EXPECT_EQ(assets[0].file, "noise.bin");
  EXPECT_EQ(assets[1].type, DezuDozore::CUBEMAP);
  EXPECT_EQ(assets[1].files,
            (std::vector<std::string>{"px.png", "nx.png", "py.png", "ny.png", "pz.png", "nz.png"}));
  EXPECT_EQ(assets[2].file, "cross.png");
  EXPECT_TRUE(assets[2].files.empty());
  EXPECT_EQ(r.configuration.problems,
            (std::vector<std::string>{
                "assets[3]/files: expected a list of six image files (+x, -x, +y, -y, +z, -z)",
                "assets[3]: a cube map needs \"files\" (six faces) or \"file\" (a horizontal cross)",
                "assets[4]: a cube map needs \"files\" (six faces) or \"file\" (a horizontal cross)"}));
  // A number where a file is expected becomes its text, as everywhere in the configuration.
  ASSERT_EQ(assets[5].files.size(), 6u);
  EXPECT_EQ(assets[5].files[5], "6");
}

TEST(Configuration, ListsThatAreNotArraysYieldNoEntries) {
  for (const char *text : {R"({"tracks": 5, "assets": "x"})", R"({"tracks": {}, "assets": {}})"}) {
    SCOPED_TRACE(text);
    Read r = readText(text);
    EXPECT_TRUE(r.configuration.tracks.empty());
    EXPECT_TRUE(r.configuration.assets.empty());
    EXPECT_TRUE(r.configuration.problems.empty());
  }
}
