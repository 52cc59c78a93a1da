// The DOS, BIOS and screen services the program is written against.
//
// Every other folder reaches the machine only through `Dos`. Calls answer
// in DOS terms: a handle, a byte count or a DOS error code. None of them
// throws the program's own errors; a fault that DOS would report through
// its critical-error interrupt is delivered to the installed critical-error
// handler instead (which, in this program, raises and never returns). The
// host running out of memory inside a call throws as any allocation does.
//
// Three machines stand behind `Dos`: the POSIX one (platform/posix/), the
// Win32 one (platform/win32/) and the simulated one of the tests
// (platform/sim/). Adding or changing a call touches these places, in this
// order; leave none out:
//   1. Here: the call, in its section, with what it answers in DOS terms. A
//      default body only for a call beyond DOS that a machine may lack.
//   2. platform/posix/machine.cpp: `PosixDos`, declared and defined in the
//      section of the same name (the map at the top of the file). A host
//      failure goes through `call()`, which answers from the errno table
//      (platform/posix/errors.cpp).
//   3. platform/win32/machine.cpp: `Win32Dos`, likewise; its table is
//      platform/win32/errors.cpp.
//      What both real machines answer alike (a fixed answer, a call handed
//      on to the terminal or console) goes once, into platform/real_dos.h,
//      instead of 2 and 3.
//   4. platform/sim/dos_sim.h: `SimDos`'s declaration, and
//   5. its op in VORTELAN_SIM_OPS there, so that the call is logged and can
//      be faulted: the fault sweeps then reach it by themselves.
//   6. platform/sim/sim_*.cpp: the simulated call, in the file of its
//      concern (drive, files, screen and keys, process).
//   7. platform/dos_contract_test.cpp: a case that the host's machine and
//      the simulated one both pass (command/dos_contract_test.cpp when the
//      command interpreter takes part).
// What a path says before any machine looks it up is one rule for all
// three (platform/dos_names.h).
#ifndef VORTELAN_PLATFORM_DOS_H_
#define VORTELAN_PLATFORM_DOS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// DOS error codes (the carry-flag answers of INT 21h).
enum DosError : uint16_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosNoHandles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosArenaTrashed = 7,
  kDosNoMemory = 8,
  kDosInvalidBlock = 9,
  kDosInvalidAccess = 12,  // an access code above 2
  kDosInvalidDrive = 15,
  kDosLockViolation = 33,
  kDosFileExists = 80,  // 5Bh: the name holds an entry already
  kDosFailOnInt24 = 83,
  // A name the host cannot take as one file, as later systems of the DOS
  // family answer: here, a part that matches more than one host entry by
  // letter case, none of them spelt as given.
  kDosBadName = 123,
};

// What the host holds under a name (see Dos::name_facts).
enum NameKind : uint16_t {
  kKindFile = 0,      // a file DOS opens as a file
  kKindFolder = 1,    // a folder
  kKindDevice = 2,    // a character device: DOS opens it as a device
  kKindOther = 3,     // a FIFO, a socket, a block device: nothing DOS could open
  kKindDangling = 4,  // a symbolic link to nothing
  // A name that the host alone takes as a device (on Windows COM1.TXT,
  // AUX.DAT: a device name with any extension), answered without opening it.
  kKindHostDevice = 5,
};

// Origins of function 42h.
enum SeekOrigin : uint8_t { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Extended error codes (INT 21h function 59h) that callers look at.
enum ExtendedError : uint8_t {
  kExtNone = 0,
  kExtSharingViolation = 0x20,
  kExtLockViolation = 0x21,
  kExtCannotMake = 0x52,
};

// The answer of a DOS call: AX on success, or the error code with carry set.
struct DosResult {
  uint16_t value = 0;
  uint16_t error = kDosOk;
  bool failed() const { return error != kDosOk; }
};

struct DosVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
};

// Device information bits (INT 21h function 44h, subfunction 00h, DL).
enum DeviceInfoBits : uint16_t {
  kDevConsoleIn = 0x01,
  kDevConsoleOut = 0x02,
  kDevNul = 0x04,
  kDevClock = 0x08,
  kDevRaw = 0x20,
  kDevEof = 0x40,
  kDevCharacter = 0x80,
};

// A program's command tail: DOS keeps at most 126 characters before its CR.
inline constexpr size_t kCommandTailMax = 126;
// The command interpreter takes the whole command it is handed: "/C " and
// the longest command the program builds, 127 characters in all.
inline constexpr size_t kInterpreterCommandMax = 124;
inline constexpr size_t kInterpreterTailMax = 3 + kInterpreterCommandMax;
// The interpreter's exit status when it had not the memory to run the
// command; to the program that started it, like a program that DOS could
// not load for want of memory.
inline constexpr int kInterpreterNoMemory = 8;

// Standard handles.
enum StdHandle : uint16_t { kStdIn = 0, kStdOut = 1, kStdErr = 2 };

// Access codes of function 3Dh.
enum Access : uint8_t { kAccessRead = 0, kAccessWrite = 1, kAccessReadWrite = 2 };
// A sharing mode of function 3Dh (bits 4-6 of its access code), added to
// an access code: while the handle is open, other programs may read the
// file and none may write it. Kept where the host keeps sharing modes
// (Windows); the other machines open the file as without it.
inline constexpr uint8_t kShareDenyWrite = 0x20;

// DOS critical-error codes (low byte of DI when INT 24h is called).
enum CriticalCode : uint8_t {
  kCritWriteProtect = 0x00,
  kCritUnknownUnit = 0x01,
  kCritNotReady = 0x02,
  kCritUnknownCommand = 0x03,
  kCritCrc = 0x04,
  kCritBadRequest = 0x05,
  kCritSeek = 0x06,
  kCritUnknownMedia = 0x07,
  kCritSectorNotFound = 0x08,
  kCritOutOfPaper = 0x09,
  kCritWriteFault = 0x0A,
  kCritReadFault = 0x0B,
  kCritGeneralFailure = 0x0C,
};

// What DOS hands the critical-error handler.
struct CriticalError {
  uint8_t code = kCritGeneralFailure;
  bool character_device = false;  // from the error-type bit and the driver header
  bool writing = false;           // AH bit 0
  uint8_t drive = 2;              // 0 = A:, for disk errors
};

// The handler's answer to DOS (AL on return from INT 24h).
enum class CriticalAction : uint8_t { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };

using CriticalHandler = std::function<CriticalAction(const CriticalError&)>;
// Processor traps. `in_step` tells whether the trap came from inside a
// library step rather than from the program's own statements.
using TrapHandler = std::function<void(bool in_step)>;
using TerminationHandler = std::function<void()>;

// The interrupt vectors the program replaces: 24h, 00h and 04h. An empty
// function means DOS's own (the state found at start). Keyboard and timer
// vectors are not the program's to change and are not modelled.
struct Vectors {
  CriticalHandler critical;
  TrapHandler divide;
  TrapHandler overflow;
  // Beyond DOS: the host asked the run to end (SIGTERM). Called once, at a
  // call made after the request; it may raise, or return for the call to
  // go on. A machine whose program installs one takes the requests.
  TerminationHandler terminate;
};

// A key as the BIOS keyboard service gives it. Both bytes 0 is Ctrl-Break.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

// Identity of a host file (device and inode), so links to one file compare equal.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What the host knows of one entry, or of the file behind a handle (see
// Dos::name_facts). A host that keeps no such thing answers its plain value.
struct FileFacts {
  uint16_t kind = kKindFile;  // a NameKind: for a name, of what it leads to
  bool dos_device = false;    // a device by a name DOS gives it (NUL, CON)
  bool link = false;          // a symbolic link (or reparse point) under the name
  bool mount_point = false;   // something mounted on the entry
  // The name's last part is the 8.3 alias of an entry whose long name
  // differs (Windows: SURVEY~1.BAK of "survey notes.bak"): a name made by
  // DOS rules that reaches a file of another name.
  bool alias = false;
  uint32_t links = 1;  // names the file has in its file system
  FileId id;
  uint64_t length = 0;
  int64_t modified = 0;  // the data's last change, in the host's units
  int64_t changed = 0;   // the entry's last change (rights, links, data)
  bool read_only = false;
  // Who owns it: the user running, or another one (`owner` says who, to
  // compare two files by); unknown where the file system keeps no owner.
  enum class Owner : uint8_t { kUnknown, kUser, kOther } owner = Owner::kUnknown;
  uint64_t owner_id = 0;
  bool operator==(const FileFacts&) const = default;
};

struct Cursor {
  int row = 0;
  int col = 0;
  bool operator==(const Cursor&) const = default;
};

// What happened to the screen under the program on a multitasking host.
enum class ScreenChange : uint8_t {
  kNone,
  kResized,  // a new size: the terminal laid out again what it showed, and
             // the cursor is where the terminal put it
  kLost,     // lent to another program meanwhile: what it shows is unknown,
             // and the cursor stands where that program left it
};

class Dos {
 public:
  virtual ~Dos() = default;

  // ---- Program segment prefix and environment ----------------------------
  // Bytes of the command tail from offset 81h, ended by CR (0Dh): at most
  // kCommandTailMax characters before the CR (kInterpreterTailMax for the
  // interpreter).
  virtual std::string command_tail() = 0;
  // Environment entries, each "NAME=value", in order.
  virtual std::vector<std::string> environment() = 0;

  // ---- Process ------------------------------------------------------------
  virtual DosVersion version() = 0;  // 30h
  // 4Ah: resize the program's block to `paragraphs`. On error 8 `value`
  // holds the largest size available.
  virtual DosResult resize_memory(uint16_t paragraphs) = 0;
  // Bytes free in the data segment above the stack, for string space.
  virtual size_t data_segment_room() = 0;
  // Bytes of far memory DOS can give for string space (0: none).
  virtual size_t string_space_available() = 0;
  // Bytes free on the stack below the caller.
  virtual size_t stack_room() = 0;
  virtual Vectors get_vectors() = 0;  // 35h
  // 25h, for the three vectors. Fails where the host cannot install them.
  virtual DosResult set_vectors(Vectors v) = 0;
  virtual bool get_break_check() = 0;         // 33h AL=00h
  virtual void set_break_check(bool on) = 0;  // 33h AL=01h
  // 4Bh AL=00h: run `program` (a DOS path) with `tail` as its command tail
  // (without length byte and CR) and wait for it. Error 8 is too little memory.
  virtual DosResult exec(std::string_view program, std::string_view tail) = 0;
  [[noreturn]] virtual void terminate(uint8_t return_code) = 0;  // 4Ch
  // Beyond DOS: the program runs with rights that are not its user's (a
  // set-user-ID or set-group-ID program): what it starts would get them.
  virtual bool borrowed_rights() { return false; }

  // ---- Files and devices --------------------------------------------------
  virtual uint8_t current_drive() = 0;  // 19h: 0 = A:
  // 47h: directory of `drive` (0 = default, 1 = A:) from the root, without
  // leading or trailing backslash. Fails with 15 for a drive that does not exist.
  virtual DosResult current_directory(uint8_t drive, std::string* dir) = 0;
  // 3Ch. Refused with 5 where the name is a symbolic link to nothing (a
  // create never writes elsewhere than the name says; on Windows any link:
  // a symbolic link, a junction, a mount point) or no DOS file.
  virtual DosResult create(std::string_view path, uint16_t attributes) = 0;
  // 3Ch for the target of a copy: the file gets the access rights of the
  // file open as `source`, as the host gives a copy its rights, so a copy is
  // never more open than what it copies. DOS has no such rights.
  virtual DosResult create_copy(std::string_view path, uint16_t /*source*/) {
    return create(path, 0);
  }
  // 5Bh: a new file, never one that is there: fails with 80 when the name
  // holds any entry (a symbolic link too, live or dangling).
  virtual DosResult create_new(std::string_view path, uint16_t attributes) = 0;
  // 41h: the file's entry goes; the change of its folder is on the disk
  // when the call answers (the folder synced), as a commit does for a file.
  virtual DosResult remove(std::string_view path) = 0;
  // 43h AL=01h: the read-only attribute (bit 0), the one a program sets;
  // on the host, the owner's write right follows it.
  virtual DosResult set_attributes(std::string_view path, uint16_t attributes) = 0;
  // 4Eh/4Fh over "*.*": the names of the entries of `folder` (a DOS path
  // of a folder, "C:." for the current one), as DOS gives them, in no set
  // order; "." and ".." are not among them. Where the host gives an entry
  // a short alias too (Windows), the alias is listed besides. Fails with 3
  // where there is no such folder.
  virtual DosResult folder_names(std::string_view folder, std::vector<std::string>* names) = 0;
  // Beyond DOS: the folder of the run's files, held from here to the end of
  // the program (one at a time; holding another lets the first go). Calls
  // on names in it then go through this handle where the host has such
  // calls, so a folder renamed or swapped meanwhile does not change which
  // file they reach (on Windows it cannot be renamed or removed while held),
  // and its entries are read at most once: by the first name whose letter
  // case must be searched for, or by folder_names, which then answers from
  // that reading and from what the program itself made and removed in it.
  // Fails with 3 where there is no such folder; a host that holds none goes
  // on by name.
  virtual DosResult hold_folder(std::string_view folder) = 0;
  // 3Dh. A FIFO or a block device is refused with 5, and nothing waits on
  // it (a socket is no device the host can open).
  virtual DosResult open(std::string_view path, uint8_t access) = 0;
  virtual DosResult close(uint16_t handle) = 0;  // 3Eh
  // 42h: moves the position of an open file to `offset` from `origin` and
  // answers the new position in `position` (DX:AX, wider on a host whose
  // files are larger than DOS's).
  virtual DosResult seek(uint16_t handle, uint8_t origin, int64_t offset, uint64_t* position) = 0;
  // 46h: `onto` refers from now on to what `handle` refers to; what `onto`
  // referred to before is closed for it.
  virtual DosResult force_duplicate(uint16_t handle, uint16_t onto) = 0;
  virtual DosResult read(uint16_t handle, uint8_t* buf, uint16_t count) = 0;  // 3Fh
  // 40h. A count of 0 cuts the file at the current position.
  virtual DosResult write(uint16_t handle, const uint8_t* buf, uint16_t count) = 0;
  // 3Fh, leaving the bytes where the machine holds them already (read
  // ahead) rather than copying them into `buf`: `*bytes` points at them
  // there, or at `buf` where they were copied. Either way they stay as read
  // until the handle's next read or its close.
  virtual DosResult read_in_place(uint16_t handle, uint8_t* buf, uint16_t count,
                                  const uint8_t** bytes) {
    *bytes = buf;
    return read(handle, buf, count);
  }
  // 40h; then, where the machine gathers writes in a buffer of its own,
  // `*room` points at room there for `count` bytes: the handle's next write,
  // made from there, takes its bytes without a copy. Left as it is where
  // there is no such room. The room is the caller's until the handle's next
  // write or its close.
  virtual DosResult write_in_place(uint16_t handle, const uint8_t* buf, uint16_t count,
                                   uint8_t** room) {
    (void)room;
    return write(handle, buf, count);
  }
  virtual DosResult get_device_info(uint16_t handle) = 0;                 // 44h/00h: value = DX
  virtual DosResult set_device_info(uint16_t handle, uint16_t info) = 0;  // 44h/01h
  // 68h: write the file's data and its directory entry to the disk.
  virtual DosResult commit(uint16_t handle) = 0;
  // 5Ch AL=00h: lock `length` bytes from `offset` of an open file. Fails
  // with 33 (lock violation) while another handle holds a lock on the same
  // file, 1 for a device or where the drive has no locks, 5 where the drive
  // has locks but refuses this one for another cause (a network drive's
  // lock service that does not answer). A lock covers the
  // whole file whatever the region (the host can lock no finer for a file
  // open for reading; Windows, whose locks bar reads and writes of their
  // region, locks the last byte of the 64-bit range, past any data). It
  // keeps other locks out; reads and writes pass. A second lock through the
  // handle that holds it is answered. It ends when its handle is closed.
  virtual DosResult lock(uint16_t handle, uint32_t offset, uint32_t length) = 0;
  // Beyond DOS, for the interpreter's copy: the rest of the source, from
  // its position, put onto the target at its position by the host itself
  // (sharing the file system's blocks where it can, else copied inside the
  // host), both positions then after what was copied. Error 1, as DOS
  // answers a function it does not have, where the host has no such service
  // or stops part-way; the positions are then after what it did, for reads
  // and writes to go on from, and they meet whatever stopped it.
  virtual DosResult copy_rest(uint16_t source, uint16_t target) {
    (void)source;
    (void)target;
    return {0, kDosInvalidFunction};
  }
  // Identity of the file a path names (false when there is none) and of
  // the file behind an open handle.
  virtual bool path_identity(std::string_view path, FileId* id) = 0;
  virtual bool handle_identity(uint16_t handle, FileId* id) = 0;
  // Beyond DOS: what the host knows of the entry a name holds (its kind a
  // NameKind), asked without following a link or opening it, so that
  // nothing can wait on it; fails with 2 when the folder holds no such
  // entry, 3 when a folder on the way is missing, 123 when a part matches
  // more than one entry by letter case. And of the file behind an open
  // handle (a device answers kKindDevice).
  virtual DosResult name_facts(std::string_view path, FileFacts* facts) = 0;
  virtual DosResult handle_facts(uint16_t handle, FileFacts* facts) = 0;
  // Beyond DOS: whether the file open as `file` lets anyone in whom the file
  // open as `than` does not (a right, the group, an access entry). A host
  // without such rights answers false.
  virtual bool wider_rights(uint16_t file, uint16_t than) {
    (void)file;
    (void)than;
    return false;
  }
  // Beyond DOS: the file open as `onto` gets the rights of the file open as
  // `from` (its group and access entries, then at most its rights); where
  // the host cannot give it those, it keeps its owner's rights only. Fails
  // where not even that could be done.
  virtual DosResult copy_rights(uint16_t from, uint16_t onto) {
    (void)from;
    (void)onto;
    return {};
  }
  virtual uint8_t extended_error() = 0;  // 59h, DOS 3.0 or later
  virtual void disk_reset() = 0;         // 0Dh

  // ---- Console --------------------------------------------------------------
  // 06h: one character to standard output, following its redirection.
  virtual void direct_console_output(uint8_t ch) = 0;
  virtual void flush_typeahead() = 0;  // 0Ch AL=00h
  // 0Ch AL=07h: discard waiting keys, then wait for one key without echo
  // and without Ctrl-C checking.
  virtual uint8_t flush_and_wait_key() = 0;

  // The machine information read and the console made ready for the run:
  // done once at start-up, before the console flags are fixed.
  virtual DosResult set_up_console() = 0;

  // ---- BIOS keyboard (INT 16h) -----------------------------------------------
  virtual bool key_available() = 0;
  virtual Key read_key() = 0;

  // ---- BIOS wait (INT 15h, 86h) ----------------------------------------------
  // Waits about `milliseconds`.
  virtual void delay(unsigned milliseconds) = 0;

  // ---- BIOS video and the text screen (INT 10h) ------------------------------
  virtual int screen_columns() = 0;
  virtual int screen_rows() = 0;
  virtual bool monochrome() = 0;
  virtual Cursor get_cursor() = 0;
  virtual void set_cursor(Cursor c) = 0;
  virtual void set_cursor_shape(uint8_t start_line, uint8_t end_line) = 0;
  // Teletype output at the cursor: CR to column 0, LF one row down, 07h
  // rings the bell, every other byte is a CP437 glyph; the cursor wraps at
  // the end of a row and the screen scrolls below the bottom row.
  virtual void screen_write(std::string_view bytes) = 0;
  // Glyphs at a place, leaving the cursor where it is; no wrapping.
  virtual void screen_put(Cursor at, std::string_view bytes) = 0;
  // Scroll the rows from `top` to `bottom` up by one line, blanking `bottom`.
  virtual void scroll_up(int top, int bottom) = 0;

  // ---- The screen on a multitasking host ---------------------------------------
  // A host without such events keeps these answers.
  // Waits until a key is waiting (true) or the screen has changed (false),
  // taking no key.
  virtual bool wait_key() { return true; }
  // The change since the last call, answered once; the size and the cursor
  // answered afterwards are the new ones.
  virtual ScreenChange screen_change() { return ScreenChange::kNone; }
  // The screen shows only glyphs one after the other (with CR, LF, BS and
  // the bell): placing glyphs or the cursor elsewhere is not seen.
  virtual bool screen_teletype() { return false; }
  // What the text screen holds from `at` on, up to the row end (INT 10h
  // function 08h, a character at a time): what was written there, blanks
  // elsewhere.
  virtual std::string screen_read(Cursor at, size_t count) {
    (void)at;
    return std::string(count, ' ');
  }

  // ---- The host's shell ----------------------------------------------------------
  // Beyond DOS, for the lines that say why a step failed and what to type.
  // The name by which the user gives `path` (a DOS path) to the host's
  // shell, as CP437 text: the host path that the machine reaches by it,
  // relative to the working folder where it lies under it, as one word of
  // that shell (platform/shell_words.h). A path the machine cannot look up
  // keeps its own spelling, with the host's separators.
  virtual std::string shell_name(std::string_view path) { return std::string(path); }
  // Whether the user's shell is Windows' (cmd.exe, PowerShell), whose
  // commands the remedies name, rather than a POSIX one.
  virtual bool windows_shell() { return false; }

  // ---- The command interpreter of the host ------------------------------------
  // Whether the interpreter may be the host's own cmd.exe whatever COMSPEC
  // names (on Windows a trailing blank or dot, or a renamed copy, still
  // starts it), so that names must be read by its rules too.
  virtual bool interpreter_may_be_cmd() { return false; }
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_DOS_H_
