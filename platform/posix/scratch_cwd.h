// For tests on the host: a scratch folder that is the working directory
// while a test runs, removed with everything in it afterwards, a folder in
// the build tree for the programs a test writes and runs, and whole files
// read and written in them.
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

// Where scratch data goes: $TMPDIR, else /tmp.
inline std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// A pattern for ScratchCwd::enter: a folder named `prefix` and six more
// characters in the temporary folder.
inline std::string scratch_pattern(const std::string& prefix) {
  return temp_folder() + "/" + prefix + "XXXXXX";
}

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

// A folder of its own for the programs a test writes and runs, removed
// with them afterwards. It is in the build tree, because the temporary
// folder may be on a mount that runs no programs (/tmp mounted noexec).
struct ProgramFolder {
  std::string dir;  // empty when it could not be made

  ProgramFolder() {
    std::string root = VORTELAN_TEST_PROGRAMS;
    ::mkdir(root.c_str(), 0755);  // made by the first test that needs it
    std::string pattern = root + "/vtXXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) dir = pattern;
  }
  ~ProgramFolder() {
    if (dir.empty()) return;
    int removed = std::system(("rm -rf '" + dir + "'").c_str());
    (void)removed;  // nothing to do about a folder left behind
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  std::string path(const std::string& name) const { return dir + "/" + name; }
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
