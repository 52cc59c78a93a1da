// The POSIX machine: DOS calls on a POSIX host, its terminal as the screen.
//
// The file in its sections, in this order; keep them so. The calls follow
// the sections of platform/dos.h, each defined in the section of its name
// (the short ones inside the class). What both real machines answer alike
// is in platform/real_dos.h, the base of the class.
//   Host helpers       paths, the program's own path, the standard handles
//   PosixCall          what a host call works on, for its failure
//   class PosixDos     every call, in the order of dos.h
//   Making and ending the machine
//                      the start-up state, the terminal, held output
//   Host calls in DOS terms
//                      lookup(), call() with this host's part of the
//                      critical-error event, opened()
//   Process            stack room, Ctrl-Break, exec, terminate
//   Files and devices  create, open, close, seek, read, write, device
//                      information, commit, lock, copy_rest, names, identities
//   The host's shell   shell_name
//   Console            the direct output, the console set-up
//   BIOS wait          delay
//   The host's machine make_posix_dos(), posix_dos()
#include "platform/posix/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include "platform/ascii.h"
#include "platform/dos_names.h"
#include "platform/posix/buffers.h"
#include "platform/posix/errors.h"
#include "platform/posix/names.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"
#include "platform/real_dos.h"
#include "platform/shell_words.h"

extern char** environ;

namespace vt {
namespace {

// ---- Host helpers ----------------------------------------------------------
constexpr uint16_t kDriveC = 0x0002;  // device information of a file on drive C:
constexpr uint8_t kDriveNumberC = 3;  // 47h numbering: 0 default, 1 A:

std::string parent_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// fsync, 0 or -1 with errno; a file system that cannot sync a file or
// folder has nothing waiting.
long sync_host(int fd) {
  int r;
  do r = ::fsync(fd);
  while (r < 0 && errno == EINTR);
  if (r < 0 && (errno == EINVAL || errno == EROFS || errno == ENOTSUP)) return 0;
  return r;
}

bool is_executable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string real_path(const char* path) {
  char buf[PATH_MAX];
  return ::realpath(path, buf) ? std::string(buf) : std::string();
}

// The host path of the running program.
std::string own_path(const char* argv0) {
#if defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) == 0) {
    std::string p = real_path(buf.c_str());
    if (!p.empty()) return p;
  }
#else
  std::string p = real_path("/proc/self/exe");
  if (!p.empty()) return p;
#endif
  if (argv0 && std::string_view(argv0).find('/') != std::string_view::npos) return real_path(argv0);
  return {};
}

// The companion interpreter: beside the program (the build tree, or both in
// one folder), else where an installed copy keeps it.
std::string companion_path(const std::string& self) {
  if (self.empty()) return {};
  std::string dir = parent_folder(self);
  std::string beside = dir + "/vtcommand";
  if (is_executable(beside)) return beside;
  std::string installed = parent_folder(dir) + "/libexec/vortelan/vtcommand";
  if (is_executable(installed)) return installed;
  return beside;
}

// A closed standard handle would be the next one that an open hands out:
// the program's or the interpreter's files would land on it, and console
// output into them. Each one closed is opened on the null device.
void fill_standard_handles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null > fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

void set_disposition(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
}

// The host arguments of a program started with a DOS command tail: "/C"
// and the command as one argument, or the tail as one.
std::vector<std::string> program_arguments(const std::string& host, std::string_view tail,
                                           const NameCodec& codec) {
  std::vector<std::string> args{host};
  if (tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c') &&
      (tail.size() == 2 || tail[2] == ' ')) {
    args.push_back("/C");
    if (tail.size() > 3) args.push_back(name_to_host(tail.substr(3), codec));
  } else if (!tail.empty()) {
    args.push_back(name_to_host(tail, codec));
  }
  return args;
}

// ---- PosixCall -------------------------------------------------------------
// Where a host call works, for the critical-error information and for how
// its failure is answered.
struct PosixCall : HostCall {
  int fd = -1;
  std::string path;  // host path, for calls by name
  std::optional<bool> character_device;
};

// ---- class PosixDos --------------------------------------------------------
class PosixDos : public RealDos<PosixDos> {
 public:
  PosixDos(int argc, char** argv, size_t tail_max);
  ~PosixDos() override;

  std::string command_tail() override {
    take_process_state();
    return tail_;
  }
  std::vector<std::string> environment() override {
    take_process_state();
    return env_;
  }
  size_t stack_room() override;
  DosResult set_vectors(Vectors v) override {
    // A program that takes termination requests gets them from here on.
    if (v.terminate) take_end_requests();
    return RealDos::set_vectors(std::move(v));
  }
  bool get_break_check() override { return break_check_; }
  void set_break_check(bool on) override;
  DosResult exec(std::string_view program, std::string_view tail) override;
  [[noreturn]] void terminate(uint8_t return_code) override;
  bool borrowed_rights() override { return ::getuid() != ::geteuid() || ::getgid() != ::getegid(); }

  uint8_t current_drive() override { return kDriveNumberC - 1; }
  DosResult current_directory(uint8_t drive, std::string* dir) override;
  DosResult create(std::string_view path, uint16_t attributes) override;
  DosResult create_copy(std::string_view path, uint16_t source) override;
  DosResult create_new(std::string_view path, uint16_t attributes) override;
  DosResult remove(std::string_view path) override;
  DosResult set_attributes(std::string_view path, uint16_t attributes) override;
  DosResult folder_names(std::string_view folder, std::vector<std::string>* names) override;
  DosResult hold_folder(std::string_view folder) override;
  DosResult open(std::string_view path, uint8_t access) override;
  DosResult close(uint16_t handle) override;
  DosResult seek(uint16_t handle, uint8_t origin, int64_t offset, uint64_t* position) override;
  DosResult force_duplicate(uint16_t handle, uint16_t onto) override;
  DosResult read(uint16_t handle, uint8_t* buf, uint16_t count) override;
  DosResult write(uint16_t handle, const uint8_t* buf, uint16_t count) override;
  DosResult read_in_place(uint16_t handle, uint8_t* buf, uint16_t count,
                          const uint8_t** bytes) override;
  DosResult write_in_place(uint16_t handle, const uint8_t* buf, uint16_t count,
                           uint8_t** room) override;
  DosResult get_device_info(uint16_t handle) override;
  DosResult set_device_info(uint16_t handle, uint16_t info) override;
  DosResult commit(uint16_t handle) override;
  DosResult lock(uint16_t handle, uint32_t offset, uint32_t length) override;
  DosResult copy_rest(uint16_t source, uint16_t target) override;
  bool path_identity(std::string_view path, FileId* id) override;
  bool handle_identity(uint16_t handle, FileId* id) override;
  DosResult name_facts(std::string_view path, FileFacts* facts) override;
  DosResult handle_facts(uint16_t handle, FileFacts* facts) override;
  bool wider_rights(uint16_t file, uint16_t than) override;
  DosResult copy_rights(uint16_t from, uint16_t onto) override;
  std::string shell_name(std::string_view path) override;
  void disk_reset() override {
    settle_files();
    ::sync();
  }

  void direct_console_output(uint8_t ch) override;
  uint8_t flush_and_wait_key() override {
    take_termination();
    send_held();
    // A run asked to end waits for no key.
    if (termination_requested()) return 0;
    return terminal().flush_and_wait_key();
  }
  void delay(unsigned milliseconds) override;
  bool screen_teletype() override { return terminal().teletype(); }
  DosResult set_up_console() override;

  // The command tail and the environment, from `argv` and the host
  // environment. The program's machine makes them at their first use, so
  // that making the machine asks the host for no memory.
  void take_process_state();

 private:
  friend class RealDos<PosixDos>;
  // The keyboard and the screen that RealDos hands its calls on to.
  Terminal& screen() { return terminal(); }
  // A keyboard call may wait: a termination request is taken first, and
  // what is held is sent.
  void before_key() {
    take_termination();
    send_held();
  }

  struct HandleInfo {
    std::string folder;  // for committing the directory entry
    int access = -1;     // of open; -1 for create (both ways)
    bool console = false;
    bool raw = false;
    std::unique_ptr<ReadAhead> ahead;     // a regular file opened for reading
    std::unique_ptr<WriteGather> gather;  // a regular file opened for writing
    std::unique_ptr<WriteBehind> behind;  // a regular file made by create
  };

  // Runs one host call, which answers a value or -1 with errno, in DOS terms:
  // a host error becomes a DOS error code, or a critical-error event for the
  // installed handler.
  template <class Attempt>
  DosResult call(Attempt attempt, const PosixCall& where);
  // The host path of a DOS path, or the DOS error that refuses it.
  std::optional<std::string> lookup(std::string_view path, uint16_t* error);
  // The same for a path that must name a file: one that names a folder by
  // its separator or dots alone is refused with 3.
  std::optional<std::string> file_lookup(std::string_view path, uint16_t* error);
  // A call by name that writes under `host`, and that DOS may not ignore.
  static PosixCall writing_call(const std::string& host);

  // The folder hold_folder() holds: its host path as lookup() spells it,
  // a handle on it, and its entries (host spellings), read once.
  struct HeldFolder {
    std::string host;
    int fd = -1;
    bool path_only = false;  // a handle that names the folder, and reads nothing of it
    bool read = false;
    int read_error = 0;  // why the reading failed
    std::vector<std::string> names;
  };
  // Where a call by name starts: the held folder and the entry's name in
  // it, or the working folder and the whole host path.
  struct At {
    int dir = AT_FDCWD;
    std::string name;
    const char* c_str() const { return name.c_str(); }
  };
  bool in_held_folder(const std::string& dir) const {
    return folder_.fd >= 0 && (dir.empty() ? std::string(".") : dir) == folder_.host;
  }
  At at(const std::string& host) const;
  // The held folder's entries, read at its first need; nothing when they
  // could not be read.
  const std::vector<std::string>* held_names();
  // The search of lookup(): in the held folder, from its one reading.
  std::optional<std::string> search(const std::string& dir, const std::string& spelt,
                                    bool* ambiguous);
  // What the program itself makes and removes keeps the reading true.
  void entered(const std::string& host);
  void left(const std::string& host);
  // Makes the change of the entries of `folder` lasting, through the held
  // folder's handle where it is that one: 0, or -1 with errno. A folder that
  // went away has nothing left to make lasting.
  long sync_entries(const std::string& folder);
  void let_folder_go();
  DosResult opened(int fd, const std::string& host, int access);
  // Creates with `mode` (less the umask); an existing file is given `rights`,
  // when there are any, before its old bytes go.
  DosResult create_file(std::string_view path, mode_t mode, std::optional<mode_t> rights);
  DosResult write_through(uint16_t handle, const uint8_t* buf, uint16_t count);
  // The steps of write_through.
  DosResult hold_output(const uint8_t* buf, uint16_t count);
  DosResult cut_at_position(uint16_t handle, HandleInfo* info, const PosixCall& where);
  DosResult write_file(uint16_t handle, HandleInfo* info, const uint8_t* buf, uint16_t count,
                       const PosixCall& where);
  // The steps of exec.
  std::optional<std::string> program_host_path(std::string_view program, uint16_t* error);
  void start_dispositions(posix_spawnattr_t* attr) const;
  std::vector<char*> child_environment();
  DosResult spawn_failure(int rc, const std::string& host);
  void leave_terminal();
  // Sends the console output that is held back: before anything that may
  // wait (a host file call, a key wait, another program) and before output
  // that bypasses the hold.
  void send_held();
  // A termination request goes to the program's handler, once, at the
  // next call made while the handler is in force; it raises there.
  void take_termination() {
    if (!termination_requested() || termination_taken_ || !vectors_.terminate) return;
    termination_taken_ = true;
    vectors_.terminate();
  }
  // Held writes go to their files and read-aheads are given back, so that
  // another program finds every file as the DOS calls left it.
  void settle_files();
  Terminal& terminal();
  HeldOutput& held();
  bool held_empty() const { return !held_ || held_->empty(); }

  // The record of a handle, remembered for each direction: the conversion
  // reads one file and writes another, a block at a time.
  struct LastHandle {
    int fd = -1;
    HandleInfo* info = nullptr;
  };
  HandleInfo* handle_info(LastHandle& last, uint16_t handle) {
    if (last.fd != handle) {
      auto it = handles_.find(handle);
      if (it == handles_.end()) return nullptr;
      last = {handle, &it->second};
    }
    return last.info;
  }

  NameCodec codec_;
  int argc_ = 0;
  char** argv_ = nullptr;
  size_t tail_max_ = kCommandTailMax;
  uintptr_t stack_top_ = 0;
  bool process_state_taken_ = false;
  std::string tail_;
  std::vector<std::string> env_;
  std::string supplied_comspec_;    // "COMSPEC=..." in host bytes, when we supply it
  std::string companion_dos_;       // the supplied COMSPEC as the program sees it
  std::string companion_host_;      // and the host path it names
  bool termination_taken_ = false;  // handed to the program's handler once
  bool break_check_ = true;
  struct sigaction start_sigint_ = {};
  struct sigaction start_sigquit_ = {};
  struct sigaction start_sigpipe_ = {};
  struct sigaction start_sigxfsz_ = {};
  std::map<int, HandleInfo> handles_;
  LastHandle last_read_;  // forgotten at every close
  LastHandle last_write_;
  bool utf8_ = false;
  bool stdout_tty_ = false;
  bool hold_stdout_ = false;          // standard output is redirected and not one of our files
  std::unique_ptr<HeldOutput> held_;  // made when first needed, or at console set-up
  int screen_fd_ = -1;                // /dev/tty opened for the screen, when we opened it
  std::unique_ptr<Terminal> term_;
  HeldFolder folder_;
};

// ---- Making and ending the machine -----------------------------------------

PosixDos::PosixDos(int argc, char** argv, size_t tail_max)
    : argc_(argc), argv_(argv), tail_max_(tail_max) {
  fill_standard_handles();
  utf8_ = host_charset_is_utf8();
  codec_ = host_name_codec(utf8_);
  stdout_tty_ = ::isatty(1);
  hold_stdout_ = !stdout_tty_;

  // The arguments and the environment sit at the top of the stack.
  int here = 0;
  stack_top_ = reinterpret_cast<uintptr_t>(&here);
  for (char** e = environ; e && *e; ++e) {
    stack_top_ = std::max(stack_top_, reinterpret_cast<uintptr_t>(*e) + std::strlen(*e) + 1);
  }

  // Ctrl-Break checking is on at start; writes to a closed pipe answer an
  // error, and so does a write past the file-size limit (a full disk).
  ::sigaction(SIGINT, nullptr, &start_sigint_);
  ::sigaction(SIGQUIT, nullptr, &start_sigquit_);
  ::sigaction(SIGPIPE, nullptr, &start_sigpipe_);
  ::sigaction(SIGXFSZ, nullptr, &start_sigxfsz_);
  set_disposition(SIGPIPE, SIG_IGN);
  set_disposition(SIGXFSZ, SIG_IGN);
}

PosixDos::~PosixDos() {
  let_folder_go();
  settle_files();
  send_held();
  term_.reset();
  if (screen_fd_ >= 0) ::close(screen_fd_);
}

void PosixDos::take_process_state() {
  if (process_state_taken_) return;
  std::string line;
  for (int i = 1; i < argc_; ++i) {
    if (i > 1) line += ' ';
    line += argv_[i];
  }
  tail_ = text_to_dos(line, codec_);
  if (tail_.size() > tail_max_) tail_.resize(tail_max_);
  tail_ += '\r';

  bool comspec = false;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = name_to_dos(*e, codec_);
    if (entry.rfind("COMSPEC=", 0) == 0) comspec = true;
    env_.push_back(std::move(entry));
  }
  if (!comspec) {
    std::string companion = companion_path(own_path(argc_ > 0 ? argv_[0] : nullptr));
    if (!companion.empty()) {
      companion_dos_ = dos_path_of(companion, codec_);
      companion_host_ = companion;
      env_.push_back("COMSPEC=" + companion_dos_);
      supplied_comspec_ = "COMSPEC=" + dos_path_of(companion, NameCodec{});
    }
  }
  process_state_taken_ = true;
}

Terminal& PosixDos::terminal() {
  if (!term_) {
    int screen = -1;
    if (stdout_tty_) {
      screen = 1;
    } else if (::isatty(0)) {
      screen_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      screen = screen_fd_;
    }
    term_ = std::make_unique<Terminal>(0, screen, utf8_);
  }
  return *term_;
}

HeldOutput& PosixDos::held() {
  if (!held_) held_ = std::make_unique<HeldOutput>();
  return *held_;
}

void PosixDos::send_held() {
  if (!held_empty()) held_->send(kStdOut);
  if (term_) term_->flush();
}

void PosixDos::settle_files() {
  for (auto& [fd, info] : handles_) {
    // A failure stays with the held bytes and is met by the next call.
    if (info.gather) info.gather->flush(fd);
    if (info.ahead) info.ahead->give_back(fd);
  }
}

void PosixDos::leave_terminal() {
  if (term_) {
    term_->flush();
    term_->restore();
  }
}

// ---- Host calls in DOS terms -----------------------------------------------

std::optional<std::string> PosixDos::lookup(std::string_view path, uint16_t* error) {
  // Only a name from the root asks where the working folder is.
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  std::vector<char> cwd(1, '\0');
  if (!rest.empty() && is_dos_separator(rest[0])) {
    cwd.resize(PATH_MAX);
    while (!::getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) {
        cwd[0] = '\0';
        break;
      }
      cwd.resize(cwd.size() * 2);
    }
  }
  HostLookup found = host_lookup(path, codec_, cwd.data(),
                                 [this](const std::string& dir, const std::string& spelt,
                                        bool* ambiguous) { return search(dir, spelt, ambiguous); });
  *error = found.error == HostLookup::kAmbiguous ? kDosBadName : kDosPathNotFound;
  return found.path;
}

std::optional<std::string> PosixDos::file_lookup(std::string_view path, uint16_t* error) {
  std::optional<std::string> host = lookup(path, error);
  if (host && names_no_file(path)) {
    *error = kDosPathNotFound;
    return std::nullopt;
  }
  return host;
}

PosixCall PosixDos::writing_call(const std::string& host) {
  PosixCall where;
  where.path = host;
  where.writing = true;
  where.ignorable = false;
  return where;
}

PosixDos::At PosixDos::at(const std::string& host) const {
  size_t slash = host.rfind('/');
  if (!in_held_folder(parent_folder(host)) || host == "/") return {AT_FDCWD, host};
  return {folder_.fd, slash == std::string::npos ? host : host.substr(slash + 1)};
}

const std::vector<std::string>* PosixDos::held_names() {
  if (!folder_.read) {
    folder_.read = true;
    std::optional<std::vector<std::string>> names = folder_entries(folder_.fd, ".");
    if (!names) {
      folder_.read_error = errno;
      return nullptr;
    }
    folder_.names = std::move(*names);
  }
  return folder_.read_error ? nullptr : &folder_.names;
}

std::optional<std::string> PosixDos::search(const std::string& dir, const std::string& spelt,
                                            bool* ambiguous) {
  if (!in_held_folder(dir)) return find_entry(dir, spelt, ambiguous);
  *ambiguous = false;
  struct stat st;
  if (::fstatat(folder_.fd, spelt.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return spelt;
  const std::vector<std::string>* names = held_names();
  if (!names) return std::nullopt;
  return case_match(*names, spelt, ambiguous);
}

void PosixDos::entered(const std::string& host) {
  At where = at(host);
  if (where.dir == AT_FDCWD || !folder_.read) return;
  std::vector<std::string>& names = folder_.names;
  if (std::find(names.begin(), names.end(), where.name) == names.end()) {
    names.push_back(where.name);
  }
}

void PosixDos::left(const std::string& host) {
  At where = at(host);
  if (where.dir == AT_FDCWD || !folder_.read) return;
  std::vector<std::string>& names = folder_.names;
  names.erase(std::remove(names.begin(), names.end(), where.name), names.end());
}

long PosixDos::sync_entries(const std::string& folder) {
  bool held = in_held_folder(folder) && !folder_.path_only;
  int dir = held ? folder_.fd : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  long r = sync_host(dir);
  int err = errno;
  if (!held) ::close(dir);
  errno = err;
  return r;
}

void PosixDos::let_folder_go() {
  if (folder_.fd >= 0) ::close(folder_.fd);
  folder_ = HeldFolder{};
}

template <class Attempt>
DosResult PosixDos::call(Attempt attempt, const PosixCall& where) {
  int retries = 1;
  for (;;) {
    long value = attempt();
    if (value >= 0) return {static_cast<uint16_t>(value), kDosOk};
    int err = errno;
    // A call that a termination request interrupted is not made again:
    // the program's handler ends the run from here.
    if (err == EINTR) take_termination();
    auto missing_folder = [&] {
      return err == ENOENT && !where.path.empty() && !is_folder(parent_folder(where.path));
    };
    auto event = [&] {
      CriticalError e;
      e.drive = kDriveNumberC - 1;
      if (where.character_device) {
        e.character_device = *where.character_device;
      } else {
        struct stat st;
        bool known = where.fd >= 0 ? ::fstat(where.fd, &st) == 0
                                   : !where.path.empty() && ::stat(where.path.c_str(), &st) == 0;
        e.character_device = known && S_ISCHR(st.st_mode);
      }
      return e;
    };
    std::optional<DosResult> answer =
        answer_failure(dos_failure(err), missing_folder, where, event, retries);
    if (answer) return *answer;
  }
}

DosResult PosixDos::opened(int fd, const std::string& host, int access) {
  if (fd > 0xFFFF) {
    ::close(fd);
    return refuse(kDosNoHandles);
  }
  HandleInfo info;
  info.folder = parent_folder(host);
  info.access = access;
  info.console = host == "/dev/tty";
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (access == kAccessRead) info.ahead = std::make_unique<ReadAhead>();
    if (access == kAccessWrite) info.gather = std::make_unique<WriteGather>();
    if (access < 0) info.behind = std::make_unique<WriteBehind>();
  }
  handles_[fd] = std::move(info);
  return {static_cast<uint16_t>(fd), kDosOk};
}

// ---- Process ---------------------------------------------------------------

size_t PosixDos::stack_room() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return SIZE_MAX;
  }
  int here = 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(&here);
  size_t used = at < stack_top_ ? stack_top_ - at : 0;
  return limit.rlim_cur > used ? static_cast<size_t>(limit.rlim_cur - used) : 0;
}

void PosixDos::set_break_check(bool on) {
  break_check_ = on;
  if (on) {
    ::sigaction(SIGINT, &start_sigint_, nullptr);
  } else {
    set_disposition(SIGINT, SIG_IGN);
  }
}

// The interpreter we supplied is found by its host path, whatever its
// folders are named; any other program by its DOS path.
std::optional<std::string> PosixDos::program_host_path(std::string_view program, uint16_t* error) {
  if (!companion_dos_.empty() && program == companion_dos_) return companion_host_;
  return lookup(program, error);
}

// The child gets the dispositions found at start for the signals we
// changed for ourselves; SIGINT is as the caller set it. SIGINT and
// SIGQUIT, which we ignore while it runs, go back to their defaults where
// they were not ignored.
void PosixDos::start_dispositions(posix_spawnattr_t* attr) const {
  sigset_t defaults;
  sigemptyset(&defaults);
  if (break_check_ && start_sigint_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (start_sigquit_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  if (start_sigpipe_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGPIPE);
  if (start_sigxfsz_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(attr, &defaults);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF);
}

// The interpreter inherits the environment with the COMSPEC we supplied.
std::vector<char*> PosixDos::child_environment() {
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) envp.push_back(*e);
  if (!supplied_comspec_.empty()) envp.push_back(supplied_comspec_.data());
  envp.push_back(nullptr);
  return envp;
}

// What DOS answers for a program the host could not start.
DosResult PosixDos::spawn_failure(int rc, const std::string& host) {
  if (rc == ENOMEM || rc == EAGAIN) return refuse(kDosNoMemory);
  if (rc == ENOENT && !is_folder(parent_folder(host))) return refuse(kDosPathNotFound);
  DosFailure f = dos_failure(rc);
  return refuse(f.error, f.extended);
}

DosResult PosixDos::exec(std::string_view program, std::string_view tail) {
  take_process_state();  // the COMSPEC we supply goes with the environment
  uint16_t error = kDosOk;
  std::optional<std::string> host = program_host_path(program, &error);
  if (!host) return refuse(error);
  std::vector<std::string> args = program_arguments(*host, tail, codec_);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  start_dispositions(&attr);

  settle_files();
  send_held();
  leave_terminal();
  pid_t pid = 0;
  std::vector<char*> envp = child_environment();
  // As system(3) does: a Ctrl+C or a quit typed while the interpreter runs
  // is the interpreter's alone, and the run goes on to its backup check.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction our_sigint = {};
  struct sigaction our_sigquit = {};
  ::sigaction(SIGINT, &ignore, &our_sigint);
  ::sigaction(SIGQUIT, &ignore, &our_sigquit);
  int rc = posix_spawn(&pid, host->c_str(), nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  int status = 0;
  if (rc == 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::sigaction(SIGINT, &our_sigint, nullptr);
  ::sigaction(SIGQUIT, &our_sigquit, nullptr);
  if (rc != 0) return spawn_failure(rc, *host);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kInterpreterNoMemory) return refuse(kDosNoMemory);
  return {};
}

void PosixDos::terminate(uint8_t return_code) {
  settle_files();
  send_held();
  leave_terminal();
  // Asked to end: ended by that signal, as the one who asked expects.
  end_by_termination();
  std::exit(return_code);
}

// ---- Files and devices -----------------------------------------------------

DosResult PosixDos::current_directory(uint8_t drive, std::string* dir) {
  if (drive != 0 && drive != kDriveNumberC) return refuse(kDosInvalidDrive);
  std::vector<char> buf(PATH_MAX);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return refuse(kDosPathNotFound);
    buf.resize(buf.size() * 2);
  }
  *dir = dos_directory(buf.data(), codec_);
  return {};
}

DosResult PosixDos::create(std::string_view path, uint16_t attributes) {
  take_termination();
  // A read-only file is still written through the handle that created it.
  return create_file(path, (attributes & 0x01) ? 0444 : 0666, std::nullopt);
}

// The target of a copy is made with its owner's rights only, and an
// existing one is given no more: the run gives the backup the input's
// group, access entries and rights afterwards, so no other user can read
// it meanwhile (a setgid folder's group, a folder's default access entries).
DosResult PosixDos::create_copy(std::string_view path, uint16_t source) {
  struct stat st;
  if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) return create(path, 0);
  return create_file(path, 0600, st.st_mode & 0600);
}

DosResult PosixDos::create_file(std::string_view path, mode_t mode, std::optional<mode_t> rights) {
  send_held();  // a create may wait on the host
  uint16_t error = kDosOk;
  std::optional<std::string> host = file_lookup(path, &error);
  if (!host) return refuse(error);
  PosixCall where = writing_call(*host);
  At name = at(*host);
  int fd = -1;
  DosResult r = call(
      [&]() -> long {
        // A name with no entry is made anew, never through a symbolic link
        // to nothing, which would write elsewhere than the name says (as
        // cp refuses to); nothing waits on a FIFO.
        struct stat entry;
        bool made = ::fstatat(name.dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0;
        int flags = (made ? O_CREAT | O_EXCL : 0) | (rights ? 0 : O_TRUNC) | O_CLOEXEC | O_NOCTTY |
                    O_NONBLOCK;
        if (!made && S_ISLNK(entry.st_mode) && ::faccessat(name.dir, name.c_str(), F_OK, 0) != 0) {
          errno = EACCES;
          return -1;
        }
        do fd = ::openat(name.dir, name.c_str(), flags | O_RDWR, mode);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EACCES) {
          do fd = ::openat(name.dir, name.c_str(), flags | O_WRONLY, mode);
          while (fd < 0 && errno == EINTR);
        }
        if (fd < 0 && made && errno == EEXIST) errno = EACCES;  // made meanwhile, or a link
        if (fd < 0) return -1;
        struct stat st;
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
          ::close(fd);
          errno = EACCES;  // no file DOS could write
          return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (rights && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            (((st.st_mode & 07777) != *rights && ::fchmod(fd, *rights) != 0) ||
             ::ftruncate(fd, 0) != 0)) {
          int err = errno;
          ::close(fd);
          errno = err;
          return -1;
        }
        return 0;
      },
      where);
  if (r.failed()) return r;
  entered(*host);
  return opened(fd, *host, -1);
}

// O_EXCL with O_CREAT never follows a symbolic link: any entry there,
// live, dangling or of another kind, answers 80.
DosResult PosixDos::create_new(std::string_view path, uint16_t attributes) {
  take_termination();
  send_held();
  uint16_t error = kDosOk;
  std::optional<std::string> host = file_lookup(path, &error);
  if (!host) return refuse(error);
  PosixCall where = writing_call(*host);
  At name = at(*host);
  int fd = -1;
  bool exists = false;
  DosResult r = call(
      [&]() -> long {
        do
          fd = ::openat(name.dir, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOCTTY,
                        (attributes & 0x01) ? 0444 : 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EEXIST) {
          exists = true;
          return 0;
        }
        return fd < 0 ? -1 : 0;
      },
      where);
  if (r.failed()) return r;
  if (exists) return refuse(kDosFileExists);
  entered(*host);
  return opened(fd, *host, kAccessReadWrite);
}

DosResult PosixDos::remove(std::string_view path) {
  take_termination();
  send_held();
  uint16_t error = kDosOk;
  std::optional<std::string> host = file_lookup(path, &error);
  if (!host) return refuse(error);
  At name = at(*host);
  struct stat st;
  if (::fstatat(name.dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    return refuse(kDosAccessDenied);
  }
  DosResult r =
      call([&]() -> long { return ::unlinkat(name.dir, name.c_str(), 0); }, writing_call(*host));
  if (r.failed()) return r;
  left(*host);
  // The entry is gone; a folder that cannot be synced has nothing waiting.
  sync_entries(parent_folder(*host));
  return r;
}

// The read-only attribute is the owner's write right; a symbolic link's
// target is not the name's to change.
DosResult PosixDos::set_attributes(std::string_view path, uint16_t attributes) {
  take_termination();
  send_held();
  uint16_t error = kDosOk;
  std::optional<std::string> host = lookup(path, &error);
  if (!host) return refuse(error);
  At name = at(*host);
  struct stat st;
  if (::fstatat(name.dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return refuse(errno == ENOENT ? uint16_t{kDosFileNotFound} : dos_failure(errno).error);
  }
  if (!S_ISREG(st.st_mode)) return refuse(kDosAccessDenied);
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & 0x01) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (mode == (st.st_mode & 07777)) return {};
  PosixCall where;
  where.path = *host;
  where.writing = true;
  return call([&]() -> long { return ::fchmodat(name.dir, name.c_str(), mode, 0); }, where);
}

DosResult PosixDos::folder_names(std::string_view folder, std::vector<std::string>* names) {
  take_termination();
  send_held();
  uint16_t error = kDosOk;
  std::optional<std::string> host = lookup(folder, &error);
  if (!host) return refuse(error);
  // The held folder answers from its one reading.
  std::optional<std::vector<std::string>> read;
  const std::vector<std::string>* entries = nullptr;
  if (in_held_folder(*host)) {
    entries = held_names();
    errno = folder_.read_error;
  } else if ((read = folder_entries(AT_FDCWD, *host))) {
    entries = &*read;
  }
  if (!entries) {
    return refuse(errno == ENOENT || errno == ENOTDIR ? uint16_t{kDosPathNotFound}
                                                      : dos_failure(errno).error);
  }
  names->clear();
  for (const std::string& name : *entries) names->push_back(name_to_dos(name, codec_));
  return {};
}

// A folder the user may search but not read is held by its name alone,
// where the host has such handles.
DosResult PosixDos::hold_folder(std::string_view folder) {
  take_termination();
  send_held();
  uint16_t error = kDosOk;
  std::optional<std::string> host = lookup(folder, &error);
  if (!host) return refuse(error);
  if (in_held_folder(*host)) return {};  // held already, and read at most once
  bool path_only = false;
  int fd;
  do fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
#if defined(O_PATH)
  if (fd < 0 && errno == EACCES) {
    fd = ::open(host->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    path_only = fd >= 0;
  }
#endif
  if (fd < 0) {
    return refuse(errno == ENOENT || errno == ENOTDIR ? uint16_t{kDosPathNotFound}
                                                      : dos_failure(errno).error);
  }
  let_folder_go();
  folder_.host = *host;
  folder_.fd = fd;
  folder_.path_only = path_only;
  return {};
}

DosResult PosixDos::open(std::string_view path, uint8_t access) {
  take_termination();
  // The access code is looked at before the name, as DOS does.
  int flags;
  switch (access & 0x07) {
    case 0:
      flags = O_RDONLY;
      break;
    case 1:
      flags = O_WRONLY;
      break;
    case 2:
      flags = O_RDWR;
      break;
    default:
      return refuse(kDosInvalidAccess);
  }
  send_held();  // an open may wait on the host
  uint16_t error = kDosOk;
  std::optional<std::string> host = file_lookup(path, &error);
  if (!host) return refuse(error);
  // A FIFO or a block device is no file to DOS; and the open does not
  // wait, should one come meanwhile. (A socket is never opened: the host
  // answers that no device is there.)
  At name = at(*host);
  struct stat kind;
  if (::fstatat(name.dir, name.c_str(), &kind, 0) == 0 &&
      (S_ISFIFO(kind.st_mode) || S_ISBLK(kind.st_mode))) {
    return refuse(kDosAccessDenied);
  }
  flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  PosixCall where;
  where.path = *host;
  where.writing = (access & 0x07) != 0;
  where.ignorable = false;
  int fd = -1;
  DosResult r = call(
      [&]() -> long {
        do fd = ::openat(name.dir, name.c_str(), flags);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return -1;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
          ::close(fd);
          errno = EISDIR;  // a folder is no file to DOS
          return -1;
        }
        if (::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISBLK(st.st_mode))) {
          ::close(fd);
          errno = EACCES;  // no file to DOS
          return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return 0;
      },
      where);
  if (r.failed()) return r;
  return opened(fd, *host, access & 0x07);
}

DosResult PosixDos::close(uint16_t handle) {
  if (handle == kStdOut) {
    send_held();
    hold_stdout_ = false;
  }
  std::unique_ptr<WriteGather> gather;
  auto it = handles_.find(handle);
  if (it != handles_.end()) gather = std::move(it->second.gather);
  if (gather && !gather->empty()) send_held();
  struct stat st;
  PosixCall where;
  where.character_device = ::fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
  where.retryable = false;  // the handle is released whatever close answers
  where.writing = gather && !gather->empty();
  last_read_ = last_write_ = {};
  handles_.erase(handle);
  return call(
      [&]() -> long {
        // Held bytes go first; the handle is released even when they fail.
        int sent = 0;
        int sent_errno = 0;
        if (gather) {
          sent = gather->flush(handle);
          sent_errno = errno;
          gather->release(handle);
          gather.reset();
        }
        int r = ::close(handle);
        if (sent < 0) {
          errno = sent_errno;
          return -1;
        }
        return (r < 0 && errno != EINTR) ? -1 : 0;
      },
      where);
}

DosResult PosixDos::seek(uint16_t handle, uint8_t origin, int64_t offset, uint64_t* position) {
  if (origin > kSeekEnd) return refuse(kDosInvalidFunction);
  auto it = handles_.find(handle);
  // The host works from the DOS position.
  if (it != handles_.end()) {
    if (it->second.ahead) it->second.ahead->give_back(handle);
    if (it->second.gather && it->second.gather->flush(handle) < 0) {
      return refuse(dos_failure(errno).error);
    }
  }
  int whence = origin == kSeekStart ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) return refuse(errno == EBADF ? kDosInvalidHandle : kDosInvalidFunction);
  if (position) *position = static_cast<uint64_t>(at);
  return {};
}

// Standard output that must not reach its file goes where standard error
// does; what was held for it was written to its old place, as DOS's writes
// would have been.
DosResult PosixDos::force_duplicate(uint16_t handle, uint16_t onto) {
  if (::fcntl(handle, F_GETFD) < 0) return refuse(kDosInvalidHandle);
  if (onto == kStdOut) send_held();
  if (::dup2(handle, onto) < 0) return refuse(kDosInvalidHandle);
  handles_.erase(onto);
  if (onto == kStdOut) {
    hold_stdout_ = false;
    stdout_tty_ = false;  // written as it is, wherever it goes now
  }
  return {};
}

DosResult PosixDos::read(uint16_t handle, uint8_t* buf, uint16_t count) {
  take_termination();
  auto it = handles_.find(handle);
  // DOS refuses the other direction on a handle it opened with 5, devices
  // included, where the host would answer "bad handle".
  if (it != handles_.end() && it->second.access == kAccessWrite) return refuse(kDosAccessDenied);
  ReadAhead* ahead = it != handles_.end() ? it->second.ahead.get() : nullptr;
  if (!ahead || ahead->held() < count) send_held();
  PosixCall where;
  where.fd = handle;
  return call(
      [&]() -> long {
        if (ahead) return ahead->read(handle, buf, count);
        ssize_t n;
        do n = ::read(handle, buf, count);
        while (n < 0 && try_again(errno));
        return n;
      },
      where);
}

DosResult PosixDos::read_in_place(uint16_t handle, uint8_t* buf, uint16_t count,
                                  const uint8_t** bytes) {
  HandleInfo* info = handle_info(last_read_, handle);
  ReadAhead* ahead = info ? info->ahead.get() : nullptr;
  if (!ahead || count >= kHostDirect) {
    *bytes = buf;
    return read(handle, buf, count);
  }
  if (ahead->held() >= count) {
    // The usual case asks nothing of the host, so nothing can fail.
    ahead->view(handle, count, bytes);
    return {count, kDosOk};
  }
  send_held();
  PosixCall where;
  where.fd = handle;
  const uint8_t* at = buf;
  DosResult r = call([&]() -> long { return ahead->view(handle, count, &at); }, where);
  *bytes = r.failed() ? buf : at;
  return r;
}

DosResult PosixDos::write(uint16_t handle, const uint8_t* buf, uint16_t count) {
  take_termination();
  // The one call made for every console item: kept short.
  if (handle == kStdOut && hold_stdout_ && count > 0 && held_ && held_->add(buf, count)) {
    if (held_->due()) send_held();
    return {count, kDosOk};
  }
  return write_through(handle, buf, count);
}

DosResult PosixDos::write_in_place(uint16_t handle, const uint8_t* buf, uint16_t count,
                                   uint8_t** room) {
  HandleInfo* info = handle_info(last_write_, handle);
  // Standard output may be held or on the terminal: the whole write decides.
  WriteGather* gather = info && handle != kStdOut ? info->gather.get() : nullptr;
  DosResult r{count, kDosOk};
  if (gather && count > 0 && gather->holds(count)) {
    // The usual case asks nothing of the host, so nothing can fail.
    gather->write(handle, buf, count);
  } else {
    r = write(handle, buf, count);  // a write closes no handle: `info` holds
  }
  if (!r.failed() && gather) {
    if (uint8_t* at = gather->room(count)) *room = at;
  }
  return r;
}

DosResult PosixDos::write_through(uint16_t handle, const uint8_t* buf, uint16_t count) {
  if (handle == kStdOut && hold_stdout_ && count > 0) return hold_output(buf, count);
  auto it = handles_.find(handle);
  HandleInfo* info = it != handles_.end() ? &it->second : nullptr;
  if (info && info->access == kAccessRead) return refuse(kDosAccessDenied);
  PosixCall where;
  where.fd = handle;
  where.writing = true;
  where.ignore_value = count;
  if (count == 0) return cut_at_position(handle, info, where);
  if (handle == kStdOut && stdout_tty_) {
    terminal().write(std::string_view(reinterpret_cast<const char*>(buf), count));
    return {count, kDosOk};
  }
  return write_file(handle, info, buf, count, where);
}

// Redirected standard output is held, to go out in large writes.
DosResult PosixDos::hold_output(const uint8_t* buf, uint16_t count) {
  send_held();
  held().add(buf, count);
  return {count, kDosOk};
}

// A write of 0 bytes cuts a file at the current position; a device takes
// nothing.
DosResult PosixDos::cut_at_position(uint16_t handle, HandleInfo* info, const PosixCall& where) {
  send_held();
  struct stat st;
  if (::fstat(handle, &st) != 0) return refuse(dos_failure(errno).error);
  if (!S_ISREG(st.st_mode)) return {};
  WriteGather* gather = info ? info->gather.get() : nullptr;
  return call(
      [&]() -> long {
        if (gather && gather->flush(handle) < 0) return -1;
        off_t at = ::lseek(handle, 0, SEEK_CUR);
        if (at < 0) return -1;
        int r;
        do r = ::ftruncate(handle, at);
        while (r < 0 && errno == EINTR);
        if (r == 0 && gather) gather->cut();
        return r;
      },
      where);
}

// Bytes to a file or a device, through the file's write gather when it has
// one; held output goes first unless the gather keeps these bytes.
DosResult PosixDos::write_file(uint16_t handle, HandleInfo* info, const uint8_t* buf,
                               uint16_t count, const PosixCall& where) {
  WriteGather* gather = info ? info->gather.get() : nullptr;
  if (!gather || !gather->holds(count)) send_held();
  WriteBehind* behind = info ? info->behind.get() : nullptr;
  DosResult r = call(
      [&]() -> long {
        return gather ? gather->write(handle, buf, count) : host_write(handle, buf, count);
      },
      where);
  if (behind && !r.failed()) behind->wrote(handle, r.value);
  return r;
}

DosResult PosixDos::get_device_info(uint16_t handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return refuse(dos_failure(errno).error);
  // Pipes and sockets count as files: a redirected DOS standard input is a
  // file too, ended by 1Ah like one.
  if (!S_ISCHR(st.st_mode)) return {kDriveC, kDosOk};
  auto it = handles_.find(handle);
  uint16_t info = kDevCharacter;
  if (it != handles_.end() && it->second.raw) info |= kDevRaw;
  if (::isatty(handle)) {
    if (handle <= kStdErr || (it != handles_.end() && it->second.console)) {
      info |= kDevConsoleIn | kDevConsoleOut;
    }
    return {info, kDosOk};
  }
  struct stat null_st;
  if (::stat("/dev/null", &null_st) == 0 && S_ISCHR(null_st.st_mode) &&
      null_st.st_rdev == st.st_rdev) {
    info |= kDevNul;
  }
  return {info, kDosOk};
}

DosResult PosixDos::set_device_info(uint16_t handle, uint16_t info) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return refuse(dos_failure(errno).error);
  if (!S_ISCHR(st.st_mode)) return refuse(kDosInvalidFunction);
  handles_[handle].raw = (info & kDevRaw) != 0;
  return {};
}

DosResult PosixDos::commit(uint16_t handle) {
  take_termination();
  struct stat st;
  if (::fstat(handle, &st) != 0) return refuse(dos_failure(errno).error);
  if (!S_ISREG(st.st_mode)) return {};  // a device holds nothing to commit
  auto it = handles_.find(handle);
  WriteGather* gather = it != handles_.end() ? it->second.gather.get() : nullptr;
  PosixCall where;
  where.fd = handle;
  where.writing = true;
  if (gather && !gather->empty()) send_held();
  DosResult r = call(
      [&]() -> long {
        if (gather && gather->flush(handle) < 0) return -1;
        return sync_host(handle);
      },
      where);
  if (r.failed()) return r;
  if (it == handles_.end()) return r;
  // Copied: a critical-error handler between tries may close the handle.
  const std::string folder = it->second.folder;
  return call([&] { return sync_entries(folder); }, where);
}

// The host's lock is flock: it belongs to the open file of this handle
// alone, so it holds while the same file is opened and closed through other
// handles, in this process or another. It covers the whole file, whatever
// the region: one lock per file is all the program takes. On Linux an
// open-file-description record lock over the whole file goes with it, so
// that another program's fcntl or lockf lock counts too (and ours counts
// for it); it is a write lock where the handle may write.
DosResult PosixDos::lock(uint16_t handle, uint32_t, uint32_t) {
  // Only files on the drive take locks: the null device, a terminal or a
  // pipe answers as a drive without locks, as on the simulated machine.
  struct stat st;
  if (::fstat(handle, &st) == 0 && !S_ISREG(st.st_mode)) return refuse(kDosInvalidFunction);
  int r;
  do r = ::flock(handle, LOCK_EX | LOCK_NB);
  while (r < 0 && errno == EINTR);
  if (r != 0) {
    if (errno == EWOULDBLOCK || errno == EAGAIN)
      return refuse(kDosLockViolation, kExtLockViolation);
    if (errno == EBADF && ::fcntl(handle, F_GETFD) < 0) return refuse(kDosInvalidHandle);
    if (errno == ENOLCK) return refuse(kDosAccessDenied);  // locks there, but none given
    return refuse(kDosInvalidFunction);                    // a file system without such locks
  }
  bool taken = false;  // the record lock, where the host has one of the open file
#if defined(__linux__) && defined(F_OFD_SETLK)
  int access = ::fcntl(handle, F_GETFL) & O_ACCMODE;
  struct flock region = {};
  region.l_type = access == O_RDONLY ? F_RDLCK : F_WRLCK;
  region.l_whence = SEEK_SET;  // from 0, length 0: the whole file, however long it grows
  do r = ::fcntl(handle, F_OFD_SETLK, &region);
  while (r < 0 && errno == EINTR);
  if (r != 0 && (errno == EAGAIN || errno == EACCES)) {
    ::flock(handle, LOCK_UN);
    return refuse(kDosLockViolation, kExtLockViolation);
  }
  taken = r == 0;
#endif
  // Without such a lock, another program's record lock is looked for: a
  // process-wide lock of our own would go with any close of the file.
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (!taken && ::fcntl(handle, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
    ::flock(handle, LOCK_UN);
    return refuse(kDosLockViolation, kExtLockViolation);
  }
  return {};
}

DosResult PosixDos::copy_rest(uint16_t source, uint16_t target) {
  auto from = handles_.find(source);
  auto to = handles_.find(target);
  struct stat src, dst;
  if (from == handles_.end() || to == handles_.end() || ::fstat(source, &src) != 0 ||
      ::fstat(target, &dst) != 0 || !S_ISREG(src.st_mode) || !S_ISREG(dst.st_mode)) {
    return refuse(kDosInvalidFunction);
  }
  // The host works from the DOS positions: read-ahead goes back, held
  // writes go out.
  if (from->second.ahead) from->second.ahead->give_back(source);
  if (to->second.gather && to->second.gather->flush(target) < 0) return refuse(kDosInvalidFunction);
  WriteBehind* behind = to->second.behind.get();
#if defined(__linux__)
#if defined(FICLONE)
  // A whole file onto an empty one: the file system may share its blocks.
  if (::lseek(source, 0, SEEK_CUR) == 0 && ::lseek(target, 0, SEEK_CUR) == 0 && dst.st_size == 0 &&
      ::ioctl(target, FICLONE, source) == 0) {
    ::lseek(source, 0, SEEK_END);
    ::lseek(target, 0, SEEK_END);
    return {};
  }
#endif
  // Copied inside the host, a stretch at a time so that the disk writes
  // can start behind it. One that moves nothing is left to the reads,
  // which know best where a file ends.
  constexpr size_t kStretch = 8 * 1024 * 1024;
  bool moved = false;
  for (;;) {
    ssize_t n = ::copy_file_range(source, nullptr, target, nullptr, kStretch, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(kDosInvalidFunction);
    if (n == 0) return moved ? DosResult{} : refuse(kDosInvalidFunction);
    moved = true;
    if (behind) behind->wrote(target, static_cast<size_t>(n));
  }
#else
  (void)behind;
  return refuse(kDosInvalidFunction);
#endif
}

// A device is no file: any number of handles may be open on it, so it has
// no identity to compare, as on the simulated drive.
bool PosixDos::path_identity(std::string_view path, FileId* id) {
  uint16_t error = kDosOk;
  std::optional<std::string> host = lookup(path, &error);
  struct stat st;
  if (!host || ::fstatat(at(*host).dir, at(*host).c_str(), &st, 0) != 0 || S_ISCHR(st.st_mode)) {
    return false;
  }
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool PosixDos::handle_identity(uint16_t handle, FileId* id) {
  struct stat st;
  if (::fstat(handle, &st) != 0 || S_ISCHR(st.st_mode)) return false;
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

namespace {

int64_t nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void put_facts(const struct stat& st, FileFacts* facts) {
  facts->kind = S_ISREG(st.st_mode)   ? kKindFile
                : S_ISDIR(st.st_mode) ? kKindFolder
                : S_ISCHR(st.st_mode) ? kKindDevice
                                      : kKindOther;
  facts->links = static_cast<uint32_t>(st.st_nlink);
  facts->id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  facts->length = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
#if defined(__APPLE__)
  facts->modified = nanoseconds(st.st_mtimespec);
  facts->changed = nanoseconds(st.st_ctimespec);
#else
  facts->modified = nanoseconds(st.st_mtim);
  facts->changed = nanoseconds(st.st_ctim);
#endif
  facts->read_only = (st.st_mode & S_IWUSR) == 0;
  facts->owner = st.st_uid == ::geteuid() ? FileFacts::Owner::kUser : FileFacts::Owner::kOther;
  facts->owner_id = st.st_uid;
}

// The entry's own status, not following a link, and whether something is
// mounted on it: a bind mount of a file shares its file system's device,
// so the host is asked where it can tell, in the same call.
bool entry_status(int dir, const std::string& name, const std::string& host, struct stat* st,
                  bool* mount_point) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
  struct statx sx;
  if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0) {
    *st = {};
    st->st_mode = sx.stx_mode;
    st->st_nlink = sx.stx_nlink;
    st->st_uid = sx.stx_uid;
    st->st_gid = sx.stx_gid;
    st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st->st_ino = sx.stx_ino;
    st->st_size = static_cast<off_t>(sx.stx_size);
    st->st_mtim = {static_cast<time_t>(sx.stx_mtime.tv_sec), sx.stx_mtime.tv_nsec};
    st->st_ctim = {static_cast<time_t>(sx.stx_ctime.tv_sec), sx.stx_ctime.tv_nsec};
    if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
      *mount_point = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
      return true;
    }
  } else if (errno != ENOSYS) {
    return false;
  }
#endif
  if (::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  struct stat parent;
  *mount_point = ::stat(parent_folder(host).c_str(), &parent) == 0 && parent.st_dev != st->st_dev;
  return true;
}

// The access entries of a file beyond its permission bits, as the host
// stores them; empty where it has none.
constexpr const char* kAccessEntries = "system.posix_acl_access";
std::string access_entries(int fd) {
#if defined(__linux__)
  std::string value(256, '\0');
  for (;;) {
    ssize_t n = ::fgetxattr(fd, kAccessEntries, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<size_t>(n));
      return value;
    }
    if (errno != ERANGE || value.size() > 65536) return {};
    value.resize(value.size() * 4);
  }
#else
  (void)fd;
  return {};
#endif
}

}  // namespace

DosResult PosixDos::name_facts(std::string_view path, FileFacts* facts) {
  send_held();  // the host may wait on a slow file system
  uint16_t error = kDosOk;
  std::optional<std::string> host = lookup(path, &error);
  if (!host) return refuse(error);
  At name = at(*host);
  struct stat entry;
  bool mount_point = false;
  if (!entry_status(name.dir, name.name, *host, &entry, &mount_point)) {
    if (errno == ENOENT && !is_folder(parent_folder(*host))) return refuse(kDosPathNotFound);
    return refuse(errno == ENOENT ? uint16_t{kDosFileNotFound} : dos_failure(errno).error);
  }
  *facts = FileFacts{};
  struct stat st = entry;
  size_t last = path.find_last_of("\\/:");
  std::string_view component = last == std::string_view::npos ? path : path.substr(last + 1);
  facts->dos_device = ascii_iequal(component, "NUL") || ascii_iequal(component, "CON");
  if (S_ISLNK(entry.st_mode)) {
    facts->link = true;
    if (::fstatat(name.dir, name.c_str(), &st, 0) != 0) {
      put_facts(entry, facts);
      facts->kind = kKindDangling;
      return {};
    }
  }
  put_facts(st, facts);
  facts->mount_point = !facts->link && mount_point;
  return {};
}

DosResult PosixDos::handle_facts(uint16_t handle, FileFacts* facts) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return refuse(kDosInvalidHandle);
  *facts = FileFacts{};
  put_facts(st, facts);
  return {};
}

bool PosixDos::wider_rights(uint16_t file, uint16_t than) {
  struct stat a, b;
  if (::fstat(file, &a) != 0 || ::fstat(than, &b) != 0) return false;
  if ((a.st_mode & 0777 & ~b.st_mode) != 0) return true;
  if ((a.st_mode & 0070) != 0 && a.st_gid != b.st_gid) return true;
  std::string entries = access_entries(file);
  return !entries.empty() && entries != access_entries(than);
}

// The group first, then the access entries, then the bits: until all three
// are set, the target keeps its owner's rights only.
DosResult PosixDos::copy_rights(uint16_t from, uint16_t onto) {
  struct stat src, dst;
  if (::fstat(from, &src) != 0 || ::fstat(onto, &dst) != 0) return refuse(kDosInvalidHandle);
  if (!S_ISREG(src.st_mode) || !S_ISREG(dst.st_mode)) return {};
  mode_t owner_only = src.st_mode & 0700;
  if (::fchmod(onto, owner_only) != 0) return refuse(dos_failure(errno).error);
  uid_t owner = ::geteuid() == 0 ? src.st_uid : static_cast<uid_t>(-1);
  bool group = ::fchown(onto, owner, src.st_gid) == 0 ||
               (owner != static_cast<uid_t>(-1) && ::fchown(onto, -1, src.st_gid) == 0);
  bool entries = true;
  std::string wanted = access_entries(from);
#if defined(__linux__)
  if (!wanted.empty()) {
    entries = ::fsetxattr(onto, kAccessEntries, wanted.data(), wanted.size(), 0) == 0;
  } else if (::fremovexattr(onto, kAccessEntries) != 0) {
    entries = errno == ENODATA || errno == ENOTSUP;
  }
#endif
  if (!group || !entries) return {};  // its owner's rights only
  // Setting the bits after the entries keeps their mask at the input's;
  // less the umask, as cp gives them.
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(onto, src.st_mode & 0777 & ~mask) != 0) return refuse(dos_failure(errno).error);
  if (!wanted.empty()) ::fsetxattr(onto, kAccessEntries, wanted.data(), wanted.size(), 0);
  return {};
}

// ---- The host's shell -------------------------------------------------------

// What the lookup reaches, less the working folder where it lies under it;
// the name as given, with the host's separators, where it reaches nothing
// (or a device the machine serves under that name).
std::string PosixDos::shell_name(std::string_view path) {
  uint16_t error = kDosOk;
  std::optional<std::string> host = lookup(path, &error);
  std::string shown;
  if (host && host->rfind("/dev/", 0) != 0) {
    shown = *host;
    std::vector<char> cwd(PATH_MAX);
    if (::getcwd(cwd.data(), cwd.size())) {
      std::string folder = std::string(cwd.data()) + (cwd[1] != '\0' ? "/" : "");
      if (shown.rfind(folder, 0) == 0 && shown.size() > folder.size()) {
        shown.erase(0, folder.size());
      }
    }
    shown = name_to_dos(shown, codec_);
  } else {
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    shown = std::string(rest);
    std::replace(shown.begin(), shown.end(), '\\', '/');
  }
  return posix_shell_word(shown);
}

// ---- Console ---------------------------------------------------------------

void PosixDos::direct_console_output(uint8_t ch) {
  take_termination();
  // Output held back comes first, so that everything arrives in order (on
  // the terminal, the screen's own holding keeps the order).
  if (!held_empty()) held_->send(kStdOut);
  if (stdout_tty_) {
    char c = static_cast<char>(ch);
    // The report must reach the screen even when the host has no memory
    // for the screen's bookkeeping (or, before the console is set up, for
    // making it): an ASCII byte then goes to the terminal as it is.
    if (term_ || ch >= 0x80) {
      try {
        terminal().write(std::string_view(&c, 1));
        return;
      } catch (const std::bad_alloc&) {
        if (ch >= 0x80) return;
      }
    }
    if (term_) term_->flush();
    while (::write(kStdOut, &c, 1) < 0 && errno == EINTR) {
    }
    return;
  }
  // Failures on a redirected standard output are ignored; after a
  // termination request, so is output that would wait for its reader.
  if (termination_requested() && !writable_now(kStdOut)) return;
  while (::write(kStdOut, &ch, 1) < 0 && errno == EINTR) {
    if (termination_requested()) return;
  }
}

// Made now rather than at first use, so that reporting an error, which may
// come when the host has no memory left, finds them ready.
DosResult PosixDos::set_up_console() {
  if (hold_stdout_) held();
  if (stdout_tty_) terminal();
  return {};
}

// ---- BIOS wait -------------------------------------------------------------

// Held output is not sent first: a key typed before the prompt shows is
// type-ahead, as the key wait after the pause takes it.
void PosixDos::delay(unsigned milliseconds) {
  take_termination();
  struct timespec left {};
  left.tv_sec = static_cast<time_t>(milliseconds / 1000);
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&left, &left) < 0 && errno == EINTR) {
  }
}

}  // namespace

// ---- The host's machine ----------------------------------------------------
std::unique_ptr<Dos> make_posix_dos(int argc, char** argv, size_t tail_max) {
  auto dos = std::make_unique<PosixDos>(argc, argv, tail_max);
  dos->take_process_state();  // `argv` need not outlive the call
  return dos;
}

Dos& posix_dos(int argc, char** argv, size_t tail_max) {
  static PosixDos machine(argc, argv, tail_max);
  return machine;
}

}  // namespace vt
