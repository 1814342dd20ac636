// The scratch directory and input files of the fuzz targets: under TMPDIR (or /tmp), one
// directory per process, which becomes the working directory before the first input, as the
// player and the editor name their files relative to it (a save ordered over the link lands
// there, never in the directory the fuzzer was started from).
#include "fuzz_input.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <unistd.h>

namespace fuzz {

const std::string &scratchDirectory() {
  static const std::string directory = [] {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/shader-system-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("fuzz: cannot make a scratch directory");
      std::abort();
    }
    if (chdir(pattern.c_str()) != 0) {
      std::perror("fuzz: cannot enter the scratch directory");
      std::abort();
    }
    return pattern;
  }();
  return directory;
}

std::string writeInput(const std::string &name, const uint8_t *data, size_t size) {
  const std::string path = scratchDirectory() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  out.close();
  require(out.good(), "the input could not be written to the scratch directory");
  return path;
}

} // namespace fuzz

namespace {

// `path` made absolute against the directory the fuzzer was started in.
char *absolute(const char *start, const std::string &cwd, const char *path) {
  const std::string prefix(start, path);
  const std::string whole = prefix + (path[0] == '/' ? "" : cwd + "/") + path;
  return strdup(whole.c_str());
}

} // namespace

// libFuzzer calls this before it reads its arguments: the corpus folders, input files and
// artifact paths given relative to where it was started still mean those places once the
// working directory is the scratch directory. The copies live as long as the process.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  char here[PATH_MAX];
  if (!getcwd(here, sizeof here))
    return 0;
  const std::string cwd(here);
  const char *const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                   "-features_dir=", "-merge_control_file="};
  for (int i = 1; i < *argc; ++i) {
    const char *arg = (*argv)[i];
    if (arg[0] != '-') {
      (*argv)[i] = absolute(arg, cwd, arg);
      continue;
    }
    for (const char *flag : pathFlags)
      if (std::strncmp(arg, flag, std::strlen(flag)) == 0 && arg[std::strlen(flag)] != '\0')
        (*argv)[i] = absolute(arg, cwd, arg + std::strlen(flag));
  }
  fuzz::scratchDirectory();
  return 0;
}
