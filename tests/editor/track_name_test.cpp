// The rule every track name meets before it enters the editor, as a table of names taken
// and refused, and the two places a name arrives from the author's disk: the project file
// and --import.
#include "editor/track_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "editor/project_file.h"
#include "editor/track_files.h"
#include "editor_support.h"
#include "sync/bytes.h"
#include "temp_dir.h"

namespace {

TEST(TrackName, TakesDataAndRefusesWhatIsNotSafelyAFileName)
{
  struct Case {
    std::string name;
    const char *refusal; // null: taken
  } cases[] = {
      {"cam.x", nullptr},
      {"Fade Out", nullptr},
      {"", nullptr},                               // "sync_.track": one file, inside
      {"..", nullptr},                             // "sync_...track": a plain file name
      {"scene/2", nullptr},                        // a folder below the directory
      {"a/b/c", nullptr},
      {"ünïcödé \xf0\x9f\x8e\xb5", nullptr},       // four-byte UTF-8
      {std::string(248, 'x'), nullptr},            // the longest that fits its file name
      {std::string(82, '\xc3') , "is not valid UTF-8 (byte 0xc3 at 0)"},
      {std::string("a\0b", 3), "holds a control character (U+0000)"},
      {"line\nbreak", "holds a control character (U+000A)"},
      {"tab\t", "holds a control character (U+0009)"},
      {"del\x7f", "holds a control character (U+007F)"},
      {"c1 \xc2\x85", "holds a control character (U+0085)"},
      {"\xc0\xaf", "is not valid UTF-8 (byte 0xc0 at 0)"},          // overlong '/'
      {"\xed\xa0\x80", "is not valid UTF-8 (byte 0xed at 0)"},      // a surrogate
      {"\xf4\x90\x80\x80", "is not valid UTF-8 (byte 0xf4 at 0)"},  // past U+10FFFF
      {"cut \xe2\x82", "is not valid UTF-8 (byte 0xe2 at 4)"},
      {std::string(249, 'x'), "is too long for its track file name (249 characters escaped, "
                              "at most 248)"},
      {std::string(83, ' '), "is too long for its track file name (249 characters escaped, "
                             "at most 248)"},
      {"x/../../ESCAPED", "has a path part '..' (a '/' must separate names other than '.' and "
                          "'..')"},
      {"../x", "has a path part '..' (a '/' must separate names other than '.' and '..')"},
      {"a/./b", "has a path part '.' (a '/' must separate names other than '.' and '..')"},
      {"/abs", "has a path part '' (a '/' must separate names other than '.' and '..')"},
      {"a//b", "has a path part '' (a '/' must separate names other than '.' and '..')"},
      {"dir/", "has a path part '' (a '/' must separate names other than '.' and '..')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_EQ(editor::checkTrackName(c.name, reason), c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_EQ(reason, c.refusal);
    }
  }
}

TEST(TrackName, TheProjectFileRefusesANameTheEditorWouldNotTake)
{
  const std::string head = "{\n  \"format\": \"shader-system-sync-project\",\n  \"version\": 1,\n"
                           "  \"tracks\": [\n    {\"name\": ";
  editor::Document doc;
  std::string error;
  // In the written layout (the quick reader) and hand-edited (the full reader) alike.
  for (const std::string &tail : {std::string(", \"keys\": []}\n  ]\n}\n"),
                                  std::string(", \"keys\": [ ]}]}\n")}) {
    EXPECT_FALSE(editor::parseProject(head + "\"flash\\u0000x\"" + tail, "p.json", doc, error));
    EXPECT_EQ(error, "p.json:5: track name \"flash\\u0000x\" holds a control character (U+0000)");
    EXPECT_FALSE(editor::parseProject(head + "\"x/../../ESCAPED\"" + tail, "p.json", doc, error));
    EXPECT_EQ(error.rfind("p.json:5: track name \"x/../../ESCAPED\" has a path part '..'", 0), 0u)
        << error;
  }
  EXPECT_TRUE(doc.tracks.empty());
}

// A track file whose name decodes to a control character, or that holds a value that is not
// a finite number, fails the import by name; nothing is half imported.
TEST(TrackName, ImportRefusesBadNamesAndValuesThatAreNotFinite)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  auto trackFile = [](float value) {
    unsigned char bytes[13];
    put32le(bytes, 1);
    put32le(bytes + 4, 16);
    put32le(bytes + 8, float_bits(value));
    bytes[12] = 0;
    return std::string(reinterpret_cast<char *>(bytes), sizeof bytes);
  };
  struct Case {
    const char *file;
    float value;
    const char *fault;
  } cases[] = {
      {"sync_flash.track", NAN, "the track file of 'flash' holds a value that is not a finite "
                                "number (row 16)"},
      {"sync_flash.track", INFINITY, "the track file of 'flash' holds a value that is not a "
                                     "finite number (row 16)"},
      {"sync_a-0Ab.track", 1, "sync_a-0Ab.track: the track name holds a control character "
                              "(U+000A)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TempDir d;
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(d.write("sync_ok.track", trackFile(2)));
    ASSERT_TRUE(d.write(c.file, trackFile(c.value)));
    editor::Document doc;
    std::string error;
    EXPECT_FALSE(editor::importTrackFiles(d.path(), doc, error));
    EXPECT_EQ(error, d.path() + ": " + c.fault);
    EXPECT_TRUE(doc.tracks.empty());
  }
}

// Whatever the model holds is saved only when the reader takes it back: a value that is not
// a finite number or a name the editor refuses (put into a document directly, past every
// edge) is refused with the reason, and the old project stays.
TEST(TrackName, TheWriterNeverWritesAFileTheReaderRefuses)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("p.json");
  ASSERT_TRUE(dir.write("p.json", "the old project"));
  struct Case {
    const char *what;
    void (*spoil)(editor::Document &);
    const char *fault;
  } cases[] = {
      {"NaN", [](editor::Document &d) { d.tracks[0].set(track_key{3, NAN, KEY_STEP}); },
       "track 'a': the key at row 3 is not a finite number"},
      {"infinity", [](editor::Document &d) { d.tracks[0].set(track_key{3, -INFINITY, KEY_STEP}); },
       "track 'a': the key at row 3 is not a finite number"},
      {"NUL name", [](editor::Document &d) { d.trackIndex(std::string("a\0x", 3)); },
       "track name \"a\\u0000x\" holds a control character (U+0000)"},
      {"tempo", [](editor::Document &d) { d.bpm = NAN; },
       "the tempo is out of range (bpm above 0 and at most 100000, rpb 1 to 65536)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    editor::Document doc;
    editor_test::addKeys(doc, "a", "0=1");
    c.spoil(doc);
    std::string error;
    EXPECT_FALSE(editor::saveProject(path, doc, error));
    EXPECT_EQ(error, path + ": " + c.fault);
    EXPECT_EQ(editor_test::readFile(path), "the old project");
  }
}

// Every corner the model can reach saves and loads back to the same bytes: names at the
// limits of the rule, values at the limits of float, rows at the limits of int, the tempo's
// bounds, no tracks at all.
TEST(TrackName, EveryReachableCornerSavesAndLoadsBack)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  auto corners = [](editor::Document &d) {
    const float values[] = {0.0f,     -0.0f,         FLT_MAX,  -FLT_MAX, FLT_MIN,
                            -FLT_MIN, FLT_TRUE_MIN,  -FLT_TRUE_MIN, 1e-40f, 16777217.0f,
                            0.1f,     -123456.789f};
    int t = d.trackIndex("values");
    for (int i = 0; i < 12; ++i)
      d.tracks[t].set(track_key{i, values[i], static_cast<key_type>(i % 4)});
  };
  struct Case {
    const char *what;
    void (*fill)(editor::Document &);
  } cases[] = {
      {"nothing", [](editor::Document &) {}},
      {"float corners", corners},
      {"names",
       [](editor::Document &d) {
         for (const std::string &n :
              {std::string(""), std::string(".."), std::string("\"quoted\" \\ back"),
               std::string("ünï \xf0\x9f\x8e\xb5/part"), std::string(248, 'x'),
               std::string(82, '-'), std::string("\xef\xbf\xbf")})
           d.trackIndex(n);
       }},
      {"rows", [](editor::Document &d) { editor_test::addKeys(d, "r", "-2147483648=1 2147483647=2/ramp"); }},
      {"tempo",
       [](editor::Document &d) {
         d.bpm = 100000;
         d.rpb = 65536;
         d.bookmarks = {0, 2147483647};
       }},
      {"slow tempo",
       [](editor::Document &d) {
         d.bpm = 4.9406564584124654e-324;
         d.rpb = 1;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    editor::Document doc;
    c.fill(doc);
    std::string error;
    const std::string path = dir.file(std::string(c.what) + ".json");
    ASSERT_TRUE(editor::saveProject(path, doc, error)) << error;
    editor::Document back;
    ASSERT_TRUE(editor::loadProject(path, back, error)) << error;
    EXPECT_EQ(editor::projectText(back), editor::projectText(doc));
  }
}

} // namespace
