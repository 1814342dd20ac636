// The include rules on the project's own tree, and on small trees that break each rule once,
// so the check is seen to fail when a circle or an upward include appears.
#include "include_rules.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Puts a newline after each line, so an empty list becomes an empty string. Comparing two joined
// texts therefore checks the number of problems, their order and their exact wording in one go,
// and a failure prints whole messages.
std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

// Reads the real source tree from the path compiled in as SHADER_SYSTEM_SOURCE_DIR, so a new
// include anywhere in the checked folders can make this test fail without a change here. The
// joined problems are the failure message.
TEST(IncludeRulesTest, TheSourceTreeKeepsEveryRule) {
  const std::vector<std::string> problems = layout::includeProblems(SHADER_SYSTEM_SOURCE_DIR);
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

// Each case is a small tree, given as relative path and file text, with the exact problems
// expected from it. Cases with an empty list matter as much as the others: they pin what must not
// be reported, such as a standard header in a library or a system header inside libs/platform/.
TEST(IncludeRulesTest, EachBrokenRuleIsFound) {
  const struct {
    const char *what;
    std::map<std::string, std::string> files;
    std::vector<std::string> problems;
  } cases[] = {
      {"a clean tree",
       {{"libs/engine/engine.h", "#include \"engine/quad.h\"\n#include <vector>\n"},
        {"libs/engine/quad.h", ""},
        {"libs/read_file/read_file.h", ""},
        {"libs/engine/engine.cpp", "#include \"engine/engine.h\"\n#include \"read_file.h\"\n"},
        {"src/main.cpp", "#include \"state.h\"\n#include \"engine/engine.h\"\n"},
        {"src/state.h", "#include \"demo/music.h\"\n"},
        {"src/demo/music.h", ""},
        {"export/main.cpp", "#include \"engine/engine.h\"\n#include \"version.h\"\n"}},
       {}},
      {"a circle through three modules",
       {{"src/engine.cpp", "#include \"frame.h\"\n"},
        {"src/frame.h", ""},
        {"src/frame.cpp", "#include \"live.h\"\n"},
        {"src/live.h", ""},
        {"src/live.cpp", "#include \"engine.h\"\n"},
        {"src/engine.h", ""}},
       {"include circle: src/engine -> src/frame -> src/live -> src/engine"}},
      {"a shared header of declarations that several modules define",
       {{"libs/sync/device.h", ""},
        {"libs/sync/device.cpp", "#include \"sync/device.h\"\n#include \"sync/internal.h\"\n"},
        {"libs/sync/internal.h", "#include \"sync/device.h\"\n"}},
       {}},
      {"a library including a program's header",
       {{"libs/engine/engine.cpp", "  #  include \"state.h\"\n"}, {"src/state.h", ""}},
       {"libs/engine/engine.cpp includes src/state.h: a library includes a program's file"}},
      {"a library reaching up by a relative path",
       {{"libs/engine/engine.cpp", "#include \"../../export/exporter.h\"\n"},
        {"export/exporter.h", ""}},
       {"libs/engine/engine.cpp includes export/exporter.h: a library includes a program's file"}},
      {"system headers in the platform seams, standard ones anywhere",
       {{"libs/platform/posix/socket.cpp", "#include <sys/socket.h>\n#include <unistd.h>\n"},
        {"libs/platform/win/socket.cpp", "#include <winsock2.h>\n#  include <windows.h>\n"},
        {"libs/sync/link.cpp", "#include <cstdio>\n#include <system_error>\n#include <GLFW/glfw3.h>\n"}},
       {}},
      {"system headers of one platform outside the seams",
       {{"libs/sync/link.cpp", "#include <sys/socket.h>\n#include <cstring>\n"},
        {"src/frame_watchdog.cpp", " # include <X11/Xlib.h>\n#include <GLFW/glfw3native.h>\n"},
        {"export/exporter.cpp", "#include <unistd.h>\n"},
        {"editor/window.cpp", "#include <windows.h>\n"}},
       {"editor/window.cpp includes <windows.h>: a system's own header outside the platform "
        "seams (libs/platform/)",
        "export/exporter.cpp includes <unistd.h>: a system's own header outside the platform "
        "seams (libs/platform/)",
        "libs/sync/link.cpp includes <sys/socket.h>: a system's own header outside the platform "
        "seams (libs/platform/)",
        "src/frame_watchdog.cpp includes <X11/Xlib.h>: a system's own header outside the "
        "platform seams (libs/platform/)",
        "src/frame_watchdog.cpp includes <GLFW/glfw3native.h>: a system's own header outside "
        "the platform seams (libs/platform/)"}},
      {"a program including another program's header",
       {{"export/exporter.cpp", "#include \"state.h\"\n"}, {"src/state.h", ""}},
       {"export/exporter.cpp includes src/state.h: a program includes another's file"}},
  };
  // In the circle case the three headers are empty and the includes stand in the source files. The
  // circle closes only because a header and its source count as one module: engine.cpp reaches
  // frame.h, frame.cpp reaches live.h, and live.cpp reaches engine.h.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory per case keeps one tree's files from resolving another's includes; several
    // cases use the same names, such as src/state.h.
    test_support::TempDir tree;
    ASSERT_TRUE(tree.ok());
    for (const auto &[name, text] : c.files) {
      const std::filesystem::path file = std::filesystem::path(tree.path()) / name;
      // An output stream does not create missing folders, so the parents have to exist before the
      // file is opened.
      std::filesystem::create_directories(file.parent_path());
      // The stream is a temporary that is closed at the end of this statement, so the text is on
      // disk before the tree is checked.
      std::ofstream(file) << text;
    }
    // The order of the problems is part of the expectation: files come sorted by path (editor,
    // export, libs, src), and two problems of one file follow its include lines.
    EXPECT_EQ(joined(layout::includeProblems(tree.path())), joined(c.problems));
  }
}

} // namespace
