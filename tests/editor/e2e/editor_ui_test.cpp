// The editor's frame on a real window and OpenGL context: key presses go through the key
// map into the model, typed characters into the number being typed, the clipboard is the
// system's, and the grid's drawing does not grow with keys outside the view.
#include "actions.h"
#include "draw.h"
#include "temp_dir.h"
#include "window.h"

#include "editor/project_file.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <array>
#include <cstring>
#include <filesystem>

using namespace editor_app;

namespace {

class EditorUi : public testing::Test {
protected:
  // One window for the whole run, never closed: closing the last one stops the window
  // system, which unloads the OpenGL driver, and the driver's own allocations would then
  // show as leaks of no module that the sanitizer's suppressions cannot name.
  static void SetUpTestSuite() {
    if (window == nullptr)
      window = openWindow("editor ui test", 1280, 760, windowError);
  }

  void SetUp() override {
    ASSERT_NE(window, nullptr) << windowError;
    editor::Document doc;
    doc.rpb = 4;
    for (const char *name : {"flash", "cam.x", "cam.y"})
      doc.tracks.emplace_back(name);
    model.reset(std::move(doc));
    session.projectPath = dir.file("sync-project.json");
  }

  void frame(const std::vector<KeyPress> &presses = {}, const std::string &chars = "") {
    for (char c : chars)
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
    glfwPollEvents();
    newFrame();
    drawFrame(session, presses);
    endFrame(window);
  }
  // A frame with the mouse at `pos`, its left button down or not (set between the backend's
  // frame start, which reads the real pointer, and ImGui's).
  void mouse(ImVec2 pos, bool down) {
    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::GetIO().MousePos = pos;
    ImGui::GetIO().MouseDown[0] = down;
    ImGui::NewFrame();
    drawFrame(session, {});
    endFrame(window);
  }
  void key(int k, int mods = MOD_NONE) { frame({{k, mods, false}}); }
  void type(const std::string &chars) { frame({}, chars); }

  const track_key *keyAt(int track, int row) const { return model.document().tracks[track].find(row); }

  static inline GLFWwindow *window = nullptr;
  static inline std::string windowError;
  TempDir dir;
  editor::Model model;
  Session session{model};
};

TEST_F(EditorUi, TypingANumberThenEnterSetsAKeyAtTheCursor) {
  struct Case {
    std::string typed;
    bool backspaceThenThree; // Backspace corrects the last character, then "3"
    bool set;
    float value;
  };
  const Case cases[] = {
      {"1.5", false, true, 1.5f}, {"-2", false, true, -2.0f}, {"2-", false, true, -2.0f},
      {"--5", false, true, 5.0f}, {"12", true, true, 13.0f},  {"0.125", false, true, 0.125f},
      {".", false, false, 0.0f},  {"-", false, false, 0.0f},
  };
  int row = 0;
  for (const Case &c : cases) {
    model.goToRow(row);
    type(c.typed);
    if (c.backspaceThenThree) {
      key(GLFW_KEY_BACKSPACE);
      type("3");
    }
    key(GLFW_KEY_ENTER);
    const track_key *k = keyAt(0, row);
    if (c.set) {
      ASSERT_NE(k, nullptr) << c.typed;
      EXPECT_EQ(k->value, c.value) << c.typed;
    } else {
      EXPECT_EQ(k, nullptr) << c.typed;
    }
    EXPECT_TRUE(session.view.entry.empty()) << c.typed;
    ++row;
  }
  EXPECT_EQ(session.view.message, "not a number: -");
  // Backspace with nothing typed edits the track: the keys below move up one row.
  model.goToRow(0);
  key(GLFW_KEY_BACKSPACE);
  ASSERT_NE(keyAt(0, 0), nullptr);
  EXPECT_EQ(keyAt(0, 0)->value, -2.0f);
}

// Backspace corrects the typed number; the press after it emptied the number (or a held
// Backspace repeating on) does not edit the track; the next one does.
TEST_F(EditorUi, BackspacePastTheTypedNumberLeavesTheTrackAlone) {
  model.goToRow(1);
  type("4");
  key(GLFW_KEY_ENTER);
  model.goToRow(0);
  type("5");
  key(GLFW_KEY_BACKSPACE);
  frame({{GLFW_KEY_BACKSPACE, MOD_NONE, true}}); // held on
  key(GLFW_KEY_BACKSPACE);                        // one press too many
  ASSERT_NE(keyAt(0, 1), nullptr) << "the track moved up";
  key(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(keyAt(0, 1), nullptr);
  ASSERT_NE(keyAt(0, 0), nullptr) << "this Backspace edits the track";
}

// Tracker habits: the edit step moves the cursor on after Enter; the interpolation is set
// directly; a typed factor scales the keys; the status line shows the key exactly.
TEST_F(EditorUi, EditStepDirectInterpolationScaleAndTheExactKey) {
  key(GLFW_KEY_RIGHT_BRACKET, MOD_CTRL);
  key(GLFW_KEY_RIGHT_BRACKET, MOD_CTRL);
  EXPECT_EQ(session.view.editStep, 3);
  type("0.1");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(model.cursor().row, 3) << "Enter moves on by the step";
  ASSERT_NE(keyAt(0, 0), nullptr);
  for (int i = 0; i < 20; ++i)
    key(GLFW_KEY_LEFT_BRACKET, MOD_CTRL);
  EXPECT_EQ(session.view.editStep, 0);
  type("1e3");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(model.cursor().row, 3) << "step 0 stays";
  ASSERT_NE(keyAt(0, 3), nullptr);
  EXPECT_EQ(keyAt(0, 3)->value, 1000.0f);
  for (int i = 0; i < 20; ++i)
    key(GLFW_KEY_RIGHT_BRACKET, MOD_CTRL);
  EXPECT_EQ(session.view.editStep, 16);
  EXPECT_NE(statusText(session).find("step 16"), std::string::npos) << statusText(session);

  model.goToRow(0);
  const std::pair<int, key_type> direct[] = {
      {GLFW_KEY_3, KEY_SMOOTH}, {GLFW_KEY_4, KEY_RAMP}, {GLFW_KEY_2, KEY_LINEAR}, {GLFW_KEY_1, KEY_STEP}};
  for (const auto &[k, type] : direct) {
    key(k, MOD_CTRL);
    EXPECT_EQ(keyAt(0, 0)->type, type) << k;
  }
  EXPECT_NE(statusText(session).find("key 0.1 step"), std::string::npos) << statusText(session);

  key(GLFW_KEY_EQUAL, MOD_ALT | MOD_SHIFT); // +0.01
  EXPECT_EQ(keyAt(0, 0)->value, 0.1f + 0.01f);
  model.selectBlock({0, 0}, {0, 3});
  type("-2");
  key(GLFW_KEY_KP_MULTIPLY);
  EXPECT_EQ(keyAt(0, 0)->value, (0.1f + 0.01f) * -2.0f);
  EXPECT_EQ(keyAt(0, 3)->value, -2000.0f);
  key(GLFW_KEY_8, MOD_SHIFT);
  EXPECT_EQ(session.view.message, "type the factor first, then *");
  key(GLFW_KEY_DOWN);
  EXPECT_EQ(session.view.message, "") << "a message lasts until the next action";
}

TEST_F(EditorUi, KeysMoveTheCursorAndEditThroughTheKeymap) {
  type("1");
  key(GLFW_KEY_KP_ENTER);
  ASSERT_NE(keyAt(0, 0), nullptr);
  EXPECT_EQ(model.cursor().row, 1) << "Enter moves on by the edit step";
  key(GLFW_KEY_UP);

  key(GLFW_KEY_EQUAL, MOD_SHIFT);              // +1
  key(GLFW_KEY_MINUS, MOD_ALT);                // -0.1
  key(GLFW_KEY_KP_ADD, MOD_CTRL | MOD_SHIFT);  // +100
  EXPECT_FLOAT_EQ(keyAt(0, 0)->value, 101.9f);
  key(GLFW_KEY_I);
  EXPECT_EQ(keyAt(0, 0)->type, KEY_LINEAR);
  key(GLFW_KEY_Z, MOD_CTRL);
  EXPECT_EQ(keyAt(0, 0)->type, KEY_STEP);
  key(GLFW_KEY_Y, MOD_CTRL);
  EXPECT_EQ(keyAt(0, 0)->type, KEY_LINEAR);

  key(GLFW_KEY_PAGE_DOWN); // a bar: 4 beats of 4 rows
  EXPECT_EQ(model.cursor().row, 16);
  key(GLFW_KEY_INSERT, MOD_NONE);
  key(GLFW_KEY_HOME);
  key(GLFW_KEY_INSERT);
  EXPECT_EQ(keyAt(0, 0), nullptr);
  ASSERT_NE(keyAt(0, 1), nullptr) << "Insert moves the key down a row";
  key(GLFW_KEY_END);
  EXPECT_EQ(model.cursor().row, 1) << "End goes to the last key";

  key(GLFW_KEY_TAB);
  key(GLFW_KEY_TAB);
  EXPECT_EQ(model.cursor().column, 2);
  key(GLFW_KEY_TAB, MOD_SHIFT);
  EXPECT_EQ(model.cursor().column, 1);

  key(GLFW_KEY_B, MOD_CTRL);
  key(GLFW_KEY_HOME);
  key(GLFW_KEY_DOWN, MOD_CTRL);
  EXPECT_EQ(model.cursor().row, 1) << "Ctrl+Down jumps to the bookmark";
  EXPECT_EQ(model.document().bookmarks.count(1), 1u);

  key(GLFW_KEY_LEFT);
  key(GLFW_KEY_DELETE);
  EXPECT_EQ(keyAt(0, 1), nullptr);
  EXPECT_TRUE(model.modified());
}

TEST_F(EditorUi, BlocksTravelThroughTheSystemClipboard) {
  for (int row = 0; row < 3; ++row) {
    model.goToRow(row);
    type(std::to_string(row + 1));
    key(GLFW_KEY_ENTER);
  }
  key(GLFW_KEY_HOME);
  key(GLFW_KEY_DOWN, MOD_SHIFT);
  key(GLFW_KEY_DOWN, MOD_SHIFT);
  key(GLFW_KEY_C, MOD_CTRL);
  const char *text = glfwGetClipboardString(window);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), model.copy());

  key(GLFW_KEY_ESCAPE);
  key(GLFW_KEY_HOME);
  key(GLFW_KEY_RIGHT);
  key(GLFW_KEY_DOWN);
  key(GLFW_KEY_V, MOD_CTRL);
  for (int row = 0; row < 3; ++row) {
    ASSERT_NE(keyAt(1, row + 1), nullptr) << row;
    EXPECT_EQ(keyAt(1, row + 1)->value, float(row + 1));
  }
  key(GLFW_KEY_Z, MOD_CTRL);
  EXPECT_EQ(model.document().tracks[1].keyCount(), 0) << "one undo takes the whole paste back";

  glfwSetClipboardString(window, "not a block of keys");
  key(GLFW_KEY_V, MOD_CTRL);
  EXPECT_EQ(model.document().tracks[1].keyCount(), 0);
  EXPECT_EQ(session.view.message.rfind("nothing pasted: ", 0), 0u) << session.view.message;
}

TEST_F(EditorUi, SpaceSaveAndExportReachTheServerAndTheFiles) {
  editor::LinkServer server(model);
  std::string error;
  ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
  session.server = &server;
  const bool playing = server.playing();
  key(GLFW_KEY_SPACE);
  EXPECT_EQ(server.playing(), !playing);
  key(GLFW_KEY_SPACE);
  EXPECT_EQ(server.playing(), playing);

  type("0.5");
  key(GLFW_KEY_ENTER);
  ASSERT_TRUE(model.modified());
  key(GLFW_KEY_S, MOD_CTRL);
  EXPECT_FALSE(model.modified()) << session.view.message;
  editor::Document saved;
  ASSERT_TRUE(editor::loadProject(session.projectPath, saved, error)) << error;
  ASSERT_EQ(saved.tracks.size(), 3u);
  EXPECT_EQ(saved.tracks[0].find(0)->value, 0.5f);

  key(GLFW_KEY_E, MOD_CTRL);
  for (const char *name : {"flash", "cam.x", "cam.y"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(std::string("sync_") + name + ".track"))) << name;
  EXPECT_EQ(std::filesystem::file_size(dir.file("sync_flash.track")), 4u + 9u);
}

TEST_F(EditorUi, TheMousePlacesTheCursorSelectsAndFolds) {
  frame();
  const ImVec2 from = cellCentre(session, {1, 2}), to = cellCentre(session, {2, 5});
  mouse(from, false);
  mouse(from, true);
  EXPECT_EQ(model.cursor(), (editor::Cursor{1, 2}));
  mouse(to, true);
  mouse(to, true);
  mouse(to, false);
  EXPECT_EQ(model.cursor(), (editor::Cursor{2, 5}));
  ASSERT_TRUE(model.selection().active);
  EXPECT_EQ(model.selection().anchor, (editor::Cursor{1, 2}));

  const ImVec2 header = groupHeaderAt(session, 1);
  mouse(header, false);
  mouse(header, true);
  mouse(header, false);
  EXPECT_TRUE(model.folded("cam"));
  EXPECT_EQ(model.columnCount(), 1);

  // The folded group's label after the last column unfolds it.
  frame();
  ASSERT_EQ(session.view.foldedHeaders.size(), 1u);
  const View::FoldedHeader &h = session.view.foldedHeaders[0];
  EXPECT_EQ(h.group, "cam");
  const ImVec2 label{(h.left + h.right) / 2, (h.top + h.bottom) / 2};
  mouse(label, false);
  mouse(label, true);
  mouse(label, false);
  EXPECT_FALSE(model.folded("cam"));
  EXPECT_EQ(model.columnCount(), 3);
}

TEST_F(EditorUi, GoToRowTakesTheTypedRow) {
  key(GLFW_KEY_G, MOD_CTRL);
  frame(); // the box opens and takes the keyboard
  type("40");
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = true;
  frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = false;
  frame();
  EXPECT_EQ(model.cursor().row, 40);
  // The box has closed: typing goes to the grid again.
  type("7");
  key(GLFW_KEY_ENTER);
  ASSERT_NE(keyAt(0, 40), nullptr);
  EXPECT_EQ(keyAt(0, 40)->value, 7.0f);

  // A tap of Enter that begins and ends between two frames: only the window's own key
  // presses saw it.
  key(GLFW_KEY_G, MOD_CTRL);
  frame();
  type("12");
  key(GLFW_KEY_ENTER);
  frame();
  EXPECT_EQ(model.cursor().row, 12);
  type("3");
  key(GLFW_KEY_ENTER);
  ASSERT_NE(keyAt(0, 12), nullptr) << "the box has closed";
  EXPECT_EQ(keyAt(0, 12)->value, 3.0f);
}

// Ctrl+T, F2, M and Ctrl+Delete through the key map and the name box; a refused name keeps
// the box open and says why, Escape leaves it; every step undoes.
TEST_F(EditorUi, TracksAreAddedRenamedMutedAndDeletedByKey) {
  auto names = [&] {
    std::string out;
    for (const editor::Track &t : model.document().tracks)
      out += (out.empty() ? "" : " ") + t.name() + (t.muted() ? "*" : "");
    return out;
  };
  auto enter = [&] {
    key(GLFW_KEY_ENTER);
    frame();
  };
  key(GLFW_KEY_T, MOD_CTRL);
  frame(); // the box opens and takes the keyboard
  type("flash");
  enter();
  EXPECT_EQ(session.view.message, "no track added: a track named 'flash' exists already");
  EXPECT_EQ(names(), "flash cam.x cam.y");
  type("2");
  enter();
  EXPECT_EQ(names(), "flash cam.x cam.y flash2");
  EXPECT_EQ(model.currentTrack(), 3) << "the cursor is on the new track";

  key(GLFW_KEY_F2);
  frame();
  type("b"); // appended to the name shown in the box
  enter();
  EXPECT_EQ(names(), "flash cam.x cam.y flash2b");
  key(GLFW_KEY_M);
  EXPECT_EQ(names(), "flash cam.x cam.y flash2b*");
  key(GLFW_KEY_DELETE, MOD_CTRL);
  EXPECT_EQ(names(), "flash cam.x cam.y");

  key(GLFW_KEY_F2);
  frame();
  key(GLFW_KEY_ESCAPE);
  frame();
  type("5");
  key(GLFW_KEY_ENTER); // the box has closed: a key on the grid
  EXPECT_EQ(names(), "flash cam.x cam.y");
  key(GLFW_KEY_Z, MOD_CTRL); // the key
  for (const char *expected : {"flash cam.x cam.y flash2b*", "flash cam.x cam.y flash2b",
                               "flash cam.x cam.y flash2", "flash cam.x cam.y"}) {
    key(GLFW_KEY_Z, MOD_CTRL);
    EXPECT_EQ(names(), expected);
  }
}

// The grid draws only the rows in view: keys far below add nothing to the frame's geometry.
TEST_F(EditorUi, KeysOutsideTheViewCostNothingToDraw) {
  auto fill = [&](int farKeys) {
    editor::Document doc;
    doc.rpb = 4;
    for (int t = 0; t < 20; ++t) {
      editor::Track track("t" + std::to_string(t));
      std::vector<track_key> keys;
      for (int row = 0; row < 40; ++row)
        keys.push_back({row, float(row), KEY_LINEAR});
      for (int i = 0; i < farKeys; ++i)
        keys.push_back({100000 + i, 1.0f, KEY_SMOOTH});
      track.assign(keys);
      doc.tracks.push_back(std::move(track));
    }
    model.reset(std::move(doc));
    frame();
    frame();
    return ImGui::GetDrawData()->TotalVtxCount;
  };
  const int few = fill(1);
  const int many = fill(20000);
  EXPECT_GT(few, 1000) << "the keys in view are drawn";
  EXPECT_EQ(many, few);
}

// Draws a frame and reads the colours of the window's pixels at points of ImGui's coordinates
// (top left origin) before showing it.
std::vector<std::array<int, 3>> frameAndRead(GLFWwindow *window, Session &session,
                                             const std::vector<editor::Cursor> &cells) {
  glfwPollEvents();
  newFrame();
  drawFrame(session, {});
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  std::vector<std::array<int, 3>> colours;
  for (const editor::Cursor &cell : cells) {
    const ImVec2 at = cellCentre(session, cell);
    unsigned char rgba[4] = {};
    glReadPixels(int(at.x), height - 1 - int(at.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    colours.push_back({rgba[0], rgba[1], rgba[2]});
  }
  glfwSwapBuffers(window);
  return colours;
}

// The cursor's whole row is marked, across the grid and beyond the last track, whether the
// players play or are paused; a row of the same shading without the cursor is not.
TEST_F(EditorUi, TheCursorsWholeRowIsHighlightedPlayingOrPaused) {
  editor::LinkServer server(model);
  std::string error;
  ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
  session.server = &server;
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "paused");
    server.setPlaying(playing);
    model.goToRow(5); // rows 5 and 6 carry no beat shading at 4 rows a beat
    frame();
    for (const int column : {0, 2, 5}) { // a track, the last track, right of every track
      // Beside the cell's text, which a key would put at its left.
      const std::vector<std::array<int, 3>> seen = frameAndRead(window, session, {{column, 5}, {column, 6}});
      const std::array<int, 3> cursorRow = seen[0], otherRow = seen[1];
      EXPECT_GT(cursorRow[0] + cursorRow[1], otherRow[0] + otherRow[1] + 30)
          << "column " << column << ": cursor row " << cursorRow[0] << "," << cursorRow[1] << "," << cursorRow[2]
          << " against " << otherRow[0] << "," << otherRow[1] << "," << otherRow[2];
    }
  }
  session.server = nullptr;
}

// F1's table fits its window: both columns whole (a long effect wraps rather than being cut),
// the window inside the editor's.
TEST_F(EditorUi, TheKeyTableFitsItsWindow) {
  key(GLFW_KEY_F1);
  frame();
  frame();
  ImGuiWindow *keys = ImGui::FindWindowByName("Keys");
  ASSERT_NE(keys, nullptr);
  const ImVec2 work = ImGui::GetMainViewport()->WorkSize;
  EXPECT_LE(keys->Size.x, work.x);
  EXPECT_LE(keys->Size.y, work.y);
  EXPECT_LE(keys->ContentSize.x, keys->Size.x - 2 * ImGui::GetStyle().WindowPadding.x + 1)
      << "the table is wider than its window";
  size_t count = 0;
  const Binding *table = keymap(count);
  float widest = 0;
  for (size_t i = 0; i < count; ++i)
    widest = std::max(widest, ImGui::CalcTextSize(table[i].effect).x);
  if (work.x > widest + 300) {
    EXPECT_GT(keys->Size.x, widest) << "room enough, yet the effects wrap";
  }
  key(GLFW_KEY_F1);
}

// Whether the modal box of this title is open, as the last frame left it.
bool boxOpen(const char *title) {
  for (const ImGuiPopupData &popup : ImGui::GetCurrentContext()->OpenPopupStack)
    if (popup.Window != nullptr && std::strcmp(popup.Window->Name, title) == 0)
      return true;
  return false;
}

// The File menu's boxes in the window: Save as takes the typed path on Enter; New over
// unsaved changes asks first, and Escape leaves everything as it was.
TEST_F(EditorUi, TheFileBoxesTakeATypedPathAndAskBeforeDroppingWork) {
  model.setKey(1.0f);
  requestFile(session, View::FileBox::SaveAs);
  frame();
  ASSERT_TRUE(boxOpen("Project file"));
  const std::string path = dir.file("saved as.json");
  std::snprintf(session.view.typedPath, sizeof session.view.typedPath, "%s", path.c_str());
  key(GLFW_KEY_ENTER);
  frame();
  EXPECT_FALSE(boxOpen("Project file")) << session.view.message;
  EXPECT_EQ(session.projectPath, path);
  EXPECT_TRUE(std::filesystem::exists(path)) << session.view.message;

  model.setKey(2.0f);
  requestFile(session, View::FileBox::New);
  frame();
  EXPECT_TRUE(boxOpen("Unsaved changes"));
  key(GLFW_KEY_DELETE); // the grid's keys wait while the question is open
  EXPECT_NE(keyAt(0, 0), nullptr);
  key(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_FALSE(boxOpen("Unsaved changes"));
  EXPECT_FALSE(boxOpen("Project file"));
  EXPECT_EQ(keyAt(0, 0)->value, 2.0f);
  EXPECT_EQ(session.projectPath, path);
}

} // namespace
