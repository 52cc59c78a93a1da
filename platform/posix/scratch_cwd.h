// For tests on the host: a scratch folder that is the working directory
// while a test runs, removed with everything in it afterwards, and whole
// files read and written in it.
#ifndef VORTELAN_PLATFORM_POSIX_SCRATCH_CWD_H_
#define VORTELAN_PLATFORM_POSIX_SCRATCH_CWD_H_

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vt {

struct ScratchCwd {
  std::string dir;
  std::string saved;

  // `pattern` ends in XXXXXX, as mkdtemp wants it.
  bool enter(std::string pattern) {
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    dir = pattern;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    saved = cwd;
    return ::chdir(dir.c_str()) == 0;
  }

  bool leave() {
    if (::chdir(saved.c_str()) != 0) return false;
    return std::system(("rm -rf '" + dir + "'").c_str()) == 0;
  }
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool make_fifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0644) == 0;
}

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_SCRATCH_CWD_H_
