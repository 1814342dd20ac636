// A fresh temporary working directory for one test, removed with everything in it afterwards:
// track files are named relative to the working directory.
#pragma once

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

class SyncTestDir : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir_.ok());
    ASSERT_TRUE(cwd_.ok());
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
  TempDir dir_;
  WorkingDirectory cwd_{dir_.path()};
};
