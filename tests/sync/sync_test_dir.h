// A fresh temporary working directory for one test, removed with everything in it afterwards:
// track files are named relative to the working directory.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

class SyncTestDir : public ::testing::Test {
protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/sync-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override
  {
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }

  static std::vector<unsigned char> read_file(const std::string &path)
  {
    std::vector<unsigned char> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
      return bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
      bytes.push_back((unsigned char)c);
    fclose(f);
    return bytes;
  }
  static void write_file(const std::string &path, const std::vector<unsigned char> &bytes)
  {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
      ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    ASSERT_EQ(fclose(f), 0);
  }
  static bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

private:
  std::string dir_, old_cwd_;
};
