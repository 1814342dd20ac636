// A seeded random run over the model: a thousand random operations (edits, cursor moves,
// selections, pastes), then as many undos, must give back the starting project byte for
// byte, each undo the exact state before its edit; redoing all gives the end state again,
// and the end state survives save, load and save unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "editor/model.h"
#include "editor/project_file.h"
#include "editor_support.h"
#include "temp_dir.h"

namespace {

using editor_test::readFile;
using editor::Cursor;
using editor::Document;
using editor::Model;

constexpr int kRows = 96; // small, so edits collide with keys and with each other

Document startingDocument(std::mt19937 &rng)
{
  Document doc;
  doc.bpm = 174.5;
  doc.rpb = 8;
  doc.soundtrack = "music/track one.ogg";
  doc.bookmarks = {0, 32};
  std::uniform_int_distribution<int> row(0, kRows), type(0, 3);
  std::normal_distribution<float> value(0.0f, 100.0f);
  for (const char *name : {"cam.x", "fade", "cam.y", "cam.z", "glow"}) {
    int t = doc.trackIndex(name);
    for (int i = 0; i < 20; ++i)
      doc.tracks[t].set(track_key{row(rng), value(rng), static_cast<key_type>(type(rng))});
  }
  return doc;
}

// One random operation. Whether it edited shows in the project's text.
void randomOperation(Model &m, std::mt19937 &rng, std::string &clipboard)
{
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Cursor somewhere{pick(0, m.columnCount() - 1), pick(0, kRows)};
  switch (pick(0, 15)) {
  case 0: m.setCursor(somewhere); break;
  case 1: m.moveCursor(pick(-2, 2), pick(-8, 8), pick(0, 1) == 1); break;
  case 2: m.selectBlock(m.cursor(), somewhere); break;
  case 3: m.setKey(std::uniform_real_distribution<float>(-1e4f, 1e4f)(rng)); break;
  case 4: m.setKey(static_cast<float>(pick(-3, 3)), static_cast<key_type>(pick(0, 3))); break;
  case 5: m.deleteSelection(); break;
  case 6: m.cycleInterpolation(); break;
  case 7: m.interpolateSelection(); break;
  case 8: m.insertRow(); break;
  case 9: m.backspaceRow(); break;
  case 10: m.nudge(std::vector<float>{0.1f, -0.1f, 1, -1, 10, -10, 100, -100}[pick(0, 7)]); break;
  case 11: m.toggleBookmark(); break;
  case 12: clipboard = m.copy(); break;
  case 13: clipboard = m.cut(); break;
  case 14: {
    std::string error;
    if (!clipboard.empty())
      m.paste(clipboard, error);
    break;
  }
  default: m.setFolded("cam", pick(0, 1) == 1); break;
  }
}

TEST(RandomEdits, AThousandOperationsUndoneGiveTheStartByteForByte)
{
  for (unsigned seed : {1u, 2u, 3u, 20261215u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Model m(startingDocument(rng));
    const std::string start = editor::projectText(m.document());

    // The project before every edit, to check each undo on its own.
    std::vector<std::string> beforeEdit;
    std::string clipboard, current = start;
    for (int i = 0; i < 1000; ++i) {
      std::string previous = current;
      randomOperation(m, rng, clipboard);
      current = editor::projectText(m.document());
      if (current != previous)
        beforeEdit.push_back(previous);
    }
    const std::string end = current;
    ASSERT_GT(beforeEdit.size(), 300u) << "the run should mostly edit";

    for (int i = 0; i < 1000; ++i) {
      if (!m.canUndo())
        break;
      ASSERT_FALSE(beforeEdit.empty()) << "more undo steps than edits";
      ASSERT_TRUE(m.undo());
      ASSERT_EQ(editor::projectText(m.document()), beforeEdit.back()) << "undo step " << i;
      beforeEdit.pop_back();
    }
    EXPECT_TRUE(beforeEdit.empty()) << beforeEdit.size() << " edits were not undone";
    EXPECT_EQ(editor::projectText(m.document()), start);
    EXPECT_FALSE(m.modified());

    while (m.redo()) {
    }
    EXPECT_EQ(editor::projectText(m.document()), end);

    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string error;
    ASSERT_TRUE(editor::saveProject(dir.file("p.json"), m.document(), error)) << error;
    Document loaded;
    ASSERT_TRUE(editor::loadProject(dir.file("p.json"), loaded, error)) << error;
    ASSERT_TRUE(editor::saveProject(dir.file("q.json"), loaded, error)) << error;
    EXPECT_EQ(readFile(dir.file("q.json")), readFile(dir.file("p.json")))
        << "save, load and save change nothing";
    EXPECT_EQ(readFile(dir.file("p.json")), end);
  }
}

} // namespace
