// The simulated machine. Every call is logged before it does anything, so a
// fault handler that throws out of a call leaves the log and the drive as
// they were when the fault was delivered.
#include "platform/sim/dos_sim.h"

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <set>
#include <stdexcept>

#include "platform/ascii.h"

namespace vt {

namespace {

constexpr int kMaxHandles = 20;
constexpr uint16_t kFirstFileHandle = 5;
constexpr uint64_t kDriveDevice = 3;  // the FileId device of drive C:
constexpr uint16_t kDiskInfoDriveC = 0x0002;
constexpr size_t kOpCount = static_cast<size_t>(Op::kScreenRead) + 1;

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

struct Node {
  bool dir = false;
  bool read_only = false;
  uint64_t id = 0;
  std::string bytes;
  std::map<std::string, std::shared_ptr<Node>> children;  // byte order
  // What is on the disk: the data, the size the folder entry records, and
  // a folder's entries. A power cut may leave these rather than the above.
  std::string disk_bytes;
  size_t disk_size = 0;
  std::map<std::string, std::shared_ptr<Node>> disk_children;
};
using NodePtr = std::shared_ptr<Node>;

enum class Device { kNone, kNul, kCon };

// Where a path leads: the folder holding its last component, that
// component as written, and the node it names (null when there is none).
struct Found {
  uint16_t error = kDosOk;  // 3 when a folder on the way is missing
  NodePtr parent;
  std::string name;
  NodePtr node;
  Device device = Device::kNone;
};

enum class HandleKind { kClosed, kStdin, kStdout, kStderr, kFile, kNul, kCon };

struct Handle {
  HandleKind kind = HandleKind::kClosed;
  NodePtr node;
  NodePtr folder;  // the folder it was opened in, whose entries a commit writes
  size_t pos = 0;
  uint8_t access = kAccessRead;
  std::optional<uint16_t> info;  // set by set_device_info
};

// Whether a handle that open or create gave (a file or a device) was opened
// for `access` alone: DOS refuses the other direction on it, with 5.
bool opened_only_for(const Handle& h, uint8_t access) {
  bool opened =
      h.kind == HandleKind::kFile || h.kind == HandleKind::kNul || h.kind == HandleKind::kCon;
  return opened && h.access == access;
}

// A lock taken through one handle. It covers the whole file, whatever
// region was asked for: the host's lock can do no finer for a file open
// for reading, and the program takes one lock per file.
struct FileLock {
  uint16_t handle;
  uint64_t node;
};

struct QueuedKey {
  bool pause = false;
  Key key;
  ScreenChange change = ScreenChange::kNone;  // a host event instead of a key
  int columns = 0, rows = 0;
  Cursor cursor;
  bool is_key() const { return !pause && change == ScreenChange::kNone; }
};

struct AtFault {
  size_t at;
  Fault fault;
};
struct OnFault {
  Op op;
  size_t nth;
  Fault fault;
};
struct AlwaysFault {
  Op op;
  uint16_t handle;
  Fault fault;
};

// What fault delivery leaves for the call to do.
struct Delivery {
  bool fail = false;
  uint16_t error = kDosOk;
  bool short_write = false;
  uint16_t short_count = 0;
  std::optional<uint8_t> extended;  // for 59h once the call answers the error
};

}  // namespace

struct SimDos::State {
  NodePtr root;
  uint64_t next_id = 1;
  std::string cwd;  // from the root, components joined by backslashes

  std::string tail;
  std::vector<std::string> env{"COMSPEC=C:\\COMMAND.COM"};
  DosVersion dos_version{5, 0};
  std::optional<uint16_t> resize_error;
  uint16_t resize_largest = 0x1000;
  size_t segment_room = 48 * 1024;
  size_t far_room = 1024 * 1024;
  size_t stack_room = 1024 * 1024;
  Vectors vecs;
  bool break_on = true;
  ExecHook exec_hook;
  bool host_copy = false;
  ProgramMain program;
  size_t program_tail_max = kInterpreterTailMax;
  std::vector<std::string> exec_log;
  std::optional<uint8_t> exit_code;
  uint8_t ext_error = kExtNone;
  int resets = 0;

  bool stdin_console = true;
  bool stdout_console = true;
  std::string stdin_bytes;
  size_t stdin_pos = 0;
  std::string stdout_data;
  std::array<Handle, kMaxHandles> handles;
  std::vector<FileLock> locks;

  std::deque<QueuedKey> keys;

  int cols = 80;
  int rows = 25;
  bool mono = false;
  std::vector<std::string> grid;
  Cursor cur;
  std::pair<uint8_t, uint8_t> shape{6, 7};
  int bell_count = 0;
  bool teletype_screen = false;
  ScreenChange change = ScreenChange::kNone;  // not yet answered

  std::vector<Call> log;
  std::array<size_t, kOpCount> op_counts{};
  std::vector<AtFault> at_faults;
  std::vector<OnFault> on_faults;
  std::vector<AlwaysFault> always_faults;
  NodePtr cut_root;  // the drive as a power cut found it

  NodePtr make(bool dir) {
    auto n = std::make_shared<Node>();
    n->dir = dir;
    n->id = next_id++;
    return n;
  }

  // ---- Names -----------------------------------------------------------

  static NodePtr child(const NodePtr& dir, std::string_view name) {
    auto exact = dir->children.find(std::string(name));
    if (exact != dir->children.end()) return exact->second;
    for (const auto& [spelt, node] : dir->children) {
      if (ascii_iequal(spelt, name)) return node;
    }
    return nullptr;
  }

  static std::vector<std::string> split(std::string_view s) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : s) {
      if (is_sep(c)) {
        if (!part.empty()) parts.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
  }

  // Walks `parts` from `start`; "." stays, ".." goes up (not above the root).
  NodePtr walk(std::vector<NodePtr>& trail, const std::vector<std::string>& parts) const {
    for (const auto& p : parts) {
      if (p == ".") continue;
      if (p == "..") {
        if (trail.size() > 1) trail.pop_back();
        continue;
      }
      NodePtr next = child(trail.back(), p);
      if (!next || !next->dir) return nullptr;
      trail.push_back(next);
    }
    return trail.back();
  }

  Found find(std::string_view path) const {
    Found f;
    if (path.size() >= 2 && path[1] == ':') {
      if (ascii_lower(path[0]) != 'c') {
        f.error = kDosPathNotFound;
        return f;
      }
      path.remove_prefix(2);
    }
    std::vector<NodePtr> trail{root};
    if (path.empty() || !is_sep(path[0])) {
      if (!walk(trail, split(cwd))) {
        f.error = kDosPathNotFound;
        return f;
      }
    }
    std::vector<std::string> parts = split(path);
    bool trailing_sep = !path.empty() && is_sep(path.back());
    std::string last;
    if (!parts.empty() && !trailing_sep && parts.back() != "." && parts.back() != "..") {
      last = parts.back();
      parts.pop_back();
    }
    NodePtr parent = walk(trail, parts);
    if (!parent) {
      f.error = kDosPathNotFound;
      return f;
    }
    f.parent = parent;
    f.name = last;
    if (last.empty()) {
      f.node = parent;
    } else if (ascii_iequal(last, "NUL")) {
      f.device = Device::kNul;
    } else if (ascii_iequal(last, "CON")) {
      f.device = Device::kCon;
    } else {
      f.node = child(parent, last);
    }
    return f;
  }

  // For setting up: makes the folders on the way (matching them as lookup
  // does) and finds the last component by its exact spelling only, so a
  // test can make names that differ in case alone, as a host can.
  Found make_parents(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    std::vector<std::string> parts = split(path);
    if (parts.empty()) throw std::invalid_argument("SimDos: empty path");
    std::vector<NodePtr> trail{root};
    if (!is_sep(path[0])) {
      for (const auto& p : split(cwd)) trail.push_back(child(trail.back(), p));
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      NodePtr next = child(trail.back(), parts[i]);
      if (!next) {
        next = make(true);
        trail.back()->children[parts[i]] = next;
        trail.back()->disk_children[parts[i]] = next;
      }
      if (!next->dir) throw std::invalid_argument("SimDos: a file is in the way: " + parts[i]);
      trail.push_back(next);
    }
    Found f;
    f.parent = trail.back();
    f.name = parts.back();
    auto exact = f.parent->children.find(f.name);
    if (exact != f.parent->children.end()) f.node = exact->second;
    return f;
  }

  // ---- The disk ----------------------------------------------------------

  static void put_on_disk(Node& n) {
    n.disk_bytes = n.bytes;
    n.disk_size = n.bytes.size();
    n.disk_children = n.children;
  }

  // Every node reachable through an entry as it is or as it is on the disk.
  static std::vector<Node*> all_nodes(const NodePtr& from) {
    std::vector<Node*> out;
    std::set<const Node*> seen;
    std::vector<Node*> todo{from.get()};
    while (!todo.empty()) {
      Node* n = todo.back();
      todo.pop_back();
      if (!seen.insert(n).second) continue;
      out.push_back(n);
      for (const auto* entries : {&n->children, &n->disk_children}) {
        for (const auto& entry : *entries) todo.push_back(entry.second.get());
      }
    }
    return out;
  }

  // A copy of the drive, both sides, links kept as links.
  static NodePtr copy_drive(const NodePtr& n, std::map<const Node*, NodePtr>& made) {
    auto found = made.find(n.get());
    if (found != made.end()) return found->second;
    auto c = std::make_shared<Node>(*n);
    made[n.get()] = c;
    for (auto* entries : {&c->children, &c->disk_children}) {
      for (auto& entry : *entries) entry.second = copy_drive(entry.second, made);
    }
    return c;
  }

  static NodePtr entry_of(const std::map<std::string, NodePtr>& entries, const std::string& name) {
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : it->second;
  }

  // What a reboot finds: for each thing that differs from the disk, whether
  // it is found as the calls left it (true) or as it is on the disk.
  struct Survival {
    std::map<std::pair<const Node*, std::string>, bool> entries;
    std::map<const Node*, bool> data;
    std::map<const Node*, bool> size;
  };

  static NodePtr rebooted(const NodePtr& n, const Survival& as_left,
                          std::map<const Node*, NodePtr>& made) {
    auto found = made.find(n.get());
    if (found != made.end()) return found->second;
    auto c = std::make_shared<Node>();
    made[n.get()] = c;
    c->dir = n->dir;
    c->read_only = n->read_only;
    c->id = n->id;
    auto data = as_left.data.find(n.get());
    c->bytes = data != as_left.data.end() && !data->second ? n->disk_bytes : n->bytes;
    auto size = as_left.size.find(n.get());
    c->bytes.resize(size != as_left.size.end() && !size->second ? n->disk_size : n->bytes.size(),
                    '\0');
    std::set<std::string> names;
    for (const auto* entries : {&n->children, &n->disk_children}) {
      for (const auto& entry : *entries) names.insert(entry.first);
    }
    for (const std::string& name : names) {
      auto choice = as_left.entries.find({n.get(), name});
      bool left = choice == as_left.entries.end() || choice->second;
      NodePtr child = entry_of(left ? n->children : n->disk_children, name);
      if (child) c->children[name] = rebooted(child, as_left, made);
    }
    put_on_disk(*c);
    return c;
  }

  // ---- Screen ------------------------------------------------------------

  void blank_screen() {
    grid.assign(static_cast<size_t>(rows), std::string(static_cast<size_t>(cols), ' '));
    cur = {};
  }

  void scroll(int top, int bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, rows - 1);
    if (top > bottom) return;
    for (int r = top; r < bottom; ++r) grid[r] = grid[r + 1];
    grid[bottom] = std::string(static_cast<size_t>(cols), ' ');
  }

  void line_feed() {
    if (++cur.row >= rows) {
      scroll(0, rows - 1);
      cur.row = rows - 1;
    }
  }

  void teletype(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\r') {
        cur.col = 0;
      } else if (c == '\n') {
        line_feed();
      } else if (c == '\a') {
        ++bell_count;
      } else {
        grid[cur.row][cur.col] = c;
        if (++cur.col >= cols) {
          cur.col = 0;
          line_feed();
        }
      }
    }
  }

  // ---- Keys --------------------------------------------------------------

  // Bytes written through a file handle at its position.
  static void put(Handle& h, std::string_view data) {
    std::string& bytes = h.node->bytes;
    if (bytes.size() < h.pos + data.size()) bytes.resize(h.pos + data.size());
    bytes.replace(h.pos, data.size(), data);
    h.pos += data.size();
  }

  void happen(const QueuedKey& e) {
    if (e.change == ScreenChange::kResized) {
      std::vector<std::string> old = std::move(grid);
      grid.assign(static_cast<size_t>(e.rows), std::string(static_cast<size_t>(e.columns), ' '));
      for (size_t r = 0; r < grid.size() && r < old.size(); ++r) {
        grid[r] = old[r].substr(0, static_cast<size_t>(e.columns));
        grid[r].resize(static_cast<size_t>(e.columns), ' ');
      }
      cols = e.columns;
      rows = e.rows;
    }
    cur = {std::clamp(e.cursor.row, 0, rows - 1), std::clamp(e.cursor.col, 0, cols - 1)};
    if (change != ScreenChange::kLost) change = e.change;
  }

  // Host events at the front of the queue happen.
  void events() {
    while (!keys.empty() && keys.front().change != ScreenChange::kNone) {
      happen(keys.front());
      keys.pop_front();
    }
  }

  Key pop_key() {
    for (;;) {
      events();
      if (keys.empty() || !keys.front().pause) break;
      keys.pop_front();
    }
    if (keys.empty()) throw SimInputExhausted{};
    Key k = keys.front().key;
    keys.pop_front();
    return k;
  }

  void flush_keys() {
    while (!keys.empty()) {
      bool pause = keys.front().pause;
      if (keys.front().change != ScreenChange::kNone) happen(keys.front());
      keys.pop_front();
      if (pause) break;
    }
  }

  // A read from the console: key characters up to `count`, ending after a CR.
  uint16_t console_read(uint8_t* buf, uint16_t count) {
    uint16_t n = 0;
    while (n < count) {
      if (n > 0 &&
          std::none_of(keys.begin(), keys.end(), [](const QueuedKey& k) { return k.is_key(); })) {
        break;
      }
      uint8_t ch = pop_key().ch;
      buf[n++] = ch;
      if (ch == '\r') break;
    }
    return n;
  }

  // ---- Faults ------------------------------------------------------------

  std::optional<Fault> take_fault(size_t index, Op op, uint16_t handle) {
    size_t nth = op_counts[static_cast<size_t>(op)]++;
    for (auto it = at_faults.begin(); it != at_faults.end(); ++it) {
      if (it->at == index) {
        Fault f = it->fault;
        at_faults.erase(it);
        return f;
      }
    }
    for (auto it = on_faults.begin(); it != on_faults.end(); ++it) {
      if (it->op == op && it->nth == nth) {
        Fault f = it->fault;
        on_faults.erase(it);
        return f;
      }
    }
    for (const auto& a : always_faults) {
      if (a.op == op && a.handle == handle) return a.fault;
    }
    return std::nullopt;
  }

  Handle* handle_at(uint16_t h) {
    if (h >= kMaxHandles || handles[h].kind == HandleKind::kClosed) return nullptr;
    return &handles[h];
  }

  std::optional<uint16_t> free_handle() const {
    for (uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) {
      if (handles[h].kind == HandleKind::kClosed) return h;
    }
    return std::nullopt;
  }

  uint16_t open_handle(const Found& f, NodePtr node, uint8_t access) {
    uint16_t h = *free_handle();
    Handle& hd = handles[h];
    hd = Handle{};
    if (f.device == Device::kNul) {
      hd.kind = HandleKind::kNul;
    } else if (f.device == Device::kCon) {
      hd.kind = HandleKind::kCon;
    } else {
      hd.kind = HandleKind::kFile;
      hd.node = std::move(node);
      hd.folder = f.parent;
    }
    hd.access = access;
    return h;
  }
};

namespace {

int g_calls_under_way = 0;

// Counts a call as under way for as long as it lasts, however it ends.
struct UnderWay {
  UnderWay() { ++g_calls_under_way; }
  ~UnderWay() { --g_calls_under_way; }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;
};

}  // namespace

// Logs a call and delivers its fault, if any. The handlers run after the
// call is logged and before it does any work.
class SimDos::Scope {
 public:
  Scope(SimDos::State& s, Op op, uint16_t handle, size_t count, std::string_view text)
      : s_(s), index_(s.log.size()) {
    s.log.push_back(Call{op, handle, count, kDosOk, std::string(text)});
    std::optional<Fault> fault = s.take_fault(index_, op, handle);
    if (fault) deliver(*fault);
  }
  const Delivery& delivery() const { return d_; }
  bool failed() const { return d_.fail; }
  DosResult answer(DosResult r) {
    s_.log[index_].error = r.error;
    if (r.failed() && !injected_) s_.ext_error = static_cast<uint8_t>(r.error);
    return r;
  }
  DosResult fail(uint16_t error) { return answer(DosResult{0, error}); }
  DosResult fault_answer() {
    injected_ = true;
    if (d_.extended) s_.ext_error = *d_.extended;
    return answer(DosResult{0, d_.error});
  }
  Call& call() { return s_.log[index_]; }

 private:
  void deliver(const Fault& f) {
    switch (f.kind) {
      case Fault::Kind::kDosError:
        d_.extended = f.extended;
        d_.fail = true;
        d_.error = f.dos_error;
        break;
      case Fault::Kind::kShortWrite:
        d_.short_write = true;
        d_.short_count = f.short_count;
        break;
      case Fault::Kind::kCritical: {
        // DOS's extended codes 13h to 1Fh follow the critical-error codes.
        s_.ext_error =
            f.extended != kExtNone ? f.extended : static_cast<uint8_t>(0x13 + f.critical.code);
        CriticalHandler handler = s_.vecs.critical;  // a copy: the handler may replace it
        CriticalAction action = handler ? handler(f.critical) : CriticalAction::kFail;
        if (action == CriticalAction::kFail || action == CriticalAction::kAbort) {
          d_.fail = true;
          d_.error = kDosFailOnInt24;
        }
        break;
      }
      case Fault::Kind::kTrapDivide: {
        TrapHandler handler = s_.vecs.divide;
        if (handler) handler(true);
        break;
      }
      case Fault::Kind::kTrapOverflow: {
        TrapHandler handler = s_.vecs.overflow;
        if (handler) handler(true);
        break;
      }
      case Fault::Kind::kPowerCut: {
        // Whatever runs while the test regains control must not change
        // what the reboot finds.
        std::map<const Node*, NodePtr> made;
        s_.cut_root = State::copy_drive(s_.root, made);
        // A call made while an exception unwinds (from a destructor) is
        // left to run: a second exception would end the test's process.
        if (std::uncaught_exceptions() == 0) throw SimPowerCut{};
        break;
      }
    }
  }

  UnderWay under_way_;  // first, so that it outlives a handler that throws
  SimDos::State& s_;
  size_t index_;
  Delivery d_;
  bool injected_ = false;
};

const char* op_name(Op op) {
  switch (op) {
    case Op::kCommandTail:
      return "command_tail";
    case Op::kEnvironment:
      return "environment";
    case Op::kVersion:
      return "version";
    case Op::kResizeMemory:
      return "resize_memory";
    case Op::kDataSegmentRoom:
      return "data_segment_room";
    case Op::kStringSpaceAvailable:
      return "string_space_available";
    case Op::kGetVectors:
      return "get_vectors";
    case Op::kSetVectors:
      return "set_vectors";
    case Op::kGetBreakCheck:
      return "get_break_check";
    case Op::kSetBreakCheck:
      return "set_break_check";
    case Op::kExec:
      return "exec";
    case Op::kTerminate:
      return "terminate";
    case Op::kCurrentDrive:
      return "current_drive";
    case Op::kCurrentDirectory:
      return "current_directory";
    case Op::kCreate:
      return "create";
    case Op::kOpen:
      return "open";
    case Op::kClose:
      return "close";
    case Op::kRead:
      return "read";
    case Op::kWrite:
      return "write";
    case Op::kGetDeviceInfo:
      return "get_device_info";
    case Op::kSetDeviceInfo:
      return "set_device_info";
    case Op::kCommit:
      return "commit";
    case Op::kLock:
      return "lock";
    case Op::kCopyRest:
      return "copy_rest";
    case Op::kPathIdentity:
      return "path_identity";
    case Op::kHandleIdentity:
      return "handle_identity";
    case Op::kExtendedError:
      return "extended_error";
    case Op::kDiskReset:
      return "disk_reset";
    case Op::kDirectConsoleOutput:
      return "direct_console_output";
    case Op::kFlushTypeahead:
      return "flush_typeahead";
    case Op::kFlushAndWaitKey:
      return "flush_and_wait_key";
    case Op::kKeyAvailable:
      return "key_available";
    case Op::kReadKey:
      return "read_key";
    case Op::kScreenColumns:
      return "screen_columns";
    case Op::kScreenRows:
      return "screen_rows";
    case Op::kMonochrome:
      return "monochrome";
    case Op::kGetCursor:
      return "get_cursor";
    case Op::kSetCursor:
      return "set_cursor";
    case Op::kSetCursorShape:
      return "set_cursor_shape";
    case Op::kScreenWrite:
      return "screen_write";
    case Op::kScreenPut:
      return "screen_put";
    case Op::kScrollUp:
      return "scroll_up";
    case Op::kBell:
      return "bell";
    case Op::kStackRoom:
      return "stack_room";
    case Op::kSetUpConsole:
      return "set_up_console";
    case Op::kWaitKey:
      return "wait_key";
    case Op::kScreenChange:
      return "screen_change";
    case Op::kScreenTeletype:
      return "screen_teletype";
    case Op::kScreenRead:
      return "screen_read";
  }
  return "?";
}

SimDos::SimDos() : s_(std::make_unique<State>()) {
  s_->root = s_->make(true);
  s_->handles[kStdIn].kind = HandleKind::kStdin;
  s_->handles[kStdOut].kind = HandleKind::kStdout;
  s_->handles[kStdErr].kind = HandleKind::kStderr;
  s_->blank_screen();
  add_file("C:\\COMMAND.COM", "");
}

SimDos::~SimDos() = default;

// ---- Setting up ---------------------------------------------------------------

void SimDos::add_file(std::string_view path, std::string_view bytes) {
  Found f = s_->make_parents(path);
  if (f.node && f.node->dir) throw std::invalid_argument("SimDos: a folder is in the way");
  if (!f.node) {
    f.node = s_->make(false);
    f.parent->children[f.name] = f.node;
  }
  f.node->bytes = std::string(bytes);
  f.parent->disk_children[f.name] = f.node;
  State::put_on_disk(*f.node);
}

void SimDos::add_dir(std::string_view path) {
  Found f = s_->make_parents(path);
  if (f.node && !f.node->dir) throw std::invalid_argument("SimDos: a file is in the way");
  if (!f.node) {
    f.parent->children[f.name] = s_->make(true);
    f.parent->disk_children[f.name] = f.parent->children[f.name];
  }
}

void SimDos::add_link(std::string_view path, std::string_view target) {
  Found t = s_->find(target);
  if (!t.node) throw std::invalid_argument("SimDos: no link target " + std::string(target));
  Found f = s_->make_parents(path);
  f.parent->children[f.name] = t.node;
  f.parent->disk_children[f.name] = t.node;
}

void SimDos::set_read_only(std::string_view path, bool read_only) {
  Found f = s_->find(path);
  if (!f.node) throw std::invalid_argument("SimDos: no file " + std::string(path));
  f.node->read_only = read_only;
}

void SimDos::set_cwd(std::string_view dir) {
  // The folders are found as lookup finds them, or made; the cwd keeps
  // their spelling.
  std::string joined;
  NodePtr at = s_->root;
  for (const auto& p : State::split(dir)) {
    std::string spelt = p;
    NodePtr next;
    for (const auto& [name, node] : at->children) {
      if (name == p && node->dir) next = node;
    }
    if (!next) {
      for (const auto& [name, node] : at->children) {
        if (!next && node->dir && ascii_iequal(name, p)) {
          next = node;
          spelt = name;
        }
      }
    }
    if (!next) {
      if (at->children.count(p)) throw std::invalid_argument("SimDos: a file is in the way: " + p);
      next = s_->make(true);
      at->children[p] = next;
      at->disk_children[p] = next;
    }
    if (!joined.empty()) joined += '\\';
    joined += spelt;
    at = next;
  }
  s_->cwd = joined;
}

void SimDos::set_tail(std::string_view tail_without_cr) {
  s_->tail = std::string(tail_without_cr);
}
void SimDos::set_env(std::vector<std::string> entries) {
  s_->env = std::move(entries);
}
void SimDos::set_version(uint8_t major, uint8_t minor) {
  s_->dos_version = {major, minor};
}
void SimDos::set_resize_answer(uint16_t dos_error, uint16_t largest) {
  s_->resize_error = dos_error;
  s_->resize_largest = largest;
}
void SimDos::set_stack_room(size_t bytes) {
  s_->stack_room = bytes;
}
void SimDos::set_data_segment_room(size_t bytes) {
  s_->segment_room = bytes;
}
void SimDos::set_string_space_available(size_t bytes) {
  s_->far_room = bytes;
}
void SimDos::set_stdin_console(bool console) {
  s_->stdin_console = console;
}
void SimDos::set_stdout_console(bool console) {
  s_->stdout_console = console;
}
void SimDos::set_stdout_file(std::string_view path) {
  Found f = s_->make_parents(path);
  if (!f.node) {
    f.node = s_->make(false);
    f.parent->children[f.name] = f.node;
  }
  Handle& out = s_->handles[kStdOut];
  out = Handle{};
  out.kind = HandleKind::kFile;
  out.node = f.node;
  out.pos = f.node->bytes.size();
  out.access = kAccessWrite;
  s_->stdout_console = false;
}
void SimDos::set_screen(int columns, int rows, bool monochrome) {
  s_->cols = std::max(columns, 1);
  s_->rows = std::max(rows, 1);
  s_->mono = monochrome;
  s_->blank_screen();
}
void SimDos::type_key(Key key) {
  s_->keys.push_back({false, key});
}
void SimDos::type_text(std::string_view chars) {
  for (char c : chars) type_key(Key{static_cast<uint8_t>(c), 0});
}
void SimDos::type_pause() {
  s_->keys.push_back({true, {}});
}
void SimDos::type_resize(int columns, int rows, Cursor cursor) {
  QueuedKey e;
  e.change = ScreenChange::kResized;
  e.columns = std::max(columns, 1);
  e.rows = std::max(rows, 1);
  e.cursor = cursor;
  s_->keys.push_back(e);
}
void SimDos::type_screen_lost(Cursor cursor) {
  QueuedKey e;
  e.change = ScreenChange::kLost;
  e.cursor = cursor;
  s_->keys.push_back(e);
}
void SimDos::set_screen_teletype(bool teletype) {
  s_->teletype_screen = teletype;
}
void SimDos::set_stdin_bytes(std::string_view bytes) {
  s_->stdin_bytes = std::string(bytes);
  s_->stdin_pos = 0;
}
void SimDos::set_exec(ExecHook hook) {
  s_->exec_hook = std::move(hook);
}
void SimDos::set_program(ProgramMain main, size_t tail_max) {
  s_->program = std::move(main);
  s_->program_tail_max = tail_max;
}

void SimDos::set_host_copy(bool served) {
  s_->host_copy = served;
}

void SimDos::inject_at(size_t at_call, Fault fault) {
  s_->at_faults.push_back({at_call, fault});
}
void SimDos::inject_on(Op op, size_t nth, Fault fault) {
  s_->on_faults.push_back({op, nth, fault});
}
void SimDos::inject_always(Op op, uint16_t handle, Fault fault) {
  s_->always_faults.push_back({op, handle, fault});
}
int SimDos::calls_under_way() {
  return g_calls_under_way;
}

void SimDos::clear_faults() {
  s_->at_faults.clear();
  s_->on_faults.clear();
  s_->always_faults.clear();
}

// ---- Reading back -------------------------------------------------------------

std::optional<std::string> SimDos::file(std::string_view path) const {
  Found f = s_->find(path);
  if (!f.node || f.node->dir) return std::nullopt;
  return f.node->bytes;
}

bool SimDos::exists(std::string_view path) const {
  return s_->find(path).node != nullptr;
}

bool SimDos::same_node(std::string_view a, std::string_view b) const {
  NodePtr na = s_->find(a).node;
  return na && na == s_->find(b).node;
}

std::vector<std::string> SimDos::list(std::string_view dir) const {
  std::vector<std::string> names;
  Found f = s_->find(dir);
  if (f.node && f.node->dir) {
    for (const auto& entry : f.node->children) names.push_back(entry.first);
  }
  return names;
}

const std::vector<Call>& SimDos::calls() const {
  return s_->log;
}

std::vector<Call> SimDos::calls_of(Op op) const {
  std::vector<Call> out;
  for (const auto& c : s_->log) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

size_t SimDos::call_count() const {
  return s_->log.size();
}

std::vector<uint16_t> SimDos::open_handles() const {
  std::vector<uint16_t> out;
  for (uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) {
    if (s_->handles[h].kind != HandleKind::kClosed) out.push_back(h);
  }
  return out;
}

std::string SimDos::stdout_bytes() const {
  return s_->stdout_data;
}

size_t SimDos::keys_left() const {
  return static_cast<size_t>(std::count_if(s_->keys.begin(), s_->keys.end(),
                                           [](const QueuedKey& k) { return k.is_key(); }));
}

uint8_t SimDos::last_extended_error() const {
  return s_->ext_error;
}

int SimDos::disk_resets() const {
  return s_->resets;
}

std::vector<std::string> SimDos::screen_lines() const {
  std::vector<std::string> lines;
  for (const auto& row : s_->grid) {
    size_t end = row.find_last_not_of(' ');
    lines.push_back(end == std::string::npos ? std::string() : row.substr(0, end + 1));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string SimDos::screen_row(int row) const {
  if (row < 0 || row >= s_->rows) return std::string();
  return s_->grid[row];
}

Cursor SimDos::cursor() const {
  return s_->cur;
}
std::pair<uint8_t, uint8_t> SimDos::cursor_shape() const {
  return s_->shape;
}
int SimDos::bells() const {
  return s_->bell_count;
}
bool SimDos::break_check() const {
  return s_->break_on;
}
const Vectors& SimDos::vectors() const {
  return s_->vecs;
}
std::optional<uint8_t> SimDos::terminated() const {
  return s_->exit_code;
}
std::vector<std::string> SimDos::execs() const {
  return s_->exec_log;
}

bool SimDos::power_was_cut() const {
  return s_->cut_root != nullptr;
}

std::vector<std::unique_ptr<SimDos>> SimDos::power_cut_outcomes() const {
  const NodePtr& drive = s_->cut_root ? s_->cut_root : s_->root;
  // Each thing that differs from the disk doubles the outcomes.
  std::vector<std::pair<const Node*, std::string>> entries;
  std::vector<const Node*> data;
  std::vector<const Node*> size;
  for (const Node* n : State::all_nodes(drive)) {
    if (n->bytes != n->disk_bytes) data.push_back(n);
    if (n->bytes.size() != n->disk_size) size.push_back(n);
    std::set<std::string> names;
    for (const auto* map : {&n->children, &n->disk_children}) {
      for (const auto& entry : *map) names.insert(entry.first);
    }
    for (const std::string& name : names) {
      if (State::entry_of(n->children, name) != State::entry_of(n->disk_children, name)) {
        entries.emplace_back(n, name);
      }
    }
  }
  const size_t choices = entries.size() + data.size() + size.size();
  if (choices > 16) throw std::length_error("SimDos: too many changes off the disk to enumerate");
  std::vector<std::unique_ptr<SimDos>> out;
  for (size_t bits = 0; bits < (size_t{1} << choices); ++bits) {
    State::Survival as_left;
    size_t bit = 0;
    auto left = [&] { return ((bits >> bit++) & 1) != 0; };
    for (const auto& e : entries) as_left.entries[e] = left();
    for (const Node* n : data) as_left.data[n] = left();
    for (const Node* n : size) as_left.size[n] = left();
    auto machine = std::make_unique<SimDos>();
    std::map<const Node*, NodePtr> made;
    machine->s_->root = State::rebooted(drive, as_left, made);
    machine->s_->next_id = s_->next_id;
    machine->s_->cwd = s_->cwd;
    out.push_back(std::move(machine));
  }
  return out;
}

// ---- Process ------------------------------------------------------------------

std::string SimDos::command_tail() {
  Scope c(*s_, Op::kCommandTail, 0, 0, "");
  return s_->tail.substr(0, kCommandTailMax) + '\r';
}

std::vector<std::string> SimDos::environment() {
  Scope c(*s_, Op::kEnvironment, 0, 0, "");
  return s_->env;
}

DosVersion SimDos::version() {
  Scope c(*s_, Op::kVersion, 0, 0, "");
  return s_->dos_version;
}

DosResult SimDos::resize_memory(uint16_t paragraphs) {
  Scope c(*s_, Op::kResizeMemory, 0, paragraphs, "");
  if (c.failed()) return c.fault_answer();
  if (s_->resize_error && *s_->resize_error != kDosOk) {
    uint16_t error = *s_->resize_error;
    s_->resize_error.reset();  // the next resize succeeds
    return c.answer(DosResult{error == kDosNoMemory ? s_->resize_largest : uint16_t{0}, error});
  }
  return c.answer(DosResult{});
}

size_t SimDos::data_segment_room() {
  Scope c(*s_, Op::kDataSegmentRoom, 0, 0, "");
  return s_->segment_room;
}

size_t SimDos::string_space_available() {
  Scope c(*s_, Op::kStringSpaceAvailable, 0, 0, "");
  return s_->far_room;
}

Vectors SimDos::get_vectors() {
  Scope c(*s_, Op::kGetVectors, 0, 0, "");
  return s_->vecs;
}

size_t SimDos::stack_room() {
  Scope c(*s_, Op::kStackRoom, 0, 0, "");
  return s_->stack_room;
}

DosResult SimDos::set_vectors(Vectors v) {
  Scope c(*s_, Op::kSetVectors, 0, 0, "");
  if (c.failed()) return c.fault_answer();
  s_->vecs = std::move(v);
  return c.answer(DosResult{});
}

bool SimDos::get_break_check() {
  Scope c(*s_, Op::kGetBreakCheck, 0, 0, "");
  return s_->break_on;
}

void SimDos::set_break_check(bool on) {
  Scope c(*s_, Op::kSetBreakCheck, 0, on ? 1 : 0, "");
  s_->break_on = on;
}

DosResult SimDos::exec(std::string_view program, std::string_view tail) {
  s_->exec_log.push_back(std::string(program) + "|" + std::string(tail));
  Scope c(*s_, Op::kExec, 0, tail.size(), program);
  if (c.failed()) return c.fault_answer();
  if (s_->exec_hook) {
    ExecHook hook = s_->exec_hook;  // a copy: the hook may replace itself
    return c.answer(hook(*this, program, tail));
  }
  Found f = s_->find(program);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device != Device::kNone) return c.fail(kDosAccessDenied);
  if (!f.node) return c.fail(kDosFileNotFound);
  if (f.node->dir) return c.fail(kDosAccessDenied);
  DosResult done = c.answer(DosResult{});
  if (s_->program) {
    ProgramMain main = s_->program;  // a copy: the program may replace itself
    // The program keeps what its own command tail holds, as on the host.
    main(*this, tail.substr(0, s_->program_tail_max));
  }
  return done;
}

void SimDos::terminate(uint8_t return_code) {
  { Scope c(*s_, Op::kTerminate, 0, return_code, ""); }
  s_->exit_code = return_code;
  throw SimTerminated{return_code};
}

// ---- Files and devices --------------------------------------------------------

uint8_t SimDos::current_drive() {
  Scope c(*s_, Op::kCurrentDrive, 0, 0, "");
  return 2;
}

DosResult SimDos::current_directory(uint8_t drive, std::string* dir) {
  Scope c(*s_, Op::kCurrentDirectory, 0, drive, "");
  if (c.failed()) return c.fault_answer();
  if (drive != 0 && drive != 3) return c.fail(kDosInvalidDrive);
  if (dir) *dir = s_->cwd;
  return c.answer(DosResult{});
}

DosResult SimDos::create(std::string_view path, uint16_t attributes) {
  Scope c(*s_, Op::kCreate, 0, attributes, path);
  if (c.failed()) return c.fault_answer();
  if (!s_->free_handle()) return c.fail(kDosNoHandles);
  Found f = s_->find(path);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device == Device::kNone) {
    if (f.name.empty()) return c.fail(kDosPathNotFound);
    if (f.node && (f.node->dir || f.node->read_only)) return c.fail(kDosAccessDenied);
    if (f.node) {
      f.node->bytes.clear();
    } else {
      f.node = s_->make(false);
      f.parent->children[f.name] = f.node;
    }
  }
  uint16_t h = s_->open_handle(f, f.node, 2);
  c.call().handle = h;
  return c.answer(DosResult{h, kDosOk});
}

DosResult SimDos::open(std::string_view path, uint8_t access) {
  Scope c(*s_, Op::kOpen, 0, access, path);
  if (c.failed()) return c.fault_answer();
  uint8_t mode = access & 0x07;
  // DOS answers "invalid access code", as the real machine does. Callers
  // ask for 0 or 1 only; the failure tables map 12 as any other code.
  if (mode > 2) return c.fail(kDosInvalidAccess);
  if (!s_->free_handle()) return c.fail(kDosNoHandles);
  Found f = s_->find(path);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device == Device::kNone) {
    if (f.name.empty()) return c.fail(kDosPathNotFound);
    if (!f.node) return c.fail(kDosFileNotFound);
    if (f.node->dir) return c.fail(kDosAccessDenied);
    if (f.node->read_only && mode != kAccessRead) return c.fail(kDosAccessDenied);
  }
  uint16_t h = s_->open_handle(f, f.node, mode);
  c.call().handle = h;
  return c.answer(DosResult{h, kDosOk});
}

DosResult SimDos::close(uint16_t handle) {
  Scope c(*s_, Op::kClose, handle, 0, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = s_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  *h = Handle{};
  std::erase_if(s_->locks, [handle](const FileLock& l) { return l.handle == handle; });
  return c.answer(DosResult{});
}

DosResult SimDos::read(uint16_t handle, uint8_t* buf, uint16_t count) {
  Scope c(*s_, Op::kRead, handle, count, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = s_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (opened_only_for(*h, kAccessWrite)) return c.fail(kDosAccessDenied);
  switch (h->kind) {
    case HandleKind::kStdin:
      if (s_->stdin_console) return c.answer(DosResult{s_->console_read(buf, count), kDosOk});
      {
        size_t n = std::min<size_t>(count, s_->stdin_bytes.size() - s_->stdin_pos);
        std::copy_n(s_->stdin_bytes.data() + s_->stdin_pos, n, buf);
        s_->stdin_pos += n;
        return c.answer(DosResult{static_cast<uint16_t>(n), kDosOk});
      }
    case HandleKind::kStdout:
      if (!s_->stdout_console) return c.fail(kDosAccessDenied);
      return c.answer(DosResult{s_->console_read(buf, count), kDosOk});
    case HandleKind::kStderr:
    case HandleKind::kCon:
      return c.answer(DosResult{s_->console_read(buf, count), kDosOk});
    case HandleKind::kNul:
      return c.answer(DosResult{0, kDosOk});
    case HandleKind::kFile: {
      const std::string& bytes = h->node->bytes;
      size_t n = h->pos < bytes.size() ? std::min<size_t>(count, bytes.size() - h->pos) : 0;
      std::copy_n(bytes.data() + h->pos, n, buf);
      h->pos += n;
      return c.answer(DosResult{static_cast<uint16_t>(n), kDosOk});
    }
    case HandleKind::kClosed:
      break;
  }
  return c.fail(kDosInvalidHandle);
}

DosResult SimDos::write(uint16_t handle, const uint8_t* buf, uint16_t count) {
  std::string_view data(reinterpret_cast<const char*>(buf), buf ? count : 0);
  Scope c(*s_, Op::kWrite, handle, count, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = s_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (opened_only_for(*h, kAccessRead)) return c.fail(kDosAccessDenied);
  if (c.delivery().short_write) data = data.substr(0, c.delivery().short_count);
  uint16_t n = static_cast<uint16_t>(data.size());
  switch (h->kind) {
    case HandleKind::kStdin:
      if (!s_->stdin_console) return c.fail(kDosAccessDenied);
      s_->teletype(data);
      return c.answer(DosResult{n, kDosOk});
    case HandleKind::kStdout:
      if (s_->stdout_console) {
        s_->teletype(data);
      } else {
        s_->stdout_data += data;
      }
      return c.answer(DosResult{n, kDosOk});
    case HandleKind::kStderr:
    case HandleKind::kCon:
      s_->teletype(data);
      return c.answer(DosResult{n, kDosOk});
    case HandleKind::kNul:
      return c.answer(DosResult{n, kDosOk});
    case HandleKind::kFile: {
      std::string& bytes = h->node->bytes;
      if (count == 0) {
        bytes.resize(h->pos);
        return c.answer(DosResult{0, kDosOk});
      }
      State::put(*h, data);
      return c.answer(DosResult{n, kDosOk});
    }
    case HandleKind::kClosed:
      break;
  }
  return c.fail(kDosInvalidHandle);
}

DosResult SimDos::get_device_info(uint16_t handle) {
  Scope c(*s_, Op::kGetDeviceInfo, handle, 0, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = s_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (h->info) return c.answer(DosResult{*h->info, kDosOk});
  uint16_t info = kDiskInfoDriveC;
  switch (h->kind) {
    case HandleKind::kStdin:
      if (s_->stdin_console) info = kDevCharacter | kDevConsoleIn;
      break;
    case HandleKind::kStdout:
      if (s_->stdout_console) info = kDevCharacter | kDevConsoleOut;
      break;
    case HandleKind::kStderr:
    case HandleKind::kCon:
      info = kDevCharacter | kDevConsoleIn | kDevConsoleOut;
      break;
    case HandleKind::kNul:
      info = kDevCharacter | kDevNul;
      break;
    case HandleKind::kFile:
    case HandleKind::kClosed:
      break;
  }
  return c.answer(DosResult{info, kDosOk});
}

DosResult SimDos::set_device_info(uint16_t handle, uint16_t info) {
  Scope c(*s_, Op::kSetDeviceInfo, handle, info, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = s_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  bool character = h->kind == HandleKind::kStderr || h->kind == HandleKind::kCon ||
                   h->kind == HandleKind::kNul ||
                   (h->kind == HandleKind::kStdin && s_->stdin_console) ||
                   (h->kind == HandleKind::kStdout && s_->stdout_console);
  if (!character) return c.fail(kDosInvalidFunction);
  h->info = info;
  return c.answer(DosResult{});
}

DosResult SimDos::commit(uint16_t handle) {
  Scope c(*s_, Op::kCommit, handle, 0, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = s_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (h->kind == HandleKind::kFile) {
    h->node->disk_bytes = h->node->bytes;
    h->node->disk_size = h->node->bytes.size();
    h->folder->disk_children = h->folder->children;
  }
  return c.answer(DosResult{});
}

DosResult SimDos::lock(uint16_t handle, uint32_t, uint32_t length) {
  Scope c(*s_, Op::kLock, handle, length, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = s_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (h->kind != HandleKind::kFile) return c.fail(kDosInvalidFunction);
  for (const FileLock& l : s_->locks) {
    if (l.node == h->node->id && l.handle != handle) return c.fail(kDosLockViolation);
  }
  s_->locks.push_back({handle, h->node->id});
  return c.answer(DosResult{});
}

DosResult SimDos::copy_rest(uint16_t source, uint16_t target) {
  Scope c(*s_, Op::kCopyRest, source, target, "");
  if (c.failed()) return c.fault_answer();
  Handle* from = s_->handle_at(source);
  Handle* to = s_->handle_at(target);
  if (!s_->host_copy || !from || !to || from->kind != HandleKind::kFile ||
      to->kind != HandleKind::kFile || from->access == kAccessWrite || to->access == kAccessRead) {
    return c.fail(kDosInvalidFunction);
  }
  const std::string& bytes = from->node->bytes;
  std::string rest = from->pos < bytes.size() ? bytes.substr(from->pos) : std::string();
  std::string& out = to->node->bytes;
  if (out.size() < to->pos + rest.size()) out.resize(to->pos + rest.size());
  out.replace(to->pos, rest.size(), rest);
  from->pos += rest.size();
  to->pos += rest.size();
  return c.answer(DosResult{});
}

bool SimDos::path_identity(std::string_view path, FileId* id) {
  Scope c(*s_, Op::kPathIdentity, 0, 0, path);
  Found f = s_->find(path);
  if (!f.node || f.device != Device::kNone) return false;
  if (id) *id = FileId{kDriveDevice, f.node->id};
  return true;
}

bool SimDos::handle_identity(uint16_t handle, FileId* id) {
  Scope c(*s_, Op::kHandleIdentity, handle, 0, "");
  Handle* h = s_->handle_at(handle);
  if (!h || h->kind != HandleKind::kFile) return false;
  if (id) *id = FileId{kDriveDevice, h->node->id};
  return true;
}

uint8_t SimDos::extended_error() {
  Scope c(*s_, Op::kExtendedError, 0, 0, "");
  return s_->ext_error;
}

void SimDos::disk_reset() {
  Scope c(*s_, Op::kDiskReset, 0, 0, "");
  ++s_->resets;
  for (Node* n : State::all_nodes(s_->root)) State::put_on_disk(*n);
}

// ---- Console ------------------------------------------------------------------

void SimDos::direct_console_output(uint8_t ch) {
  std::string one(1, static_cast<char>(ch));
  Scope c(*s_, Op::kDirectConsoleOutput, 0, 1, one);
  Handle& out = s_->handles[kStdOut];
  if (out.kind == HandleKind::kFile) {
    State::put(out, one);
  } else if (s_->stdout_console) {
    s_->teletype(one);
  } else {
    s_->stdout_data += one;
  }
}

void SimDos::flush_typeahead() {
  Scope c(*s_, Op::kFlushTypeahead, 0, 0, "");
  s_->flush_keys();
}

uint8_t SimDos::flush_and_wait_key() {
  Scope c(*s_, Op::kFlushAndWaitKey, 0, 0, "");
  s_->flush_keys();
  uint8_t ch = s_->pop_key().ch;
  c.call().text = std::string(1, static_cast<char>(ch));
  return ch;
}

bool SimDos::key_available() {
  Scope c(*s_, Op::kKeyAvailable, 0, 0, "");
  return !s_->keys.empty() && s_->keys.front().is_key();
}

bool SimDos::wait_key() {
  Scope c(*s_, Op::kWaitKey, 0, 0, "");
  if (s_->change != ScreenChange::kNone) return false;
  // A pause is only time passing: the keys after it come.
  while (!s_->keys.empty() && s_->keys.front().pause) s_->keys.pop_front();
  if (s_->keys.empty()) throw SimInputExhausted{};
  s_->events();
  return s_->change == ScreenChange::kNone;
}

ScreenChange SimDos::screen_change() {
  Scope c(*s_, Op::kScreenChange, 0, 0, "");
  ScreenChange change = s_->change;
  s_->change = ScreenChange::kNone;
  return change;
}

std::string SimDos::screen_read(Cursor at, size_t count) {
  Scope c(*s_, Op::kScreenRead, 0, count, "");
  if (at.row < 0 || at.row >= s_->rows || at.col < 0 || at.col >= s_->cols) return {};
  return s_->grid[at.row].substr(static_cast<size_t>(at.col), count);
}

bool SimDos::screen_teletype() {
  Scope c(*s_, Op::kScreenTeletype, 0, 0, "");
  return s_->teletype_screen;
}

Key SimDos::read_key() {
  Scope c(*s_, Op::kReadKey, 0, 0, "");
  Key k = s_->pop_key();
  c.call().text = std::string(1, static_cast<char>(k.ch));
  return k;
}

// ---- Screen -------------------------------------------------------------------

int SimDos::screen_columns() {
  Scope c(*s_, Op::kScreenColumns, 0, 0, "");
  return s_->cols;
}

int SimDos::screen_rows() {
  Scope c(*s_, Op::kScreenRows, 0, 0, "");
  return s_->rows;
}

bool SimDos::monochrome() {
  Scope c(*s_, Op::kMonochrome, 0, 0, "");
  return s_->mono;
}

Cursor SimDos::get_cursor() {
  Scope c(*s_, Op::kGetCursor, 0, 0, "");
  return s_->cur;
}

void SimDos::set_cursor(Cursor at) {
  Scope c(*s_, Op::kSetCursor, 0, 0, "");
  s_->cur.row = std::clamp(at.row, 0, s_->rows - 1);
  s_->cur.col = std::clamp(at.col, 0, s_->cols - 1);
}

void SimDos::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
  Scope c(*s_, Op::kSetCursorShape, 0, 0, "");
  s_->shape = {start_line, end_line};
}

void SimDos::screen_write(std::string_view bytes) {
  Scope c(*s_, Op::kScreenWrite, 0, bytes.size(), bytes);
  s_->teletype(bytes);
}

void SimDos::screen_put(Cursor at, std::string_view bytes) {
  Scope c(*s_, Op::kScreenPut, 0, bytes.size(), bytes);
  if (at.row < 0 || at.row >= s_->rows) return;
  for (size_t i = 0; i < bytes.size(); ++i) {
    int col = at.col + static_cast<int>(i);
    if (col >= s_->cols) break;
    if (col >= 0) s_->grid[at.row][col] = bytes[i];
  }
}

void SimDos::scroll_up(int top, int bottom) {
  Scope c(*s_, Op::kScrollUp, 0, 0, "");
  s_->scroll(top, bottom);
}

DosResult SimDos::set_up_console() {
  Scope c(*s_, Op::kSetUpConsole, 0, 0, "");
  if (c.failed()) return c.fault_answer();
  return c.answer(DosResult{});
}

void SimDos::bell() {
  Scope c(*s_, Op::kBell, 0, 0, "");
  ++s_->bell_count;
}

}  // namespace vt
