// A demo's web page as files: the archive read back by GNU tar byte for byte (long names
// split into ustar's prefix), the names the page would refuse refused, and index.html filled
// in with every value escaped and no placeholder left.
#include "web_page/web_page.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(WebPage, TheArchiveUnpacksWithTarToTheSameFiles) {
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string binary;
  for (int i = 0; i < 3000; ++i)
    binary += char(i * 37);
  const std::string longDirectory = std::string(120, 'd') + "/" + std::string(30, 'e');
  const std::vector<web_page::ArchiveFile> files = {
      {"demo/configuration.json", "{ \"demo\": {} }\n"},
      {"demo/music/loop.ogg", binary},
      {"demo/empty.txt", ""},
      {"demo/exactly512", std::string(512, 'x')},
      {longDirectory + "/" + std::string(90, 'f') + ".glsl", "void main() {}\n"},
  };
  std::string archive, error;
  ASSERT_TRUE(web_page::archive(files, archive, error)) << error;
  EXPECT_EQ(archive.size() % 512, 0u);
  ASSERT_TRUE(dir.write("page.tar", archive));
  ASSERT_EQ(std::system(("mkdir -p " + dir.file("out") + " && tar -xf " + dir.file("page.tar") +
                         " -C " + dir.file("out") + " 2>&1")
                            .c_str()),
            0);
  for (const web_page::ArchiveFile &file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = dir.file("out/" + file.name);
    ASSERT_TRUE(test_support::fileExists(path));
    EXPECT_EQ(test_support::readFile(path), file.bytes);
  }
  // The same files give the same bytes: nothing of the machine or the time goes in.
  std::string again;
  ASSERT_TRUE(web_page::archive(files, again, error));
  EXPECT_EQ(again, archive);
}

TEST(WebPage, NamesThePageWouldRefuseOrUstarCannotHoldAreRefused) {
  const std::vector<std::string> names = {
      "", "/etc/passwd", "../outside", "demo/../../x", "demo/./x", "demo//x", "demo/",
      std::string(101, 'n'),                                  // no "/" to split at
      std::string(156, 'p') + "/name",                        // a prefix over 155
      "p/" + std::string(101, 'n'),                           // a name over 100 after the split
      std::string("demo/a\0b", 8),
  };
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    std::string archive = "untouched", error;
    EXPECT_FALSE(web_page::archive({{"demo/fine", "x"}, {name, "x"}}, archive, error));
    EXPECT_EQ(archive, "untouched");
    EXPECT_FALSE(error.empty());
  }
}

TEST(WebPage, IndexHtmlIsFilledInAndEscaped) {
  const std::string templateText =
      "<title>@TITLE@</title><body data-data=\"@DATA@\" data-directory=\"@DIRECTORY@\" "
      "data-configuration=\"@CONFIGURATION@\"><h1>@TITLE@</h1>";
  const std::string page = web_page::indexHtml(templateText, "<b>tom & \"jerry\"</b> @DATA@",
                                               "demos/it's", "release.json");
  EXPECT_EQ(page,
            "<title>&lt;b&gt;tom &amp; &quot;jerry&quot;&lt;/b&gt; @DATA@</title><body "
            "data-data=\"demo.tar\" data-directory=\"demos/it&#39;s\" "
            "data-configuration=\"release.json\"><h1>&lt;b&gt;tom &amp; &quot;jerry&quot;&lt;/b&gt; "
            "@DATA@</h1>");
}

TEST(WebPage, EveryPageFileTheTreeHoldsIsThere) {
  // The rows name files of this tree: the page's own and the web build's.
  for (const web_page::PageFile &file : web_page::pageFiles()) {
    const std::string inTree = file.inTree;
    if (inTree.empty() || inTree.rfind("build-web/", 0) == 0)
      continue;
    EXPECT_TRUE(test_support::fileExists(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/" + inTree))
        << inTree;
  }
  const std::string page =
      test_support::readFile(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/web/page/index.html");
  for (const char *field : {"@TITLE@", "@DATA@", "@DIRECTORY@", "@CONFIGURATION@"})
    EXPECT_NE(page.find(field), std::string::npos) << field;
  EXPECT_EQ(web_page::indexHtml(page, "t", "d", "c").find('@'), std::string::npos);
}

} // namespace
