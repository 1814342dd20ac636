// The editor's own track files: byte for byte what a player's save command writes for the
// same tracks, and read back by --import with the names decoded from the file names.
#include "editor/track_files.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "editor_support.h"
#include "sync/device.h"
#include "sync/internal.h"
#include "sync/track_file.h"
#include "temp_dir.h"

namespace {

using editor_test::readFile;
using editor::Document;
using editor_test::addKeys;
using editor_test::keysOf;

// One track for each case of the file naming: a plain name, a space, UTF-8 bytes with a hyphen, a
// track without keys, and a slash that becomes a folder. A key with no type after its value is a
// step key, as the bytes checked below show.
Document sampleDocument()
{
  Document doc;
  addKeys(doc, "cam.x", "0=1/linear 8=0.5");
  addKeys(doc, "Fade Out", "-4=0.1/ramp 100=-7/smooth");
  addKeys(doc, "ä-b", "3=3");
  addKeys(doc, "empty", "");
  addKeys(doc, "scene/2", "7=1");
  return doc;
}

TEST(TrackFiles, TheSameBytesAsAPlayersSaveCommand)
{
  TempDir editorDir, playerDir;
  ASSERT_TRUE(editorDir.ok() && playerDir.ok());
  Document doc = sampleDocument();
  std::string error;
  // writeTrackFiles creates no folders, so without this one the write of "scene/2" would fail.
  std::filesystem::create_directory(editorDir.file("sync_scene")); // a player's save made it
  ASSERT_TRUE(editor::writeTrackFiles(doc, editorDir.path(), error)) << error;

  {
    // The device's base name "sync" is a relative path, so the player's files land in the working
    // directory.
    WorkingDirectory cd(playerDir.path());
    ASSERT_TRUE(cd.ok());
    sync_device *d = sync_create_device("sync");
    ASSERT_NE(d, nullptr);
    for (const editor::Track &t : doc.tracks) {
      int index = create_track(d, t.name().c_str()); // may move d->tracks
      ASSERT_GE(index, 0);
      sync_track *st = d->tracks[index];
      for (int i = 0; i < t.keyCount(); ++i)
        sync_set_key(st, &t.key(i));
    }
    ASSERT_EQ(sync_save_tracks(d), 0);
    sync_destroy_device(d);
  }
  // Bytes that need escaping become a hyphen and two uppercase hex digits: the space turns into
  // -20, the two bytes of ä into -C3-A4, and the hyphen itself into -2D. The slash stays as it is
  // and separates folder from file.
  for (const char *file : {"sync_cam.x.track", "sync_Fade-20Out.track", "sync_-C3-A4-2Db.track",
                           "sync_empty.track", "sync_scene/2.track"}) {
    SCOPED_TRACE(file);
    std::string mine = readFile(editorDir.file(file));
    // Two empty reads would compare equal, so content is required first. Even a track without keys
    // has its four-byte count.
    EXPECT_FALSE(mine.empty());
    EXPECT_EQ(mine, readFile(playerDir.file(file)));
  }
  // A little-endian key count, then nine bytes a key: row, float bits, type. Two keys make 4 + 2 *
  // 9 = 22 bytes; the length is passed explicitly because the data holds NULs.
  EXPECT_EQ(readFile(editorDir.file("sync_cam.x.track")),
            std::string("\x02\0\0\0" "\0\0\0\0" "\0\0\x80\x3f" "\x01"
                        "\x08\0\0\0" "\0\0\0\x3f" "\x00", 22));
}

TEST(TrackFiles, NamesDecodeBackFromTheirFileNames)
{
  for (const char *name : {"cam.x", "Fade Out", "my-track", "a:b", "\xc3\xa4", "a/b_c", "-", "\x7f"}) {
    SCOPED_TRACE(name);
    char back[64], encoded[SYNC_PATH_SIZE];
    ASSERT_EQ(sync_decode_track_name(path_encode(name, encoded), back, sizeof back), 0);
    EXPECT_STREQ(back, name);
  }
  // Only what the escape writes decodes: uppercase hex, never an escaped letter or NUL.
  for (const char *encoded : {"a-2d", "-41", "-00", "-4", "-", "a b", "a-ZZ", "caf\xc3\xa9"}) {
    // Each fails for its own reason: lowercase hex, an escaped 'A' that needs no escape, an
    // escaped NUL, two escapes cut short, a raw space, digits that are not hex, and raw UTF-8
    // bytes. Accepting them would let two file names stand for one track.
    SCOPED_TRACE(encoded);
    char back[64];
    EXPECT_EQ(sync_decode_track_name(encoded, back, sizeof back), -1);
  }
  // Room for three characters and the terminating NUL, so "abc" just fits and "abcd" does not.
  char small[4];
  EXPECT_EQ(sync_decode_track_name("abcd", small, sizeof small), -1) << "does not fit";
  EXPECT_EQ(sync_decode_track_name("abc", small, sizeof small), 0);
}

TEST(TrackFiles, ImportDecodesNamesAndReadsKeys)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string error;
  std::filesystem::create_directory(dir.file("sync_scene"));
  ASSERT_TRUE(editor::writeTrackFiles(sampleDocument(), dir.path(), error)) << error;
  dir.write("sync_a-2db.track", std::string(4, '\0')); // lowercase: no name encodes to this
  dir.write("notes.txt", "not a track");
  ASSERT_TRUE(std::filesystem::create_directories(dir.file("textures/sync_x")));
  dir.write("textures/sync_x/y.track", std::string(4, '\0')); // not where a player looks

  Document doc;
  addKeys(doc, "cam.x", "99=9"); // replaced by the file's keys
  ASSERT_TRUE(editor::importTrackFiles(dir.path(), doc, error)) << error;
  // The four new names join the existing cam.x; the lowercase escape, the text file and the nested
  // folder add nothing.
  ASSERT_EQ(doc.tracks.size(), 5u);
  EXPECT_EQ(doc.tracks[0].name(), "cam.x") << "a track already there keeps its place";
  EXPECT_EQ(keysOf(doc, "cam.x"), "0=1/linear 8=0.5");
  EXPECT_EQ(keysOf(doc, "Fade Out"), "-4=0.1/ramp 100=-7/smooth");
  EXPECT_EQ(keysOf(doc, "ä-b"), "3=3");
  EXPECT_EQ(keysOf(doc, "empty"), "");
  EXPECT_EQ(keysOf(doc, "scene/2"), "7=1");
  EXPECT_EQ(doc.findTrack("x/y"), -1);
}

// Importing only reads: a player's temporary file in the working directory (a save of its
// that may still be under way) is left where it is.
TEST(TrackFiles, ImportDeletesNothingInTheWorkingDirectory)
{
  TempDir tracks, work;
  ASSERT_TRUE(tracks.ok() && work.ok());
  std::string error;
  std::filesystem::create_directory(tracks.file("sync_scene"));
  ASSERT_TRUE(editor::writeTrackFiles(sampleDocument(), tracks.path(), error)) << error;
  // It lies in the working directory, not in the imported one, so a cleanup of leftovers there
  // during the import would show.
  work.write("sync_fade.track.tmp", "a save in progress");
  WorkingDirectory cd(work.path());
  Document doc;
  ASSERT_TRUE(editor::importTrackFiles(tracks.path(), doc, error)) << error;
  EXPECT_TRUE(std::filesystem::exists(work.file("sync_fade.track.tmp")));
}

TEST(TrackFiles, ADamagedFileFailsTheImportByName)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.write("sync_good.track", std::string(4, '\0'));
  // The count says one key, which takes nine bytes, but only four follow.
  dir.write("sync_bad.track", std::string("\x01\0\0\0\0\0\0\0", 8)); // announces a key, holds half
  Document doc;
  std::string error;
  EXPECT_FALSE(editor::importTrackFiles(dir.path(), doc, error));
  EXPECT_NE(error.find("'bad'"), std::string::npos) << error;
  // The good file is valid by itself, yet its track must not appear either when another file
  // fails.
  EXPECT_TRUE(doc.tracks.empty()) << "nothing is half imported";

  EXPECT_FALSE(editor::importTrackFiles(dir.file("missing"), doc, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(TrackFiles, AnUnwritableDirectoryNamesTheTrack)
{
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // A plain file holds the name that "a/b" needs for its folder, so sync_a/b.track cannot be
  // created.
  dir.write("sync_a", "a file where a directory should be");
  Document doc;
  addKeys(doc, "a/b", "0=1");
  std::string error;
  EXPECT_FALSE(editor::writeTrackFiles(doc, dir.path(), error));
  EXPECT_EQ(error, "cannot write the track file of 'a/b' in " + dir.path() + ": its folder " +
                       dir.path() + "/sync_a does not exist (the editor creates no folders; a "
                       "player's save does)");
}

} // namespace
