// A simulated machine for tests: an in-memory drive C:, scripted keys and
// standard input, a recorded screen and standard output, settable DOS
// version and memory answers, and faults injected into any call.
#ifndef VORTELAN_PLATFORM_SIM_DOS_SIM_H_
#define VORTELAN_PLATFORM_SIM_DOS_SIM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace vt {

// Every operation of `Dos`, as recorded in the call log: its name in `Op`,
// and as `op_name` spells it.
#define VORTELAN_SIM_OPS(X)                          \
  X(kCommandTail, "command_tail")                    \
  X(kEnvironment, "environment")                     \
  X(kVersion, "version")                             \
  X(kResizeMemory, "resize_memory")                  \
  X(kDataSegmentRoom, "data_segment_room")           \
  X(kStringSpaceAvailable, "string_space_available") \
  X(kGetVectors, "get_vectors")                      \
  X(kSetVectors, "set_vectors")                      \
  X(kGetBreakCheck, "get_break_check")               \
  X(kSetBreakCheck, "set_break_check")               \
  X(kExec, "exec")                                   \
  X(kBorrowedRights, "borrowed_rights")              \
  X(kTerminate, "terminate")                         \
  X(kCurrentDrive, "current_drive")                  \
  X(kCurrentDirectory, "current_directory")          \
  X(kCreate, "create")                               \
  X(kCreateNew, "create_new")                        \
  X(kRemove, "remove")                               \
  X(kSetAttributes, "set_attributes")                \
  X(kFolderNames, "folder_names")                    \
  X(kHoldFolder, "hold_folder")                      \
  X(kOpen, "open")                                   \
  X(kClose, "close")                                 \
  X(kSeek, "seek")                                   \
  X(kForceDuplicate, "force_duplicate")              \
  X(kRead, "read")                                   \
  X(kWrite, "write")                                 \
  X(kGetDeviceInfo, "get_device_info")               \
  X(kSetDeviceInfo, "set_device_info")               \
  X(kCommit, "commit")                               \
  X(kLock, "lock")                                   \
  X(kCopyRest, "copy_rest")                          \
  X(kPathIdentity, "path_identity")                  \
  X(kHandleIdentity, "handle_identity")              \
  X(kNameFacts, "name_facts")                        \
  X(kHandleFacts, "handle_facts")                    \
  X(kExtendedError, "extended_error")                \
  X(kDiskReset, "disk_reset")                        \
  X(kDirectConsoleOutput, "direct_console_output")   \
  X(kFlushTypeahead, "flush_typeahead")              \
  X(kFlushAndWaitKey, "flush_and_wait_key")          \
  X(kKeyAvailable, "key_available")                  \
  X(kReadKey, "read_key")                            \
  X(kDelay, "delay")                                 \
  X(kScreenColumns, "screen_columns")                \
  X(kScreenRows, "screen_rows")                      \
  X(kMonochrome, "monochrome")                       \
  X(kGetCursor, "get_cursor")                        \
  X(kSetCursor, "set_cursor")                        \
  X(kSetCursorShape, "set_cursor_shape")             \
  X(kScreenWrite, "screen_write")                    \
  X(kScreenPut, "screen_put")                        \
  X(kScrollUp, "scroll_up")                          \
  X(kStackRoom, "stack_room")                        \
  X(kSetUpConsole, "set_up_console")                 \
  X(kWaitKey, "wait_key")                            \
  X(kScreenChange, "screen_change")                  \
  X(kScreenTeletype, "screen_teletype")              \
  X(kScreenRead, "screen_read")                      \
  X(kShellName, "shell_name")                        \
  X(kWindowsShell, "windows_shell")

enum class Op {
#define VORTELAN_SIM_OP(op, name) op,
  VORTELAN_SIM_OPS(VORTELAN_SIM_OP)
#undef VORTELAN_SIM_OP
};

inline constexpr size_t kOpCount = 0
#define VORTELAN_SIM_OP(op, name) +1
    VORTELAN_SIM_OPS(VORTELAN_SIM_OP)
#undef VORTELAN_SIM_OP
    ;

const char* op_name(Op op);

// One call as logged. A call is logged before its fault is delivered, so a
// handler that throws leaves the call in the log with error 0.
struct Call {
  Op op;
  uint16_t handle = 0;  // for handle calls; the handle answered by open and create
  // Bytes asked for (read, write) or written (screen); otherwise the call's
  // number argument: access, attributes, paragraphs, drive, device info,
  // return code, break state, tail length of exec.
  size_t count = 0;
  uint16_t error = 0;  // DOS error code answered, 0 for success
  std::string text;    // path, program or bytes, where the call has one; the key read
  // Where in the program the call came from, as the place source that the
  // test handed the machine answered it; 0 without one.
  uint32_t place = 0;
};

// A fault to deliver on one call instead of (or besides) its normal work.
// A kind that does not fit the call is ignored (a DOS error or a short write
// on a call without a DosResult). A critical error calls the handler on any
// call; Fail or Abort, or no handler, makes a DosResult call fail with 83,
// and other calls carry on. A trap with no handler installed does nothing.
// The extended error answered by 59h is `extended` after a DOS-error fault,
// `extended` or else 13h plus the critical code after a critical error, and
// the DOS error code itself after any other failed call.
struct Fault {
  enum class Kind {
    kDosError,      // the call fails with `dos_error` (and `extended` for 59h)
    kShortWrite,    // a write stores only `short_count` bytes and says so
    kCritical,      // the critical-error handler is called with `critical`
    kTrapDivide,    // the divide-error handler is called
    kTrapOverflow,  // the overflow handler is called
    kPowerCut,      // the power fails as the call is made: it throws SimPowerCut
    kTermination,   // the host asks the run to end: the termination handler is called
    kOtherProgram   // another program runs first (`other`), then the call goes on
  };
  Kind kind = Kind::kDosError;
  uint16_t dos_error = kDosAccessDenied;
  uint8_t extended = kExtNone;
  uint16_t short_count = 0;
  CriticalError critical;
  // Held by pointer: a fault is copied into case tables, where a function
  // object of its own is more than they need.
  std::shared_ptr<const std::function<void()>> other;
};

// Thrown by `terminate` so a test regains control; carries the return code.
struct SimTerminated {
  uint8_t code;
};
// Thrown when the program waits for a key or byte that the test did not script.
struct SimInputExhausted {};
// Thrown by the call at which a power-cut fault is delivered.
struct SimPowerCut {};

class SimDos : public Dos {
 public:
  SimDos();
  ~SimDos() override;

  // ---- Setting up -------------------------------------------------------------
  // Paths are DOS paths: "C:\DIR\NAME.EXT", or from the root "\DIR\NAME".
  // Lookup ignores letter case; a created entry keeps the spelling it was
  // created with. Parent folders are made as needed. Setting up matches the
  // folders on the way as lookup does, but the last component only by its
  // exact spelling: another spelling makes a second entry, as on a host.
  void add_file(std::string_view path, std::string_view bytes);
  void add_dir(std::string_view path);
  // A second name for an existing file: a hard link (the file then has
  // one name more), or a symbolic one.
  void add_link(std::string_view path, std::string_view target);
  void add_symbolic_link(std::string_view path, std::string_view target);
  // The file is another user's; something is mounted on it.
  void set_other_owner(std::string_view path);
  void set_mount_point(std::string_view path);
  // Another machine's drive and locks become this one's: two programs on
  // one drive, as two processes of a host (its handles stay its own).
  void share_drive_of(SimDos& other);
  // A FIFO (or a socket): a host file that no DOS could open.
  void add_fifo(std::string_view path);
  // A symbolic link to nothing.
  void add_dangling_link(std::string_view path);
  // Opening the file for writing, or creating it, then fails with error 5.
  void set_read_only(std::string_view path, bool read_only = true);
  void set_cwd(std::string_view dir);  // from the root, e.g. "WORK\DATA"
  void set_tail(std::string_view tail_without_cr);
  void set_env(std::vector<std::string> entries);
  void set_version(uint8_t major, uint8_t minor);
  // The program runs with another user's rights (set-user-ID).
  void set_borrowed_rights(bool borrowed);
  // Answers of resize_memory: the error for the first resize (0 succeeds;
  // 8 answers with `largest`, and the next resize succeeds).
  void set_resize_answer(uint16_t dos_error, uint16_t largest = 0x1000);
  void set_data_segment_room(size_t bytes);
  void set_string_space_available(size_t bytes);
  void set_stack_room(size_t bytes);
  // A console standard input reads key characters (through CR at most).
  void set_stdin_console(bool console);
  void set_stdout_console(bool console);
  // Standard output redirected onto a file of the drive, at its end (as
  // ">>" does; the file is made when there is none).
  void set_stdout_file(std::string_view path);
  void set_screen(int columns, int rows, bool monochrome = false);
  // Keys for INT 16h. Keys queued before a `pause` marker are type-ahead
  // that a flush discards; a flush discards up to the first marker only.
  void type_key(Key key);
  void type_text(std::string_view chars);  // one key per byte (scan code 0)
  void type_pause();
  // Host events met by the key wait in their place among the keys: the
  // screen resized (rows kept from the top, each cut or padded; the cursor
  // where the terminal put it), or lent to another program and given back
  // with the cursor at `cursor`.
  void type_resize(int columns, int rows, Cursor cursor);
  void type_screen_lost(Cursor cursor);
  // The screen is a teletype (see Dos::screen_teletype).
  void set_screen_teletype(bool teletype);
  // Bytes that a redirected standard input holds.
  void set_stdin_bytes(std::string_view bytes);
  // What exec does. By default a program that exists on the drive runs
  // `set_program`'s main over this drive (or nothing, when none is set); any
  // other program fails with error 2. A hook replaces all of that.
  using ExecHook =
      std::function<DosResult(SimDos&, std::string_view program, std::string_view tail)>;
  void set_exec(ExecHook hook);
  // The user's shell is Windows' (see Dos::windows_shell): names are shown
  // by its rules.
  void set_windows_shell(bool windows);
  // Whether copy_rest is served (by default it is refused, as DOS has no
  // such function).
  void set_host_copy(bool served);
  // The main of every program that exec finds, given at most `tail_max`
  // characters of its command tail, as the host hands them over. Tests
  // install the command interpreter here.
  using ProgramMain = std::function<int(Dos&, std::string_view tail)>;
  void set_program(ProgramMain main, size_t tail_max = kInterpreterTailMax);

  // Faults. `at_call` counts every call from 0, in the order of the log.
  void inject_at(size_t at_call, Fault fault);
  // The `nth` call (from 0) of one operation.
  void inject_on(Op op, size_t nth, Fault fault);
  // Every call of one operation on one handle from now on.
  void inject_always(Op op, uint16_t handle, Fault fault);
  void clear_faults();
  // Asked at every call for the program's current place, which the log
  // keeps with the call: the tests key what a call was doing by it. The
  // machine knows nothing of places; the test hands it the function.
  void set_place_source(std::function<uint32_t()> source);
  // Calls of any simulated machine under way (one can be under way inside
  // another, through a handler): for tests that tell the program's own
  // allocations from those of the machine's bookkeeping.
  static int calls_under_way();

  // ---- Reading back -----------------------------------------------------------
  std::optional<std::string> file(std::string_view path) const;
  bool exists(std::string_view path) const;
  // Names in a folder as spelt, in byte order.
  std::vector<std::string> list(std::string_view dir) const;
  const std::vector<Call>& calls() const;
  std::vector<Call> calls_of(Op op) const;
  size_t call_count() const;
  std::vector<uint16_t> open_handles() const;  // file handles not closed (5 and up)
  std::string stdout_bytes() const;            // written to a redirected handle 1
  size_t keys_left() const;                    // keys still queued (pause markers not counted)
  int disk_resets() const;
  // The screen as rows of text, each trimmed of trailing blanks; empty rows
  // below the last non-blank row are left out.
  std::vector<std::string> screen_lines() const;
  std::string screen_row(int row) const;  // untrimmed
  Cursor cursor() const;
  std::pair<uint8_t, uint8_t> cursor_shape() const;
  int bells() const;
  bool break_check() const;
  const Vectors& vectors() const;
  std::optional<uint8_t> terminated() const;  // the return code, once terminated
  std::vector<std::string> execs() const;     // "program|tail" of each exec

  // ---- Power cuts ---------------------------------------------------------------
  // The drive keeps what is on the disk beside what the calls made of it.
  // Setting up puts its work on the disk. A commit (68h) puts there the
  // file's data and size and every entry of the folder it was opened in, as
  // the host's syncs of the file and its folder do; a disk reset (0Dh) puts
  // everything there, as the host's sync does; nothing else does (a close
  // neither). After a power cut, each folder entry that differs from the
  // disk's (made, dropped or pointing elsewhere) is found as it is there or
  // as the calls left it, and so, each on its own, is each file's data and
  // each file's size (a size longer than the data found is made up with
  // zeros).
  //
  // The machines a reboot could find, one for every combination: fresh
  // machines (nothing open, nothing logged, the same current directory)
  // whose drive is all on the disk. The drive is taken as it was at a
  // delivered power cut, or else as it is now.
  std::vector<std::unique_ptr<SimDos>> power_cut_outcomes() const;
  // Whether a power-cut fault was delivered. The call it was delivered to
  // throws SimPowerCut, unless an exception was unwinding then.
  bool power_was_cut() const;

  // ---- Dos --------------------------------------------------------------------
  std::string command_tail() override;
  std::vector<std::string> environment() override;
  DosVersion version() override;
  DosResult resize_memory(uint16_t paragraphs) override;
  size_t data_segment_room() override;
  size_t string_space_available() override;
  size_t stack_room() override;
  Vectors get_vectors() override;
  DosResult set_vectors(Vectors v) override;
  bool get_break_check() override;
  void set_break_check(bool on) override;
  DosResult exec(std::string_view program, std::string_view tail) override;
  [[noreturn]] void terminate(uint8_t return_code) override;
  bool borrowed_rights() override;
  uint8_t current_drive() override;
  DosResult current_directory(uint8_t drive, std::string* dir) override;
  DosResult create(std::string_view path, uint16_t attributes) override;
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
  // Logged as read and write are: they are those calls.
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
  uint8_t extended_error() override;
  void disk_reset() override;
  void direct_console_output(uint8_t ch) override;
  void flush_typeahead() override;
  uint8_t flush_and_wait_key() override;
  bool key_available() override;
  Key read_key() override;
  void delay(unsigned milliseconds) override;
  int screen_columns() override;
  int screen_rows() override;
  bool monochrome() override;
  Cursor get_cursor() override;
  void set_cursor(Cursor c) override;
  void set_cursor_shape(uint8_t start_line, uint8_t end_line) override;
  void screen_write(std::string_view bytes) override;
  void screen_put(Cursor at, std::string_view bytes) override;
  void scroll_up(int top, int bottom) override;
  DosResult set_up_console() override;
  bool wait_key() override;
  ScreenChange screen_change() override;
  bool screen_teletype() override;
  std::string screen_read(Cursor at, size_t count) override;
  std::string shell_name(std::string_view path) override;
  bool windows_shell() override;

 private:
  struct SimulatedPc;  // its drive, screen, handles, process and call log
  class Scope;         // one logged call and its fault
  std::unique_ptr<SimulatedPc> pc_;
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_SIM_DOS_SIM_H_
