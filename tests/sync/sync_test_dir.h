// A fresh temporary working directory for one test, removed with everything in it afterwards:
// track files are named relative to the working directory.
#pragma once

#include "bytes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

class SyncTestDir : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir_.ok());
    ASSERT_TRUE(cwd_.ok());
  }

  static test_support::Bytes read_file(const std::string &path)
  {
    return test_support::bytesOf(test_support::readFile(path));
  }
  static void write_file(const std::string &path, const test_support::Bytes &bytes)
  {
    ASSERT_TRUE(test_support::writeFile(path, test_support::textOf(bytes))) << path;
  }
  static bool exists(const std::string &path) { return test_support::fileExists(path); }

private:
  test_support::TempDir dir_;
  test_support::WorkingDirectory cwd_{dir_.path()};
};
