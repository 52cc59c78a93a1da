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
//   The host's shell   shell_name
//   The host's machine make_win32_dos(), win32_dos()
#include "platform/win32/machine.h"

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00  // for the stack limits of the thread
#endif
#include <aclapi.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/real_dos.h"
#include "platform/shell_words.h"
#include "platform/win32/console.h"
#include "platform/win32/console_translation.h"
#include "platform/win32/errors.h"
#include "platform/win32/names.h"

namespace vt {
namespace {

// ---- Host helpers ----------------------------------------------------------
constexpr uint16_t kFirstFileHandle = 5;  // 3 and 4 are DOS's AUX and PRN
constexpr uint16_t kMaxHandles = 255;
// A file the machine holds may be read, written, renamed and removed by
// others, as on a POSIX host (the run looks by name again where that
// matters, and removes its journal while it holds it), unless the handle
// denies writing (kShareDenyWrite): then it may only be read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Both halves of the offset of the one byte a lock takes: the last of the
// 64-bit range.
constexpr DWORD kLockedByte = 0xFFFFFFFF;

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

// A folder entry as its folder lists it: its own attributes and reparse
// tag, not those of what a link leads to, with its long name and its 8.3
// alias. Nothing where the folder lists no such entry (a drive's root, a
// device, a folder that may not be listed).
struct ListedEntry {
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
  std::u16string name;   // the long name
  std::u16string alias;  // the 8.3 alias; empty where the long name is one
};

std::optional<ListedEntry> listed_entry(const std::u16string& host) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(wide(host).c_str(), FindExInfoStandard, &found, FindExSearchNameMatch,
                              nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(h);
  ListedEntry e;
  e.attributes = found.dwFileAttributes;
  if (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) e.reparse_tag = found.dwReserved0;
  e.name = narrow16(found.cFileName);
  e.alias = narrow16(found.cAlternateFileName);
  return e;
}

// A reparse point that stands for another name: a symbolic link, a
// junction, a mount point; not one whose file keeps its own data behind
// it (a cloud folder's file, a deduplicated one). Wine shows the host's
// symbolic link to a folder with the attribute and no tag.
bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag));
}

bool same_name(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()),
                              static_cast<int>(a.size()),
                              reinterpret_cast<const wchar_t*>(b.data()),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether the last part of `host` reached the entry by its 8.3 alias only:
// the entry's long name is another.
bool reached_by_alias(const std::u16string& host, const ListedEntry& e) {
  size_t cut = host.find_last_of(u"\\/:");  // "C:NAME" names one in C:'s folder
  std::u16string last = cut == std::u16string::npos ? host : host.substr(cut + 1);
  return !e.alias.empty() && same_name(e.alias, last) && !same_name(e.name, last);
}

// Whether the file behind `h` is a link itself (it was opened as the entry,
// not as what the entry leads to).
bool opened_link(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
         is_link(tag.FileAttributes, tag.ReparseTag);
}

// Whether the volume of the file behind `h` keeps access rights (FAT and
// exFAT keep none: every file is open to every user there).
bool keeps_rights(HANDLE h) {
  DWORD flags = 0;
  return GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_PERSISTENT_ACLS) != 0;
}

// The access rights of one file for another: its DACL, each entry made the
// file's own (none marked inherited), in a descriptor that protects it, so
// that the inheritable entries of the new file's folder never join it.
class CopiedRights {
 public:
  // A copy of `acl`; nullptr is the null DACL, which lets everyone in.
  explicit CopiedRights(const ACL* acl) : null_(acl == nullptr) {
    if (acl) {
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(acl);
      acl_.assign(bytes, bytes + acl->AclSize);
      for (DWORD i = 0; i < dacl()->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (GetAce(dacl(), i, reinterpret_cast<void**>(&ace))) ace->AceFlags &= ~INHERITED_ACE;
      }
    }
    InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor_, TRUE, dacl(), FALSE);
    SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  CopiedRights(const CopiedRights&) = delete;
  CopiedRights& operator=(const CopiedRights&) = delete;

  PACL dacl() { return null_ ? nullptr : reinterpret_cast<PACL>(acl_.data()); }
  SECURITY_DESCRIPTOR* descriptor() { return &descriptor_; }
  // Gives them to the file behind `h`, opened with WRITE_DAC: the DACL as
  // it is, protected, with no inheritance worked out again (which Wine
  // would widen); false with the host's last error.
  bool give(HANDLE h) {
    return SetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, &descriptor_) != 0;
  }

 private:
  bool null_;
  std::vector<uint8_t> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
};

// The rights of the file behind `h`; nothing when the host does not answer.
std::unique_ptr<CopiedRights> rights_of(HANDLE h) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return nullptr;
  }
  auto rights = std::make_unique<CopiedRights>(dacl);
  LocalFree(descriptor);
  return rights;
}

// Whether an ACL lets anyone in, or in any way, that `than` does not: an
// allowing entry for which `than` allows that SID less, or a denying entry
// of `than` that the ACL does not have as wide. nullptr is the null DACL,
// which lets everyone in everything. An entry of another kind than allow
// and deny (an object or callback entry) counts as letting more in.
// The rights of an entry's mask as a file's own, its generic rights (which
// an entry may hold) mapped.
ACCESS_MASK file_rights(ACCESS_MASK mask) {
  GENERIC_MAPPING map{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  MapGenericMask(&mask, &map);
  return mask;
}

bool lets_more(const ACL* acl, const ACL* than) {
  if (than == nullptr) return false;
  if (acl == nullptr) return true;
  auto each = [](const ACL* list, auto visit) {
    for (DWORD i = 0; i < list->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(const_cast<ACL*>(list), i, &ace)) return false;
      if (!visit(static_cast<const ACE_HEADER*>(ace))) return false;
    }
    return true;
  };
  // The rights of `type` that `list` gives `sid` in entries that apply to the file.
  auto mask_for = [&](const ACL* list, BYTE type, PSID sid) {
    ACCESS_MASK mask = 0;
    each(list, [&](const ACE_HEADER* h) {
      if (h->AceType == type && !(h->AceFlags & INHERIT_ONLY_ACE)) {
        // Allow and deny entries share one layout.
        auto* e = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(h);
        if (EqualSid(const_cast<DWORD*>(&e->SidStart), sid)) mask |= file_rights(e->Mask);
      }
      return true;
    });
    return mask;
  };
  bool more = false;
  bool read = each(acl, [&](const ACE_HEADER* h) {
    if (h->AceFlags & INHERIT_ONLY_ACE) return true;
    if (h->AceType == ACCESS_DENIED_ACE_TYPE) return true;
    if (h->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      more = true;
      return false;
    }
    auto* e = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(h);
    PSID sid = const_cast<DWORD*>(&e->SidStart);
    if (file_rights(e->Mask) & ~mask_for(than, ACCESS_ALLOWED_ACE_TYPE, sid)) more = true;
    return !more;
  });
  if (!read || more) return true;
  read = each(than, [&](const ACE_HEADER* h) {
    if (h->AceType != ACCESS_DENIED_ACE_TYPE || (h->AceFlags & INHERIT_ONLY_ACE)) return true;
    auto* e = reinterpret_cast<const ACCESS_DENIED_ACE*>(h);
    PSID sid = const_cast<DWORD*>(&e->SidStart);
    if (file_rights(e->Mask) & ~mask_for(acl, ACCESS_DENIED_ACE_TYPE, sid)) more = true;
    return !more;
  });
  return !read || more;
}

// Rights that let the file's owner alone in (a protected DACL of one
// entry); nothing where the owner cannot be read.
std::unique_ptr<CopiedRights> owner_rights_of(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return nullptr;
  }
  std::vector<uint8_t> acl(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(owner));
  PACL list = reinterpret_cast<PACL>(acl.data());
  std::unique_ptr<CopiedRights> rights;
  if (InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION) &&
      AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, owner)) {
    rights = std::make_unique<CopiedRights>(list);
  }
  LocalFree(descriptor);
  return rights;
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
  DosResult get_device_info(uint16_t handle) override;
  DosResult set_device_info(uint16_t handle, uint16_t info) override;
  DosResult commit(uint16_t handle) override;
  DosResult lock(uint16_t handle, uint32_t offset, uint32_t length) override;
  bool path_identity(std::string_view path, FileId* id) override;
  bool handle_identity(uint16_t handle, FileId* id) override;
  DosResult name_facts(std::string_view path, FileFacts* facts) override;
  DosResult handle_facts(uint16_t handle, FileFacts* facts) override;
  bool wider_rights(uint16_t file, uint16_t than) override;
  DosResult copy_rights(uint16_t from, uint16_t onto) override;
  void disk_reset() override;

  void direct_console_output(uint8_t ch) override;
  uint8_t flush_and_wait_key() override { return console().flush_and_wait_key(); }
  DosResult set_up_console() override {
    if (stdout_console_) console();
    return {};
  }
  void delay(unsigned milliseconds) override {
    send_held();
    Sleep(milliseconds);
  }

  // From the control handler: true when the event is the program's to
  // take rather than the host's default (which ends the process).
  bool take_control_event(DWORD event);

  std::string shell_name(std::string_view path) override;
  bool windows_shell() override { return true; }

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
    bool locked = false;  // holds the lock of its file (see lock())
    uint8_t drive = 2;
  };

  template <class Attempt>
  DosResult call(Attempt attempt, const Win32Call& where);
  DosResult opened(HANDLE h, const std::u16string& host, uint8_t drive);
  DosResult create_file(std::string_view path, uint16_t attributes, CopiedRights* rights);
  HANDLE writer_of(const Entry& e);
  Entry* entry(uint16_t handle);
  std::optional<WindowsDirectory> cwd();
  std::u16string host_of(std::string_view dos_path, bool reading);
  uint8_t drive_of(std::string_view dos_path);
  // A call by name that writes `host`, the host form of `dos_path`, and
  // that DOS may not ignore.
  Win32Call writing_call(std::string_view dos_path, const std::u16string& host);
  Win32Console& console();
  // The console text held back goes out before anything that may wait or
  // writes to the console another way.
  void send_held() {
    if (console_) console_->send_held();
  }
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
  HANDLE folder_ = INVALID_HANDLE_VALUE;  // the folder hold_folder() holds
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
  if (folder_ != INVALID_HANDLE_VALUE) CloseHandle(folder_);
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

Win32Call Win32Dos::writing_call(std::string_view dos_path, const std::u16string& host) {
  Win32Call where;
  where.path = host;
  where.drive = drive_of(dos_path);
  where.writing = true;
  where.ignorable = false;
  return where;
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
  return create_file(path, attributes, nullptr);
}

// The source's access rights, as a copy is never more open than what it
// copies: the DACL of the file open as `source` (a folder's inheritable
// entries never join it), on a volume that keeps rights.
DosResult Win32Dos::create_copy(std::string_view path, uint16_t source) {
  Entry* from = entry(source);
  if (!from || from->type != FILE_TYPE_DISK || !keeps_rights(from->h)) return create(path, 0);
  std::unique_ptr<CopiedRights> rights = rights_of(from->h);
  if (!rights) return refuse(kDosAccessDenied);
  return create_file(path, 0, rights.get());
}

DosResult Win32Dos::create_file(std::string_view path, uint16_t attributes, CopiedRights* rights) {
  if (names_no_file(path)) return refuse(kDosPathNotFound);
  std::u16string host = host_of(path, false);
  // Never through a link (a symbolic link, a junction, a mount point, live
  // or to nothing), which would write elsewhere than the name says: the
  // entry itself is opened, not what it leads to, and refused if it is one.
  std::optional<ListedEntry> listed = listed_entry(host);
  if (listed && is_link(listed->attributes, listed->reparse_tag)) return refuse(kDosAccessDenied);
  const bool as_entry = !listed || !(listed->attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // A read-only file is still written through the handle that created it.
  DWORD flags = (attributes & 0x01) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  if (as_entry) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  SECURITY_ATTRIBUTES made{sizeof made, rights ? rights->descriptor() : nullptr, FALSE};
  const DWORD access = GENERIC_READ | GENERIC_WRITE | (rights ? WRITE_DAC : 0);
  Win32Call where = writing_call(path, host);
  HANDLE h = INVALID_HANDLE_VALUE;
  bool existed = false;
  DosResult r = call(
      [&] {
        h = CreateFileW(wide(host).c_str(), access, kShareAll, &made, CREATE_ALWAYS, flags,
                        nullptr);
        existed = GetLastError() == ERROR_ALREADY_EXISTS;
        return usable(h);
      },
      where);
  if (r.failed()) return r;
  // A link made under the name meanwhile was opened as itself, untouched
  // behind it.
  if (as_entry && opened_link(h)) {
    CloseHandle(h);
    return refuse(kDosAccessDenied);
  }
  // A new file took its rights when it was made; an older one is given them.
  if (rights && existed && !rights->give(h)) {
    DosFailure f = windows_failure(GetLastError());
    CloseHandle(h);
    return refuse(f.error, f.extended);
  }
  return opened(h, host, where.drive);
}

// CREATE_NEW never opens what is there; the name is taken as the entry
// itself, so that a link to nothing under it is there too, not followed to
// make the file it leads to.
DosResult Win32Dos::create_new(std::string_view path, uint16_t attributes) {
  if (names_no_file(path)) return refuse(kDosPathNotFound);
  std::u16string host = host_of(path, false);
  DWORD flags = ((attributes & 0x01) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) |
                FILE_FLAG_OPEN_REPARSE_POINT;
  Win32Call where = writing_call(path, host);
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
  Win32Call where = writing_call(path, host);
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

// Held with a right that takes part in sharing and without delete sharing,
// the folder cannot be renamed or removed meanwhile: a name in it reaches
// the folder the run looked in. The host finds a name's letter case
// without reading the folder, and folder_names reads it once a run.
DosResult Win32Dos::hold_folder(std::string_view folder) {
  std::u16string host = host_of(folder, true);
  HANDLE h = CreateFileW(wide(host).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return refuse(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                          error == ERROR_DIRECTORY
                      ? uint16_t{kDosPathNotFound}
                      : windows_failure(error).error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(h);
    return refuse(kDosPathNotFound);
  }
  if (folder_ != INVALID_HANDLE_VALUE) CloseHandle(folder_);
  folder_ = h;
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
  const DWORD share = (access & 0x70) == kShareDenyWrite ? FILE_SHARE_READ : kShareAll;
  HANDLE h = INVALID_HANDLE_VALUE;
  DosResult r = call(
      [&] {
        // A folder is no file to DOS: without backup semantics the host
        // refuses to open one, with "access denied".
        h = CreateFileW(wide(host).c_str(), desired, share, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        return usable(h);
      },
      where);
  if (r.failed()) return r;
  // A named pipe is no file to DOS (and a read of it would wait). A file
  // with the read-only attribute is not written, as Windows refuses to
  // open it so (Wine run by root would).
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) == FILE_TYPE_PIPE || (where.writing && GetFileInformationByHandle(h, &info) &&
                                           (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))) {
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
  e.locked = false;   // the lock stays with the handle that took it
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
  if (e->type != FILE_TYPE_DISK) send_held();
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
  if (e->type != FILE_TYPE_DISK) send_held();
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
  send_held();
  // The file's data and its directory entry: Windows has no flush of a
  // folder of its own; the flush of the file stands in for it. The flush
  // takes a handle with write access: a file opened for reading (a backup
  // that another program wrote) is flushed through a second handle on the
  // same file, which fails where the file cannot be written at all.
  Win32Call where;
  where.drive = e->drive;
  where.writing = true;
  // While a handle of ours lets no one write the file, not even a second
  // one of ours, the flush goes through one of ours that writes it.
  if (!e->reads_only) return call([&] { return FlushFileBuffers(e->h) != 0; }, where);
  return call(
      [&] {
        HANDLE w = ReOpenFile(e->h, GENERIC_WRITE, kShareAll, 0);
        if (!usable(w)) {
          DWORD err = GetLastError();
          HANDLE writer = err == kWinSharingViolation ? writer_of(*e) : INVALID_HANDLE_VALUE;
          if (usable(writer)) return FlushFileBuffers(writer) != 0;
          SetLastError(err);
          return false;
        }
        bool flushed = FlushFileBuffers(w) != 0;
        DWORD err = GetLastError();
        CloseHandle(w);
        SetLastError(err);
        return flushed;
      },
      where);
}

// A handle of ours with write access on the file behind `e`.
HANDLE Win32Dos::writer_of(const Entry& e) {
  FileId id;
  if (!identity_of(e.h, &id)) return INVALID_HANDLE_VALUE;
  for (const auto& [n, other] : handles_) {
    FileId other_id;
    if (other.type == FILE_TYPE_DISK && !other.reads_only && identity_of(other.h, &other_id) &&
        other_id == id) {
      return other.h;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// A DOS lock here guards its whole file, as on the other hosts. Windows
// locks bar reads and writes of their region from every other handle, so
// whatever region is asked, the host locks one byte: the last of the 64-bit
// range, past the data of any file (one over 2 GiB too), so that the
// interpreter's copy and the rewrite still reach every byte. A handle that
// holds the lock is answered again without asking the host, which would
// refuse a second lock of the same byte.
DosResult Win32Dos::lock(uint16_t handle, uint32_t offset, uint32_t length) {
  (void)offset;
  (void)length;
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  if (e->type != FILE_TYPE_DISK) return refuse(kDosInvalidFunction);
  if (e->locked) return {};
  OVERLAPPED at{};
  at.Offset = kLockedByte;
  at.OffsetHigh = kLockedByte;
  if (LockFileEx(e->h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    e->locked = true;
    return {};
  }
  DWORD err = GetLastError();
  if (err == kWinLockViolation || err == kWinSharingViolation) {
    return refuse(kDosLockViolation, kExtLockViolation);
  }
  // A file system without locks; else one that refuses this lock for
  // another cause (its range, say).
  if (err == kWinInvalidFunction || err == kWinNotSupported) return refuse(kDosInvalidFunction);
  return refuse(kDosAccessDenied);
}

bool Win32Dos::path_identity(std::string_view path, FileId* id) {
  if (host_device_name(path)) return false;  // a device, and no file to open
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

// A 64-bit digest of a SID, to tell owners apart (FNV-1a).
uint64_t sid_digest(PSID sid) {
  uint64_t h = 0xcbf29ce484222325ull;
  const uint8_t* p = static_cast<const uint8_t*>(sid);
  for (DWORD i = 0, n = GetLengthSid(sid); i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Whether `sid` is the user running: the token's user, or the owner it
// gives the files it makes (an elevated administrator's belong to the
// Administrators group).
bool is_running_user(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool ours = false;
  for (TOKEN_INFORMATION_CLASS what : {TokenUser, TokenOwner}) {
    alignas(TOKEN_USER) unsigned char buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD n = 0;
    if (!GetTokenInformation(token, what, buf, sizeof buf, &n)) continue;
    PSID mine = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf)->User.Sid
                                  : reinterpret_cast<TOKEN_OWNER*>(buf)->Owner;
    ours = ours || EqualSid(mine, sid);
  }
  CloseHandle(token);
  return ours;
}

// Who owns the file behind `h`. On a volume that keeps rights, an owner
// that cannot be read counts as another user's.
void put_owner(HANDLE h, FileFacts* facts) {
  if (!keeps_rights(h)) return;  // no owner to tell
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS ||
      owner == nullptr) {
    if (descriptor) LocalFree(descriptor);
    facts->owner = FileFacts::Owner::kOther;
    return;
  }
  facts->owner = is_running_user(owner) ? FileFacts::Owner::kUser : FileFacts::Owner::kOther;
  facts->owner_id = sid_digest(owner);
  LocalFree(descriptor);
}

// What one handle's information says of its file.
void put_facts(HANDLE h, FileFacts* facts) {
  *facts = FileFacts{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    facts->kind = GetFileType(h) == FILE_TYPE_CHAR ? kKindDevice : kKindOther;
    return;
  }
  identity_of(h, &facts->id);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return;
  facts->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kKindFolder : kKindFile;
  facts->links = info.nNumberOfLinks;
  facts->length = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  facts->modified = file_time(info.ftLastWriteTime);
  // The entry's change time moves with its rights and attributes too.
  FILE_BASIC_INFO basic{};
  facts->changed = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)
                       ? basic.ChangeTime.QuadPart
                       : facts->modified;
  facts->read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  put_owner(h, facts);
}

// A handle on `host` for its facts, opened for nothing but its rights
// (which never waits); `flags` as CreateFileW takes them.
HANDLE facts_handle(const std::u16string& host, DWORD flags) {
  flags |= FILE_FLAG_BACKUP_SEMANTICS;
  HANDLE h = CreateFileW(wide(host).c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING, flags,
                         nullptr);
  if (usable(h)) return h;
  return CreateFileW(wide(host).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

DosResult Win32Dos::name_facts(std::string_view path, FileFacts* facts) {
  // Opening a device to ask may wait on it.
  if (host_device_name(path)) {
    *facts = FileFacts{};
    facts->kind = kKindHostDevice;
    return {};
  }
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
  // The entry as its folder lists it: a link (a symbolic link, a junction,
  // a mount point) is told by its own attributes and tag.
  std::optional<ListedEntry> listed = listed_entry(host);
  const DWORD own = listed ? listed->attributes : attributes;
  const DWORD tag = listed ? listed->reparse_tag : 0;
  const bool link = is_link(own, tag);
  const bool alias = listed && reached_by_alias(host, *listed);
  // What the name leads to; a link that leads nowhere answers its own.
  HANDLE h = facts_handle(host, 0);
  const bool dangling = !usable(h) && link;
  if (dangling) h = facts_handle(host, FILE_FLAG_OPEN_REPARSE_POINT);
  if (usable(h)) {
    put_facts(h, facts);
    CloseHandle(h);
  } else {
    *facts = FileFacts{};
    facts->kind = (own & FILE_ATTRIBUTE_DIRECTORY) ? kKindFolder : kKindFile;
  }
  if (dangling) facts->kind = kKindDangling;
  facts->link = link;
  facts->mount_point = (own & FILE_ATTRIBUTE_REPARSE_POINT) && tag == IO_REPARSE_TAG_MOUNT_POINT;
  facts->alias = alias;
  return {};
}

DosResult Win32Dos::handle_facts(uint16_t handle, FileFacts* facts) {
  Entry* e = entry(handle);
  if (!e) return refuse(kDosInvalidHandle);
  put_facts(e->h, facts);
  return {};
}

// Rights are the files' DACLs, on a volume that keeps them; rights that
// cannot be read are not known to be narrower.
bool Win32Dos::wider_rights(uint16_t file, uint16_t than) {
  Entry* a = entry(file);
  Entry* b = entry(than);
  if (!a || !b || a->type != FILE_TYPE_DISK || b->type != FILE_TYPE_DISK || !keeps_rights(a->h)) {
    return false;
  }
  std::unique_ptr<CopiedRights> of_file = rights_of(a->h);
  std::unique_ptr<CopiedRights> of_than = rights_of(b->h);
  return !of_file || !of_than || lets_more(of_file->dacl(), of_than->dacl());
}

// The DACL of `from`, as create_copy gives it, through a second handle on
// `onto` that may change its rights (that asks for no data, so no sharing
// stands in its way); where that DACL cannot be given, its owner's rights.
DosResult Win32Dos::copy_rights(uint16_t from, uint16_t onto) {
  Entry* a = entry(from);
  Entry* b = entry(onto);
  if (!a || !b) return refuse(kDosInvalidHandle);
  if (a->type != FILE_TYPE_DISK || b->type != FILE_TYPE_DISK || !keeps_rights(b->h)) return {};
  HANDLE w = ReOpenFile(b->h, READ_CONTROL | WRITE_DAC, kShareAll, 0);
  if (!usable(w)) {
    DosFailure f = windows_failure(GetLastError());
    return refuse(f.error, f.extended);
  }
  std::unique_ptr<CopiedRights> rights = rights_of(a->h);
  bool given = rights && rights->give(w);
  if (!given) {
    std::unique_ptr<CopiedRights> owner = owner_rights_of(w);
    given = owner && owner->give(w);
  }
  DWORD err = GetLastError();
  CloseHandle(w);
  if (given) return {};
  DosFailure f = windows_failure(err);
  return refuse(f.error, f.extended);
}

void Win32Dos::disk_reset() {
  send_held();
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
  send_held();
  DWORD n;
  WriteFile(e->h, &ch, 1, &n, nullptr);
}

}  // namespace

// ---- The host's shell -------------------------------------------------------

// The host path, less the current folder where it lies under it (and less
// the current drive of a relative name).
std::string Win32Dos::shell_name(std::string_view path) {
  std::optional<WindowsDirectory> d = cwd();
  std::u16string host = windows_path(path, d ? *d : WindowsDirectory{}, true);
  // A device, or a network name (which DOS reads as a path from the root),
  // is shown as given.
  bool network = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
                 (path[1] == '\\' || path[1] == '/');
  if (network || host == u"NUL" || host == u"CONIN$" || host == u"CONOUT$") {
    host = cp437_to_utf16(path);
  }
  if (host.rfind(u"\\\\?\\", 0) == 0) host.erase(0, 4);
  if (d) {
    std::u16string folder = d->host;
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    if (host.size() > folder.size() && host.compare(0, folder.size(), folder) == 0) {
      host.erase(0, folder.size());
    }
  }
  if (host.size() >= 2 && host[1] == u':' && (host.size() == 2 || host[2] != u'\\') && d &&
      (host[0] | 0x20) == static_cast<char16_t>('a' + d->drive)) {
    host.erase(0, 2);
  }
  return windows_shell_word(utf16_to_cp437(host));
}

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
