// A temporary working directory for the sync benchmarks, which create track files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

class BenchDir {
public:
  BenchDir()
  {
    char tmpl[] = "/tmp/sync-bench-XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "";
    char cwd[4096];
    old_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ok_ = !dir_.empty() && chdir(dir_.c_str()) == 0;
  }
  ~BenchDir()
  {
    if (chdir(old_.c_str()) == 0 && !dir_.empty())
      (void)system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool ok() const { return ok_; }

private:
  std::string dir_, old_;
  bool ok_ = false;
};
