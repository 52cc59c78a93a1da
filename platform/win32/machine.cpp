// The Win32 machine: DOS calls on Windows, its console as the screen.
//
// The file in its sections, in this order; keep them so. The calls follow
// the sections of platform/dos.h, each defined in the section of its name
// (the short ones inside the class). What both real machines answer alike
// is in platform/real_dos.h, the base of the class.
//   Host helpers       wide and narrow strings, the working folder, handles
//   Win32Call          what a host call works on, for its failure
//   class Win32Dos     every call, in the order of dos.h
//   Making and ending the machine
//                      the command line, the console control events, the
//                      console
//   Host calls in DOS terms
//                      the handle table, DOS paths as host paths, call()
//                      with this host's part of the critical-error event,
//                      opened()
//   Process            stack room, exec with its command line, terminate
//   Files and devices  the working folder, create, open, close, seek, read,
//                      write, device information, commit, lock, names,
//                      identities, disk reset
//   Console            the direct output
//   The host's machine make_win32_dos(), win32_dos()
#include "platform/win32/machine.h"

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00  // for the stack limits of the thread
#endif
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/real_dos.h"
#include "platform/win32/console.h"
#include "platform/win32/console_translation.h"
#include "platform/win32/errors.h"
#include "platform/win32/names.h"

namespace vt {
namespace {

// ---- Host helpers ----------------------------------------------------------
constexpr uint16_t kFirstFileHandle = 5;  // 3 and 4 are DOS's AUX and PRN
constexpr uint16_t kMaxHandles = 255;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(const std::u16string& s) {
  return std::wstring(s.begin(), s.end());
}

std::u16string narrow16(const wchar_t* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

std::u16string current_directory_host() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::vector<wchar_t> buf(size + 1);
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
  if (n == 0 || n >= buf.size()) return {};
  return narrow16(buf.data());
}

std::u16string own_folder() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) break;
    buf.resize(buf.size() * 2);
  }
  std::u16string path = narrow16(buf.data());
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

bool is_console(HANDLE h) {
  DWORD mode;
  return GetConsoleMode(h, &mode) != 0;
}

bool usable(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// Whether the folder of a host path is there.
bool has_folder(const std::u16string& path) {
  size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return true;  // the current folder
  std::u16string folder = path.substr(0, cut);
  if (folder.empty() || folder.back() == u':') folder += u'\\';
  DWORD attributes = GetFileAttributesW(wide(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The one machine; the console control handler runs on a thread of its own.
std::atomic<class Win32Dos*> g_dos{nullptr};
BOOL WINAPI control_handler(DWORD event);

// ---- Win32Call -------------------------------------------------------------
// Where a host call works, for the critical-error information and for how
// its failure is answered.
struct Win32Call : HostCall {
  std::u16string path;  // host path, for calls by name
  uint8_t drive = 2;
  bool character_device = false;
};

// ---- class Win32Dos --------------------------------------------------------
class Win32Dos : public RealDos<Win32Dos> {
 public:
  Win32Dos(size_t tail_max, std::u16string line, TailForm form);
  ~Win32Dos() override;

  std::string command_tail() override { return tail_; }
  std::vector<std::string> environment() override { return env_; }
  size_t stack_room() override;
  bool get_break_check() override { return break_check_; }
  void set_break_check(bool on) override { break_check_ = on; }
  DosResult exec(std::string_view program, std::string_view tail) override;
  [[noreturn]] void terminate(uint8_t return_code) override;

  uint8_t current_drive() override;
  DosResult current_directory(uint8_t drive, std::string* dir) override;
  DosResult create(std::string_view path, uint16_t attributes) override;
  DosResult create_new(std::string_view path, uint16_t attributes) override;
  DosResult remove(std::string_view path) override;
  DosResult set_attributes(std::string_view path, uint16_t attributes) override;
  DosResult folder_names(std::string_view folder, std::vector<std::string>* names) override;
  DosResult open(std::string_view path, uint8_t access) override;
  DosResult close(uint16_t handle) override;
  DosResult seek(uint16_t handle, uint8_t origin, int64_t offset, uint64_t* position) override;
  DosResult force_duplicate(uint16_t handle, uint16_t onto) override;
  DosResult read(uint16_t handle, uint8_t* buf, uint16_t count) override;
  DosResult write(uint16_t handle, const uint8_t* buf, uint16_t count) override;
  DosResult get_device_info(uint16_t handle) override;
  DosResult set_device_info(uint16_t handle, uint16_t info) override;
  DosResult commit(uint16_t handle) override;
  DosResult lock(uint16_t handle, uint32_t offset, uint32_t length) override;
  DosResult name_kind(std::string_view path) override;
  bool path_identity(std::string_view path, FileId* id) override;
  bool handle_identity(uint16_t handle, FileId* id) override;
  DosResult name_facts(std::string_view path, FileFacts* facts) override;
  DosResult handle_facts(uint16_t handle, FileFacts* facts) override;
  void disk_reset() override;

  void direct_console_output(uint8_t ch) override;
  uint8_t flush_and_wait_key() override { return console().flush_and_wait_key(); }
  DosResult set_up_console() override {
    if (stdout_console_) console();
    return {};
  }
  void delay(unsigned milliseconds) override { Sleep(milliseconds); }

  // From the control handler: true when the event is the program's to
  // take rather than the host's default (which ends the process).
  bool take_control_event(DWORD event);

  bool interpreter_may_be_cmd() override { return true; }

 private:
  friend class RealDos<Win32Dos>;
  // The keyboard and the screen that RealDos hands its calls on to; the
  // console needs nothing done before a keyboard call waits.
  Win32Console& screen() { return console(); }
  void before_key() {}

  struct Entry {
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD type = FILE_TYPE_UNKNOWN;
    bool console = false;
    bool nul = false;
    bool raw = false;
    bool reads_only = false;
    uint8_t drive = 2;
  };

  template <class Attempt>
  DosResult call(Attempt attempt, const Win32Call& where);
  DosResult opened(HANDLE h, const std::u16string& host, uint8_t drive);
  Entry* entry(uint16_t handle);
  std::optional<WindowsDirectory> cwd();
  std::u16string host_of(std::string_view dos_path, bool reading);
  uint8_t drive_of(std::string_view dos_path);
  Win32Console& console();
  void leave_console();
  // The steps of making the machine.
  void take_command_tail(const std::u16string& line, size_t tail_max, TailForm form);
  void take_standard_handles();
  bool take_environment();
  void supply_comspec();

  std::string tail_;
  std::vector<std::string> env_;
  std::string comspec_dos_;
  std::u16string comspec_host_;
  std::atomic<bool> break_check_{true};
  std::atomic<bool> in_interpreter_{false};  // the interpreter runs
  std::map<uint16_t, Entry> handles_;
  bool stdout_console_ = false;
  HANDLE screen_ = nullptr;  // the console opened for the screen, when we opened it
  std::unique_ptr<Win32Console> console_;
};

// ---- Making and ending the machine -----------------------------------------

Win32Dos::Win32Dos(size_t tail_max, std::u16string line, TailForm form) {
  take_command_tail(line, tail_max, form);
  take_standard_handles();
  if (!take_environment()) supply_comspec();
  g_dos.store(this);
  SetConsoleCtrlHandler(control_handler, TRUE);
}

// The command tail after the program's name: its arguments, or as typed.
void Win32Dos::take_command_tail(const std::u16string& line, size_t tail_max, TailForm form) {
  tail_ = utf16_to_cp437(form == TailForm::kAsTyped ? std::u16string(command_line_tail(line))
                                                    : command_line_arguments(line));
  if (tail_.size() > tail_max) tail_.resize(tail_max);
  tail_ += '\r';
}

// The standard handles; one that is missing is the null device, so that
// no file of ours lands on it (nor on a program that we start).
void Win32Dos::take_standard_handles() {
  const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (uint16_t i = 0; i < 3; ++i) {
    HANDLE h = GetStdHandle(std_ids[i]);
    Entry e;
    if (!usable(h) || GetFileType(h) == FILE_TYPE_UNKNOWN) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, kShareAll, &inherit, OPEN_EXISTING, 0,
                      nullptr);
      SetStdHandle(std_ids[i], h);
      e.nul = true;
    }
    e.h = h;
    e.type = GetFileType(h);
    e.console = is_console(h);
    e.nul = e.nul || (e.type == FILE_TYPE_CHAR && !e.console);
    handles_[i] = e;
  }
  stdout_console_ = handles_[kStdOut].console;
}

// The host environment in DOS terms; true when it names a COMSPEC.
bool Win32Dos::take_environment() {
  bool comspec = false;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      if (*p == L'=') continue;  // the host's per-drive directories, no DOS entry
      std::u16string entry = narrow16(p);
      std::string dos = utf16_to_cp437(entry);
      if (dos.size() > 8 && _wcsnicmp(p, L"COMSPEC=", 8) == 0) {
        comspec = true;
        dos.replace(0, 8, "COMSPEC=");
        comspec_dos_ = dos.substr(8);
        comspec_host_ = entry.substr(8);
      }
      env_.push_back(std::move(dos));
    }
    FreeEnvironmentStringsW(block);
  }
  return comspec;
}

// As DOS sets COMSPEC at start: the companion interpreter beside us, in
// the environment that the programs we start inherit.
void Win32Dos::supply_comspec() {
  std::u16string folder = own_folder();
  if (folder.empty()) return;
  comspec_host_ = folder + u"\\vtcommand.exe";
  comspec_dos_ = utf16_to_cp437(comspec_host_);
  SetEnvironmentVariableW(L"COMSPEC", wide(comspec_host_).c_str());
  env_.push_back("COMSPEC=" + comspec_dos_);
}

Win32Dos::~Win32Dos() {
  leave_console();
  SetConsoleCtrlHandler(control_handler, FALSE);
  g_dos.store(nullptr);
  console_.reset();
  if (screen_) CloseHandle(screen_);
}

BOOL WINAPI control_handler(DWORD event) {
  Win32Dos* dos = g_dos.load();
  return dos && dos->take_control_event(event) ? TRUE : FALSE;
}

bool Win32Dos::take_control_event(DWORD event) {
  const ConsoleEventMeaning meaning = console_event_meaning(event);
  if (meaning == ConsoleEventMeaning::kHangUp) {
    // The hang-up: the run goes on to its end, its writes to the console
    // that is gone failing unseen. The host ends the process once this
    // handler returns, so it does not: the run's own end ends the process,
    // unless the host's patience runs out first.
    for (;;) Sleep(INFINITE);
  }
  const bool interrupt = meaning == ConsoleEventMeaning::kInterrupt;
  // While the interpreter runs, its Ctrl+C is its own: the run swallows
  // it and goes on to its backup check. A child inherits no handler
  // routine, so the interpreter's handling stays as it was at start.
  if (interrupt && in_interpreter_) return true;
  if (interrupt && !break_check_) {
    // Ignored while the program's statements run; Ctrl+Break is still a
    // key, as the BIOS puts it in the keyboard buffer.
    if (event == CTRL_BREAK_EVENT && console_) console_->break_pressed();
    if (event == CTRL_C_EVENT && console_) console_->ctrl_c_pressed();
    return true;
  }
  // The host ends the process: the console goes back as it was found.
  if (console_) console_->restore();
  return false;
}

Win32Console& Win32Dos::console() {
  if (!console_) {
    HANDLE screen = nullptr;
    if (stdout_console_) {
      screen = handles_[kStdOut].h;
    } else if (handles_[kStdIn].console) {
      screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (usable(screen_)) {
        screen = screen_;
      } else {
        screen_ = nullptr;
      }
    }
    console_ = std::make_unique<Win32Console>(handles_[kStdIn].h, screen);
  }
  return *console_;
}

void Win32Dos::leave_console() {
  if (console_) console_->restore();
}

// ---- Host calls in DOS terms -----------------------------------------------

Win32Dos::Entry* Win32Dos::entry(uint16_t handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

std::optional<WindowsDirectory> Win32Dos::cwd() {
  return windows_directory(current_directory_host());
}

std::u16string Win32Dos::host_of(std::string_view dos_path, bool reading) {
  std::optional<WindowsDirectory> d = cwd();
  return windows_path(dos_path, d ? *d : WindowsDirectory{}, reading);
}

uint8_t Win32Dos::drive_of(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    char c = dos_path[0];
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A');
  }
  return current_drive();
}

// Runs one host call, which answers true or false with the host's last
// error, in DOS terms: a Windows error becomes a DOS error code, or a
// critical-error event for the installed handler.
template <class Attempt>
DosResult Win32Dos::call(Attempt attempt, const Win32Call& where) {
  int retries = 1;
  for (;;) {
    if (attempt()) return {};
    DWORD err = GetLastError();
    DosFailure f = windows_failure(err);
    // DOS tells a missing file from a missing folder; not every host does.
    auto missing_folder = [&] {
      return f.error == kDosFileNotFound && !where.path.empty() && !has_folder(where.path);
    };
    auto event = [&] {
      CriticalError e;
      e.drive = where.drive;
      e.character_device = where.character_device;
      return e;
    };
    std::optional<DosResult> answer = answer_failure(f, missing_folder, where, event, retries);
    if (answer) return *answer;
  }
}

DosResult Win32Dos::opened(HANDLE h, const std::u16string& host, uint8_t drive) {
  uint16_t n = kFirstFileHandle;
  while (handles_.count(n)) ++n;
  if (n > kMaxHandles) {
    CloseHandle(h);
    return refuse(kDosNoHandles);
  }
  Entry e;
  e.h = h;
  e.type = GetFileType(h);
  e.console = is_console(h);
  e.nul = host == u"NUL";
  e.drive = drive;
  handles_[n] = e;
  return {n, kDosOk};
}

// ---- Process ---------------------------------------------------------------

size_t Win32Dos::stack_room() {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  int here = 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(&here);
  return at > low ? static_cast<size_t>(at - low) : 0;
}

// The value of one variable of our environment, if it is set.
std::optional<std::wstring> environment_value(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD n = GetEnvironmentVariableW(name, value.data(), size);
  if (n >= size) return std::nullopt;
  value.resize(n);
  return value;
}

// A command line argument as the host's programs read them back.
std::u16string quoted(const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) return arg;
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
    } else {
      if (c == u'"') out.append(slashes + 1, u'\\');
      slashes = 0;
    }
    out.push_back(c);
  }
  out.append(slashes, u'\\');
  return out + u"\"";
}

DosResult Win32Dos::exec(std::string_view program, std::string_view tail) {
  std::u16string host =
      program == comspec_dos_ && !comspec_host_.empty() ? comspec_host_ : host_of(program, true);
  // A folder is no program; the host would answer it with another error.
  DWORD attributes = GetFileAttributesW(wide(host).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return refuse(kDosAccessDenied);
  }
  // The interpreter reads the tail as typed: "/C copy A B>nul".
  std::u16string line = quoted(host) + u" " + cp437_to_utf16(tail);
  std::wstring app = wide(host);
  std::wstring cmd = wide(line);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  leave_console();
  // cmd.exe's copy asks before it overwrites a file unless COPYCMD says
  // /Y; its question would go to nul and the run would wait unseen.
  std::optional<std::wstring> copycmd = environment_value(L"COPYCMD");
  SetEnvironmentVariableW(L"COPYCMD", L"/Y");
  // Our own files are not inheritable; the standard handles the child
  // shares with us are.
  in_interpreter_ = true;
  BOOL started = CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &si, &pi);
  DWORD start_error = GetLastError();
  if (!started) in_interpreter_ = false;
  SetEnvironmentVariableW(L"COPYCMD", copycmd ? copycmd->c_str() : nullptr);
  if (!started) {
    DosFailure f = windows_failure(start_error);
    return refuse(f.error, f.extended);
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  in_interpreter_ = false;
  CloseHandle(pi.hProcess);
  return {};
}

void Win32Dos::terminate(uint8_t return_code) {
  leave_console();
  std::exit(return_code);
}

// ---- Files and devices -----------------------------------------------------

uint8_t Win32Dos::current_drive() {
  std::optional<WindowsDirectory> d = cwd();
  return d ? d->drive : 2;
}

DosResult Win32Dos::current_directory(uint8_t drive, std::string* dir) {
  std::optional<WindowsDirectory> d = cwd();
  if (!d) return refuse(kDosInvalidDrive);  // a network folder has no drive letter
  if (drive == 0 || drive == d->drive + 1) {
    *dir = d->dos;
    return {};
  }
  if (drive > 26) return refuse(kDosInvalidDrive);
  wchar_t root[4] = {static_cast<wchar_t>(L'A' + drive - 1), L':', L'\\', 0};
  UINT type = GetDriveTypeW(root);
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return refuse(kDosInvalidDrive);
  // The host keeps a current directory for each drive.
  root[2] = 0;
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(root, MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return refuse(kDosPathNotFound);
  std::optional<WindowsDirectory> other = windows_directory(narrow16(full));
  *dir = other ? other->dos : std::string();
  return {};
}

DosResult Win32Dos::create(std::string_view path, uint16_t attributes) {
  if (names_no_file(path)) return refuse(kDosPathNotFound);
  std::u16string host = host_of(path, false);
  // Never through a symbolic link to nothing, which would write elsewhere
  // than the name says.
  DWORD entry = GetFileAttributesW(wide(host).c_str());
  if (entry != INVALID_FILE_ATTRIBUTES && (entry & FILE_ATTRIBUTE_REPARSE_POINT)) {
    HANDLE target = CreateFileW(wide(host).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!usable(target)) return refuse(kDosAccessDenied);
    CloseHandle(target);
  }
  // A read-only file is still written through the handle that created it.
  DWORD flags = (attributes & 0x01) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  Win32Call where;
  where.path = host;
  where.drive = drive_of(path);
  where.writing = true;
  where.ignorable = false;
  HANDLE h = INVALID_HANDLE_VALUE;
  DosResult r = call(
      [&] {
        h = CreateFileW(wide(host).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, flags, nullptr);
        return usable(h);
      },
      where);
  if (r.failed()) return r;
  return opened(h, host, where.drive);
}

// CREATE_NEW never opens what is there, a reparse point included.
DosResult Win32Dos::create_new(std::string_view path, uint16_t attributes) {
  if (names_no_file(path)) return refuse(kDosPathNotFound);
  std::u16string host = host_of(path, false);
  DWORD flags = (attributes & 0x01) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  Win32Call where;
  where.path = host;
  where.drive = drive_of(path);
  where.writing = true;
  where.ignorable = false;
  HANDLE h = INVALID_HANDLE_VALUE;
  bool exists = false;
  DosResult r = call(
      [&] {
        // Shared for deleting too: its maker removes it while it holds it.
        h = CreateFileW(wide(host).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                        CREATE_NEW, flags, nullptr);
        if (usable(h)) return true;
        DWORD err = GetLastError();
        exists = err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
        return exists;
      },
      where);
  if (r.failed()) return r;
  if (exists) return refuse(kDosFileExists);
  return opened(h, host, where.drive);
}

// Windows has no flush of a folder of its own: the entry is gone when
// DeleteFileW answers.
DosResult Win32Dos::remove(std::string_view path) {
  if (names_no_file(path)) return refuse(kDosPathNotFound);
  std::u16string host = host_of(path, false);
  Win32Call where;
  where.path = host;
  where.drive = drive_of(path);
  where.writing = true;
  where.ignorable = false;
  return call([&] { return DeleteFileW(wide(host).c_str()) != 0; }, where);
}

DosResult Win32Dos::set_attributes(std::string_view path, uint16_t attributes) {
  std::u16string host = host_of(path, false);
  DWORD now = GetFileAttributesW(wide(host).c_str());
  if (now == INVALID_FILE_ATTRIBUTES) {
    DosFailure f = windows_failure(GetLastError());
    return refuse(f.error, f.extended);
  }
  DWORD wanted = (attributes & 0x01) ? (now | FILE_ATTRIBUTE_READONLY)
                                     : (now & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (wanted == now) return {};
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  Win32Call where;
  where.path = host;
  where.drive = drive_of(path);
  where.writing = true;
  return call([&] { return SetFileAttributesW(wide(host).c_str(), wanted) != 0; }, where);
}

DosResult Win32Dos::folder_names(std::string_view folder, std::vector<std::string>* names) {
  std::u16string host = host_of(folder, true);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(wide(host + u"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};  // an empty folder
    return refuse(error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY
                      ? uint16_t{kDosPathNotFound}
                      : windows_failure(error).error);
  }
  names->clear();
  do {
    std::u16string name = narrow16(found.cFileName);
    if (name == u"." || name == u"..") continue;
    names->push_back(utf16_to_cp437(name));
    // The entry's short alias too, which DOS would have listed.
    std::u16string alias = narrow16(found.cAlternateFileName);
    if (!alias.empty() && alias != name) names->push_back(utf16_to_cp437(alias));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return {};
}

DosResult Win32Dos::open(std::string_view path, uint8_t access) {
  DWORD desired;
  switch (access & 0x07) {
    case 0:
      desired = GENERIC_READ;
      break;
    case 1:
      desired = GENERIC_WRITE;
      break;
    case 2:
      desired = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      return refuse(kDosInvalidAccess);
  }
  if (names_no_file(path)) return refuse(kDosPathNotFound);
  std::u16string host = host_of(path, (access & 0x07) == 0);
  Win32Call where;
  where.path = host;
  where.drive = drive_of(path);
  where.writing = (access & 0x07) != 0;
  where.ignorable = false;
  HANDLE h = INVALID_HANDLE_VALUE;
  DosResult r = call(
      [&] {
        // A folder is no file to DOS: without backup semantics the host
        // refuses to open one, with "access denied".
        h = CreateFileW(wide(host).c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return usable(h);
      },
      where);
  if (r.failed()) return r;
  // A named pipe is no file to DOS (and a read of it would wait).
  if (GetFileType(h) == FILE_TYPE_PIPE) {
    CloseHandle(h);
    return refuse(kDosAccessDenied);
  }
  r = opened(h, host, where.drive);
  if (!r.failed()) handles_[r.value].reads_only = (access & 0x07) == 0;
  return r;
}

DosResult Win32Dos::close(uint16_t handle) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  HANDLE h = e->h;
  handles_.erase(handle);
  Win32Call where;
  where.retryable = false;  // the handle is released whatever close answers
  return call([&] { return CloseHandle(h) != 0; }, where);
}

DosResult Win32Dos::seek(uint16_t handle, uint8_t origin, int64_t offset, uint64_t* position) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  if (origin > kSeekEnd) return refuse(kDosInvalidFunction);
  if (e->type != FILE_TYPE_DISK) {
    if (position) *position = 0;  // a device has no position to move
    return {};
  }
  DWORD method = origin == kSeekStart     ? FILE_BEGIN
                 : origin == kSeekCurrent ? FILE_CURRENT
                                          : FILE_END;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  LARGE_INTEGER at;
  if (!SetFilePointerEx(e->h, to, &at, method)) return refuse(kDosInvalidFunction);
  if (position) *position = static_cast<uint64_t>(at.QuadPart);
  return {};
}

// Standard output that must not reach its file goes where standard error
// does, for this program and the programs it starts.
DosResult Win32Dos::force_duplicate(uint16_t handle, uint16_t onto) {
  Entry* from = entry(handle);
  if (!from || onto > kStdErr) return refuse(kDosInvalidHandle);
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, from->h, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return refuse(kDosInvalidHandle);
  }
  Entry e = *from;
  e.h = copy;
  e.console = false;  // written as it is, wherever it goes now
  const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  SetStdHandle(std_ids[onto], copy);
  handles_[onto] = e;
  if (onto == kStdOut) stdout_console_ = false;
  return {};
}

DosResult Win32Dos::read(uint16_t handle, uint8_t* buf, uint16_t count) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  Win32Call where;
  where.drive = e->drive;
  where.character_device = e->type == FILE_TYPE_CHAR;
  DWORD got = 0;
  DosResult r = call(
      [&] {
        if (ReadFile(e->h, buf, count, &got, nullptr)) return true;
        // The writer of a pipe is gone: the end of the file.
        if (GetLastError() == kWinBrokenPipe) {
          got = 0;
          return true;
        }
        return false;
      },
      where);
  if (r.failed()) return r;
  return {static_cast<uint16_t>(got), kDosOk};
}

DosResult Win32Dos::write(uint16_t handle, const uint8_t* buf, uint16_t count) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  if (count == 0) {
    // Cuts a file at the current position; a device takes nothing.
    if (e->type != FILE_TYPE_DISK) return {};
    Win32Call where;
    where.drive = e->drive;
    where.writing = true;
    return call([&] { return SetEndOfFile(e->h) != 0; }, where);
  }
  if (e->console && handle == kStdOut) {
    console().write(std::string_view(reinterpret_cast<const char*>(buf), count));
    return {count, kDosOk};
  }
  Win32Call where;
  where.drive = e->drive;
  where.writing = true;
  where.character_device = e->type == FILE_TYPE_CHAR;
  where.ignore_value = count;
  DWORD sent = 0;
  DosResult r = call(
      [&] {
        DWORD n = 0;
        sent = 0;
        while (sent < count) {
          if (!WriteFile(e->h, buf + sent, count - sent, &n, nullptr)) {
            // What fits is stored: the short count answers.
            if (windows_failure(GetLastError()).full || sent > 0) return true;
            return false;
          }
          if (n == 0) break;
          sent += n;
        }
        return true;
      },
      where);
  // A redirected standard output that fails (a closed pipe, a full device)
  // is ignored.
  if (handle == kStdOut && (r.failed() || sent < count)) return {count, kDosOk};
  if (r.failed()) return r;
  return {static_cast<uint16_t>(sent), kDosOk};
}

DosResult Win32Dos::get_device_info(uint16_t handle) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  // Pipes count as files: a redirected standard input is a file too,
  // ended by 1Ah like one.
  if (e->type != FILE_TYPE_CHAR) return {static_cast<uint16_t>(e->drive & 0x3F), kDosOk};
  uint16_t info = kDevCharacter;
  if (e->raw) info |= kDevRaw;
  if (e->console) {
    info |= kDevConsoleIn | kDevConsoleOut;
  } else if (e->nul) {
    info |= kDevNul;
  }
  return {info, kDosOk};
}

DosResult Win32Dos::set_device_info(uint16_t handle, uint16_t info) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  if (e->type != FILE_TYPE_CHAR) return refuse(kDosInvalidFunction);
  e->raw = (info & kDevRaw) != 0;
  return {};
}

DosResult Win32Dos::commit(uint16_t handle) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  if (e->type != FILE_TYPE_DISK) return {};  // a device holds nothing to commit
  // The file's data and its directory entry: Windows has no flush of a
  // folder of its own; the flush of the file stands in for it. The flush
  // takes a handle with write access: a file opened for reading (a backup
  // that another program wrote) is flushed through a second handle on the
  // same file, which fails where the file cannot be written at all.
  Win32Call where;
  where.drive = e->drive;
  where.writing = true;
  if (!e->reads_only) return call([&] { return FlushFileBuffers(e->h) != 0; }, where);
  return call(
      [&] {
        HANDLE w = ReOpenFile(e->h, GENERIC_WRITE, kShareAll, 0);
        if (!usable(w)) return false;
        bool flushed = FlushFileBuffers(w) != 0;
        DWORD err = GetLastError();
        CloseHandle(w);
        SetLastError(err);
        return flushed;
      },
      where);
}

// Windows locks bar reads and writes of the region from other handles; the
// program locks a byte far past its data, so they still pass.
DosResult Win32Dos::lock(uint16_t handle, uint32_t offset, uint32_t length) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  if (e->type != FILE_TYPE_DISK) return refuse(kDosInvalidFunction);
  OVERLAPPED at{};
  at.Offset = offset;
  if (LockFileEx(e->h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)) {
    return {};
  }
  DWORD err = GetLastError();
  if (err == kWinLockViolation || err == kWinSharingViolation) {
    return refuse(kDosLockViolation, kExtLockViolation);
  }
  return refuse(kDosInvalidFunction);  // a file system without locks
}

// The volume serial number of the current folder, as the file queries
// answer it.
uint32_t current_volume() {
  HANDLE h =
      CreateFileW(L".", 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!usable(h)) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  uint32_t serial = GetFileInformationByHandle(h, &info) ? info.dwVolumeSerialNumber : 0;
  CloseHandle(h);
  return serial;
}

// Volume serial number and file index. Some hosts (Wine, for a standard
// handle that it made from a file of its own host) answer only the file id
// query, and without the volume: that is taken to be the current folder's.
bool identity_of(HANDLE h, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    *id = {info.dwVolumeSerialNumber,
           (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
  }
  FILE_ID_INFO file{};
  if (!GetFileInformationByHandleEx(h, FileIdInfo, &file, sizeof file)) return false;
  uint64_t index = 0;
  static_assert(sizeof file.FileId.Identifier >= sizeof index);
  std::memcpy(&index, file.FileId.Identifier, sizeof index);
  uint32_t volume = static_cast<uint32_t>(file.VolumeSerialNumber);
  *id = {volume != 0 ? volume : current_volume(), index};
  return true;
}

DosResult Win32Dos::name_kind(std::string_view path) {
  std::u16string host = host_of(path, true);
  if (host == u"NUL" || host == u"CONIN$" || host == u"CONOUT$") return {kKindDevice, kDosOk};
  DWORD attributes = GetFileAttributesW(wide(host).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DosFailure f = windows_failure(GetLastError());
    if (f.error == kDosFileNotFound && !has_folder(host)) return refuse(kDosPathNotFound);
    return refuse(f.error, f.extended);
  }
  // The attributes are the link's own: what it leads to is asked for by
  // opening it, for nothing, which never waits.
  HANDLE h = CreateFileW(wide(host).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!usable(h)) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {kKindDangling, kDosOk};
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) ? kKindFolder : kKindFile, kDosOk};
  }
  DWORD type = GetFileType(h);
  BY_HANDLE_FILE_INFORMATION info{};
  bool folder = GetFileInformationByHandle(h, &info) &&
                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(h);
  if (folder) return {kKindFolder, kDosOk};
  if (type == FILE_TYPE_DISK) return {kKindFile, kDosOk};
  if (type == FILE_TYPE_CHAR) return {kKindDevice, kDosOk};
  return {kKindOther, kDosOk};
}

bool Win32Dos::path_identity(std::string_view path, FileId* id) {
  std::u16string host = host_of(path, true);
  HANDLE h = CreateFileW(wide(host).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!usable(h)) return false;
  bool known = GetFileType(h) == FILE_TYPE_DISK && identity_of(h, id);
  CloseHandle(h);
  return known;
}

bool Win32Dos::handle_identity(uint16_t handle, FileId* id) {
  Entry* e = entry(handle);
  return e && e->type == FILE_TYPE_DISK && identity_of(e->h, id);
}

namespace {

int64_t file_time(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// What one handle's information says; the owner is not looked up here.
void put_facts(HANDLE h, FileFacts* facts) {
  *facts = FileFacts{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    facts->kind = GetFileType(h) == FILE_TYPE_CHAR ? kKindDevice : kKindOther;
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    identity_of(h, &facts->id);
    return;
  }
  facts->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kKindFolder : kKindFile;
  facts->links = info.nNumberOfLinks;
  identity_of(h, &facts->id);
  facts->length = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  facts->modified = file_time(info.ftLastWriteTime);
  facts->changed = facts->modified;
  facts->read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

DosResult Win32Dos::name_facts(std::string_view path, FileFacts* facts) {
  std::u16string host = host_of(path, true);
  if (host == u"NUL" || host == u"CONIN$" || host == u"CONOUT$") {
    *facts = FileFacts{};
    facts->kind = kKindDevice;
    facts->dos_device = true;
    return {};
  }
  DWORD attributes = GetFileAttributesW(wide(host).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DosFailure f = windows_failure(GetLastError());
    if (f.error == kDosFileNotFound && !has_folder(host)) return refuse(kDosPathNotFound);
    return refuse(f.error, f.extended);
  }
  HANDLE h = CreateFileW(wide(host).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!usable(h)) {
    *facts = FileFacts{};
    facts->link = reparse;
    facts->kind = reparse                                   ? kKindDangling
                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kKindFolder
                                                            : kKindFile;
    return {};
  }
  put_facts(h, facts);
  CloseHandle(h);
  facts->link = reparse;
  return {};
}

DosResult Win32Dos::handle_facts(uint16_t handle, FileFacts* facts) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  put_facts(e->h, facts);
  return {};
}

void Win32Dos::disk_reset() {
  for (auto& [n, e] : handles_) {
    if (e.type == FILE_TYPE_DISK) FlushFileBuffers(e.h);
  }
}

// ---- Console ---------------------------------------------------------------

void Win32Dos::direct_console_output(uint8_t ch) {
  Entry* e = entry(kStdOut);
  if (!e) return;
  if (e->console) {
    char c = static_cast<char>(ch);
    console().write(std::string_view(&c, 1));
    return;
  }
  // Failures on a redirected standard output are ignored.
  DWORD n;
  WriteFile(e->h, &ch, 1, &n, nullptr);
}

}  // namespace

// ---- The host's machine ----------------------------------------------------
std::unique_ptr<Dos> make_win32_dos(size_t tail_max) {
  return std::make_unique<Win32Dos>(tail_max, narrow16(GetCommandLineW()), TailForm::kArguments);
}

std::unique_ptr<Dos> make_win32_dos(std::u16string_view command_line, size_t tail_max,
                                    TailForm form) {
  return std::make_unique<Win32Dos>(tail_max, std::u16string(command_line), form);
}

Dos& win32_dos(size_t tail_max, TailForm form) {
  static Win32Dos machine(tail_max, narrow16(GetCommandLineW()), form);
  return machine;
}

}  // namespace vt
