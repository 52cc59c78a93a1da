// The simulated machine's file and device calls over its drive, and the
// drives that a power cut can leave.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/shell_words.h"
#include "platform/sim/sim_state.h"

namespace vt {

using namespace sim;

namespace {

constexpr uint64_t kDriveDevice = 3;  // the FileId device of drive C:
// For a handle that is no character device, the low bits of the DOS device word are the drive
// number, with A: as 0 and C: as 2.
constexpr uint16_t kDiskInfoDriveC = 0x0002;

}  // namespace

// A file already there keeps its node, so its other names and open handles see the new bytes, and
// its flags and stamps stay. Only this entry and this node are written to the disk's side; other
// changes waiting in the same folder go on waiting.
void SimDos::add_file(std::string_view path, std::string_view bytes) {
  Found f = pc_->drive.make_parents(path);
  if (f.node && f.node->dir) throw std::invalid_argument("SimDos: a folder is in the way");
  if (!f.node) {
    f.node = pc_->drive.make(false);
    f.parent->children[f.name] = f.node;
  }
  f.node->bytes = std::string(bytes);
  f.parent->disk_children[f.name] = f.node;
  Drive::put_on_disk(*f.node);
}

void SimDos::add_dir(std::string_view path) {
  Found f = pc_->drive.make_parents(path);
  if (f.node && !f.node->dir) throw std::invalid_argument("SimDos: a file is in the way");
  if (!f.node) {
    f.parent->children[f.name] = pc_->drive.make(true);
    f.parent->disk_children[f.name] = f.parent->children[f.name];
  }
}

namespace {

// The entry `path` for the node that `target` names, in memory and on the
// disk alike: the link's own part is the caller's.
Found enter_link(sim::Drive& drive, std::string_view path, std::string_view target,
                 sim::NodePtr* node) {
  // The target is looked up first, so a missing one throws before any folder is made for the link.
  // A device name has no node and throws as well.
  Found t = drive.find(target);
  if (!t.node) throw std::invalid_argument("SimDos: no link target " + std::string(target));
  Found f = drive.make_parents(path);
  f.parent->children[f.name] = t.node;
  f.parent->disk_children[f.name] = t.node;
  *node = t.node;
  return f;
}

}  // namespace

// Both names lead to one node, so the count raised here is seen through either of them, and so is
// any write.
void SimDos::add_link(std::string_view path, std::string_view target) {
  sim::NodePtr node;
  enter_link(pc_->drive, path, target, &node);
  ++node->links;
}

void SimDos::add_symbolic_link(std::string_view path, std::string_view target) {
  sim::NodePtr node;
  Found f = enter_link(pc_->drive, path, target, &node);
  // Kept with the folder's entry and not on the node, because the same node reached by its first
  // name is no link. The node's link count stays as it was, for it counts hard links alone.
  f.parent->symbolic[f.name] = true;
}

// The mark is on the node, so it holds for the file under all its names. From then on
// set_attributes refuses the file, and the facts calls give another owner for it.
void SimDos::set_other_owner(std::string_view path) {
  Found f = pc_->drive.find(path);
  if (!f.node) throw std::invalid_argument("SimDos: no file " + std::string(path));
  f.node->other_owner = true;
}

void SimDos::set_mount_point(std::string_view path) {
  Found f = pc_->drive.find(path);
  if (!f.node) throw std::invalid_argument("SimDos: no file " + std::string(path));
  f.node->mount_point = true;
}

// Both machines now hold the same root and the same list of locks, so each sees the other's files
// and locks at once, while the working folder is only copied. Locks and FileIds compare nodes by
// id, so ids must not meet: if the other machine's next id is 5, this one goes on from 1000005.
void SimDos::share_drive_of(SimDos& other) {
  pc_->drive.root = other.pc_->drive.root;
  pc_->drive.cwd = other.pc_->drive.cwd;
  // Its own files get numbers of their own.
  pc_->drive.next_id = other.pc_->drive.next_id + 1000000;
  pc_->locks = other.pc_->locks;
}

// An empty file first, then marked: open and create answer access denied for it, and name_facts
// gives kKindOther.
void SimDos::add_fifo(std::string_view path) {
  add_file(path, "");
  pc_->drive.find(path).node->other = true;
}

// The entry is there but leads nowhere: open answers file not found and path_identity says no,
// while create is denied, create_new finds the name taken, and remove can delete it.
void SimDos::add_dangling_link(std::string_view path) {
  add_file(path, "");
  pc_->drive.find(path).node->dangling = true;
}

// Unlike set_attributes this sets no stamp, so a test can prepare a file without its seeming
// changed.
void SimDos::set_read_only(std::string_view path, bool read_only) {
  Found f = pc_->drive.find(path);
  if (!f.node) throw std::invalid_argument("SimDos: no file " + std::string(path));
  f.node->read_only = read_only;
}

void SimDos::set_cwd(std::string_view dir) {
  // The folders are found as lookup finds them, or made; the cwd keeps
  // their spelling.
  std::string joined;
  // Starts at the root whatever the working folder was, so the path given is a full one, with or
  // without a leading separator.
  NodePtr at = pc_->drive.root;
  for (const auto& p : Drive::split(dir)) {
    std::string spelt = p;
    NodePtr next;
    for (const auto& [name, node] : at->children) {
      if (name == p && node->dir) next = node;
    }
    if (!next) {
      for (const auto& [name, node] : at->children) {
        // Taken only when no folder has the exact spelling. Of several that differ in case the
        // first in byte order wins, where Drive::child would find the name ambiguous. With "Work"
        // on the drive, "WORK" makes the working folder "Work".
        if (!next && node->dir && ascii_iequal(name, p)) {
          next = node;
          spelt = name;
        }
      }
    }
    if (!next) {
      // Only a file of the exact spelling stops this. One that differs in case lets a folder be
      // made beside it.
      if (at->children.count(p)) throw std::invalid_argument("SimDos: a file is in the way: " + p);
      next = pc_->drive.make(true);
      at->children[p] = next;
      at->disk_children[p] = next;
    }
    if (!joined.empty()) joined += '\\';
    joined += spelt;
    at = next;
  }
  pc_->drive.cwd = joined;
}

void SimDos::set_stdin_console(bool console) {
  pc_->stdin_console = console;
}

void SimDos::set_stdout_console(bool console) {
  pc_->stdout_console = console;
}

void SimDos::set_stdout_file(std::string_view path) {
  Found f = pc_->drive.make_parents(path);
  if (!f.node) {
    f.node = pc_->drive.make(false);
    // Entered in memory alone, so a power cut can lose the new file until its folder is written to
    // the disk.
    f.parent->children[f.name] = f.node;
  }
  Handle& out = pc_->handles[kStdOut];
  // Starting from an empty Handle also drops a device word that set_device_info left in the slot.
  out = Handle{};
  out.kind = HandleKind::kFile;
  out.node = f.node;
  // Writing goes on at the end of what the file already holds, as when a shell appends output to a
  // file.
  out.pos = f.node->bytes.size();
  out.access = kAccessWrite;
  pc_->stdout_console = false;
}

void SimDos::set_stdin_bytes(std::string_view bytes) {
  pc_->stdin_bytes = std::string(bytes);
  // The position must go back with the new bytes: read subtracts it from their size, and an old
  // position past a shorter input would wrap round to a huge count.
  pc_->stdin_pos = 0;
}

// Shows the bytes as the calls left them, committed or not. An empty file gives an empty string; a
// folder, a device name or a missing file gives nullopt.
std::optional<std::string> SimDos::file(std::string_view path) const {
  Found f = pc_->drive.find(path);
  if (!f.node || f.node->dir) return std::nullopt;
  return f.node->bytes;
}

bool SimDos::exists(std::string_view path) const {
  return pc_->drive.find(path).node != nullptr;
}

std::vector<std::string> SimDos::list(std::string_view dir) const {
  std::vector<std::string> names;
  Found f = pc_->drive.find(dir);
  if (f.node && f.node->dir) {
    for (const auto& entry : f.node->children) names.push_back(entry.first);
  }
  return names;
}

// The standard handles below kFirstFileHandle are left out, so a program that closed all it opened
// leaves this list empty.
std::vector<uint16_t> SimDos::open_handles() const {
  std::vector<uint16_t> out;
  for (uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) {
    if (pc_->handles[h].kind != HandleKind::kClosed) out.push_back(h);
  }
  return out;
}

std::string SimDos::stdout_bytes() const {
  return pc_->stdout_data;
}

int SimDos::disk_resets() const {
  return pc_->resets;
}

bool SimDos::power_was_cut() const {
  return pc_->drive.cut_root != nullptr;
}

std::vector<std::unique_ptr<SimDos>> SimDos::power_cut_outcomes() const {
  // After a power cut the drive as it was at the cut is used, so calls made later do not show in
  // the outcomes.
  const NodePtr& drive = pc_->drive.cut_root ? pc_->drive.cut_root : pc_->drive.root;
  // Each thing that differs from the disk doubles the outcomes.
  std::vector<std::pair<const Node*, std::string>> entries;
  std::vector<const Node*> data;
  std::vector<const Node*> size;
  for (const Node* n : Drive::all_nodes(drive)) {
    if (n->bytes != n->disk_bytes) data.push_back(n);
    if (n->bytes.size() != n->disk_size) size.push_back(n);
    std::set<std::string> names;
    for (const auto* map : {&n->children, &n->disk_children}) {
      for (const auto& entry : *map) names.insert(entry.first);
    }
    for (const std::string& name : names) {
      // Compares the nodes, not their contents: a name added, removed or given to another file
      // counts here, while new bytes in the same file count under data and size.
      if (Drive::entry_of(n->children, name) != Drive::entry_of(n->disk_children, name)) {
        entries.emplace_back(n, name);
      }
    }
  }
  const size_t choices = entries.size() + data.size() + size.size();
  // Sixteen choices already make 65536 machines, each with a drive of its own.
  if (choices > 16) throw std::length_error("SimDos: too many changes off the disk to enumerate");
  std::vector<std::unique_ptr<SimDos>> out;
  // Each value of bits is one combination. With nothing off the disk there are no choices, and the
  // loop still runs once and gives the one outcome.
  for (size_t bits = 0; bits < (size_t{1} << choices); ++bits) {
    Drive::Survival as_left;
    size_t bit = 0;
    // Hands out the bits from the lowest up: first the entries, then data, then sizes. With one of
    // each there are 8 machines, and bits == 1 keeps the new entry but takes data and size from
    // the disk.
    auto left = [&] { return ((bits >> bit++) & 1) != 0; };
    for (const auto& e : entries) as_left.entries[e] = left();
    for (const Node* n : data) as_left.data[n] = left();
    for (const Node* n : size) as_left.size[n] = left();
    auto machine = std::make_unique<SimDos>();
    // A fresh map for each machine; a shared one would hand the nodes of one outcome to the next.
    // The keys in as_left are nodes of this drive, so rebooted has to walk this tree and not a
    // copy of it.
    std::map<const Node*, NodePtr> made;
    machine->pc_->drive.root = Drive::rebooted(drive, as_left, made);
    // The rebuilt nodes keep their ids, so the new machine must count on from here or a new file
    // could get the id of an old one. Open handles, locks and waiting faults are not carried over,
    // as after a real restart.
    machine->pc_->drive.next_id = pc_->drive.next_id;
    machine->pc_->drive.cwd = pc_->drive.cwd;
    out.push_back(std::move(machine));
  }
  return out;
}

uint8_t SimDos::current_drive() {
  Scope c(*pc_, Op::kCurrentDrive, 0, 0, "");
  // Counts A: as 0. No fault is asked about here, since the answer has no room for an error.
  return 2;
}

DosResult SimDos::current_directory(uint8_t drive, std::string* dir) {
  Scope c(*pc_, Op::kCurrentDirectory, 0, drive, "");
  if (c.failed()) return c.fault_answer();
  // Here drives count from 1, with 0 for the current one, so C: is 3 and not the 2 that
  // current_drive gives.
  if (drive != 0 && drive != 3) return c.fail(kDosInvalidDrive);
  if (dir) *dir = pc_->drive.cwd;
  return c.answer(DosResult{});
}

DosResult SimDos::create(std::string_view path, uint16_t attributes) {
  Scope c(*pc_, Op::kCreate, 0, attributes, path);
  if (c.failed()) return c.fault_answer();
  // Asked before the file is touched: a create that fails for want of a handle must not have
  // emptied the file.
  if (!pc_->free_handle()) return c.fail(kDosNoHandles);
  Found f = pc_->drive.find(path);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device == Device::kNone) {
    // The name is empty for a path that ends in a separator, "." or "..", which names a folder.
    if (f.name.empty()) return c.fail(kDosPathNotFound);
    if (f.node && (f.node->dir || f.node->read_only || f.node->other || f.node->dangling)) {
      return c.fail(kDosAccessDenied);
    }
    if (f.node) {
      // The same node is emptied, so other names and open handles see it empty too. The disk's
      // side keeps the old bytes, and a power cut before a commit can bring them back.
      f.node->bytes.clear();
      f.node->modified = f.node->changed = next_stamp();
    } else {
      f.node = pc_->drive.make(false);
      // Only the memory side gets the entry, so a power cut can still leave the folder without the
      // file.
      f.parent->children[f.name] = f.node;
    }
  }
  // Mode 2 opens for both reading and writing. For a device the node passed is null.
  uint16_t h = pc_->open_handle(f, f.node, 2);
  // The number was not known when the call began, so it is put into the call's record now.
  c.call().handle = h;
  return c.answer(DosResult{h, kDosOk});
}

DosResult SimDos::folder_names(std::string_view folder, std::vector<std::string>* names) {
  Scope c(*pc_, Op::kFolderNames, 0, 0, folder);
  if (c.failed()) return c.fault_answer();
  Found f = pc_->drive.find(folder);
  if (f.error != kDosOk) return c.fail(f.error);
  NodePtr dir = found_folder(f);
  if (!dir) return c.fail(kDosPathNotFound);
  // Cleared only once the folder is found; a failed call leaves the caller's list as it was.
  names->clear();
  for (const auto& [name, node] : dir->children) names->push_back(name);
  return c.answer(DosResult{});
}

// The simulated drive renames no folder, and it finds a name's letter case
// without reading a folder: holding one asks only that it is there.
DosResult SimDos::hold_folder(std::string_view folder) {
  Scope c(*pc_, Op::kHoldFolder, 0, 0, folder);
  if (c.failed()) return c.fault_answer();
  Found f = pc_->drive.find(folder);
  if (f.error != kDosOk) return c.fail(f.error);
  if (!found_folder(f)) return c.fail(kDosPathNotFound);
  return c.answer(DosResult{});
}

DosResult SimDos::open(std::string_view path, uint8_t access) {
  Scope c(*pc_, Op::kOpen, 0, access, path);
  if (c.failed()) return c.fault_answer();
  // The low three bits are the access mode. The higher ones, where DOS carries sharing, go to the
  // Scope and change nothing else.
  uint8_t mode = access & 0x07;
  // DOS answers "invalid access code", as the real machine does. Callers
  // ask for 0 or 1 only; the failure tables map 12 as any other code.
  if (mode > 2) return c.fail(kDosInvalidAccess);
  if (!pc_->free_handle()) return c.fail(kDosNoHandles);
  Found f = pc_->drive.find(path);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device == Device::kNone) {
    if (f.name.empty()) return c.fail(kDosPathNotFound);
    // find reports no error for a missing last component, so the null node has to be caught before
    // the lines below use it.
    if (!f.node || f.node->dangling) return c.fail(kDosFileNotFound);
    if (f.node->dir || f.node->other) return c.fail(kDosAccessDenied);
    if (f.node->read_only && mode != kAccessRead) return c.fail(kDosAccessDenied);
  }
  uint16_t h = pc_->open_handle(f, f.node, mode);
  c.call().handle = h;
  return c.answer(DosResult{h, kDosOk});
}

DosResult SimDos::close(uint16_t handle) {
  Scope c(*pc_, Op::kClose, handle, 0, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  *h = Handle{};
  // Locks are kept by handle number. One left behind would pass to the next file opened under this
  // number and go on blocking others. Nothing in closing writes to the disk's side, so bytes not
  // committed can still be lost in a power cut.
  pc_->drop_locks_of(handle);
  return c.answer(DosResult{});
}

DosResult SimDos::seek(uint16_t handle, uint8_t origin, int64_t offset, uint64_t* position) {
  Scope c(*pc_, Op::kSeek, handle, origin, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (origin > kSeekEnd) return c.fail(kDosInvalidFunction);
  if (h->kind != HandleKind::kFile) {
    if (position) *position = 0;  // a device has no position to move
    return c.answer(DosResult{});
  }
  int64_t base = origin == kSeekStart     ? 0
                 : origin == kSeekCurrent ? static_cast<int64_t>(h->pos)
                                          : static_cast<int64_t>(h->node->bytes.size());
  // In a file of 10 bytes, -4 from the end gives 6, while -11 gives -1 and fails with the position
  // unmoved. There is no upper limit: past the end a read gets 0 bytes, and an empty write makes
  // the file longer.
  if (base + offset < 0) return c.fail(kDosInvalidFunction);
  h->pos = static_cast<size_t>(base + offset);
  if (position) *position = h->pos;
  return c.answer(DosResult{});
}

DosResult SimDos::force_duplicate(uint16_t handle, uint16_t onto) {
  Scope c(*pc_, Op::kForceDuplicate, handle, onto, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h || onto >= kMaxHandles) return c.fail(kDosInvalidHandle);
  // The file that onto had open is let go by this call, so its locks go as they do in close.
  pc_->drop_locks_of(onto);
  // A copy of the slot: both handles lead to the same node, but from here on each moves its own
  // position.
  pc_->handles[onto] = *h;
  return c.answer(DosResult{});
}

DosResult SimDos::read(uint16_t handle, uint8_t* buf, uint16_t count) {
  Scope c(*pc_, Op::kRead, handle, count, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (opened_only_for(*h, kAccessWrite)) return c.fail(kDosAccessDenied);
  switch (h->kind) {
    case HandleKind::kStdin:
      if (pc_->stdin_console)
        return c.answer(DosResult{pc_->screen.console_read(buf, count), kDosOk});
      {
        // Once the input is used up n is 0, and the call succeeds with no bytes, which is how DOS
        // tells the end of a file.
        size_t n = std::min<size_t>(count, pc_->stdin_bytes.size() - pc_->stdin_pos);
        std::copy_n(pc_->stdin_bytes.data() + pc_->stdin_pos, n, buf);
        pc_->stdin_pos += n;
        return c.answer(DosResult{static_cast<uint16_t>(n), kDosOk});
      }
    case HandleKind::kStdout:
      // Standard output can be read only as the console, where it gives keyboard input like the
      // other console handles.
      if (!pc_->stdout_console) return c.fail(kDosAccessDenied);
      return c.answer(DosResult{pc_->screen.console_read(buf, count), kDosOk});
    case HandleKind::kStderr:
    case HandleKind::kCon:
      return c.answer(DosResult{pc_->screen.console_read(buf, count), kDosOk});
    case HandleKind::kNul:
      return c.answer(DosResult{0, kDosOk});
    case HandleKind::kFile: {
      const std::string& bytes = h->node->bytes;
      // The test comes first because seek can leave the position past the end, and the unsigned
      // subtraction would then wrap.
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

namespace {

// Replaces what a handle lent with fresh bytes; the old ones are spoilt
// first, and freed, so that a view or room kept past its time is seen.
uint8_t* lend_fresh(Handle& h, size_t count) {
  // Declared first and so destroyed last: the count of calls under way covers the new room and the
  // freeing of the old, which happen outside the Scope of the read or write itself.
  sim::UnderWay bookkeeping;
  std::fill(h.lent.begin(), h.lent.end(), uint8_t{0xFF});
  // At least one byte, so that a count of 0 still gets a real address.
  std::vector<uint8_t> fresh(std::max<size_t>(count, 1));
  // The new room is taken while the old is still held, so the two cannot have the same address.
  // The old bytes are freed when fresh goes at the end of the function.
  h.lent.swap(fresh);
  return h.lent.data();
}

}  // namespace

DosResult SimDos::read_in_place(uint16_t handle, uint8_t* buf, uint16_t count,
                                const uint8_t** bytes) {
  *bytes = buf;
  Handle* h = pc_->handle_at(handle);
  // Only a file lends its own room; for a device, or a handle that is not open, the bytes go to
  // the caller's buf.
  if (!h || h->kind != HandleKind::kFile) return read(handle, buf, count);
  // What this handle lent before is spoilt even if the read then fails. The new view lasts until
  // the next lending on this handle or its close.
  uint8_t* at = lend_fresh(*h, count);
  DosResult r = read(handle, at, count);
  // After a failure *bytes stays at buf, so the caller does not get a pointer to bytes that no
  // read filled.
  if (!r.failed()) *bytes = at;
  return r;
}

DosResult SimDos::write_in_place(uint16_t handle, const uint8_t* buf, uint16_t count,
                                 uint8_t** room) {
  // The write comes first because buf may be the very room lent last time, which lend_fresh fills
  // with 0xFF and frees.
  DosResult r = write(handle, buf, count);
  Handle* h = pc_->handle_at(handle);
  // Set only after a good write to a file; otherwise the caller's pointer stays as it was.
  if (!r.failed() && h && h->kind == HandleKind::kFile) *room = lend_fresh(*h, count);
  return r;
}

DosResult SimDos::write(uint16_t handle, const uint8_t* buf, uint16_t count) {
  // A null buf gives empty data while count keeps its value; the test for an empty write below
  // looks at count.
  std::string_view data(reinterpret_cast<const char*>(buf), buf ? count : 0);
  Scope c(*pc_, Op::kWrite, handle, count, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (opened_only_for(*h, kAccessRead)) return c.fail(kDosAccessDenied);
  // An injected short write still succeeds, only with a smaller number, as DOS does on a full
  // disk: the caller has to compare it with count.
  if (c.delivery().short_write) data = data.substr(0, c.delivery().short_count);
  uint16_t n = static_cast<uint16_t>(data.size());
  switch (h->kind) {
    case HandleKind::kStdin:
      if (!pc_->stdin_console) return c.fail(kDosAccessDenied);
      pc_->screen.teletype(data);
      return c.answer(DosResult{n, kDosOk});
    case HandleKind::kStdout:
      if (pc_->stdout_console) {
        pc_->screen.teletype(data);
      } else {
        // Redirected output that is not a file set by set_stdout_file is gathered here for
        // stdout_bytes.
        pc_->stdout_data += data;
      }
      return c.answer(DosResult{n, kDosOk});
    case HandleKind::kStderr:
    case HandleKind::kCon:
      pc_->screen.teletype(data);
      return c.answer(DosResult{n, kDosOk});
    case HandleKind::kNul:
      return c.answer(DosResult{n, kDosOk});
    case HandleKind::kFile: {
      std::string& bytes = h->node->bytes;
      // A write of no bytes sets the file's length to the position: at 4 in a file of 10 bytes it
      // is cut to 4, at 12 it grows to 12 with zeros. The test is on count, not on n, so a short
      // write cut down to nothing does not truncate the file.
      if (count == 0) {
        if (bytes.size() != h->pos) h->node->modified = h->node->changed = next_stamp();
        bytes.resize(h->pos);
        return c.answer(DosResult{0, kDosOk});
      }
      SimulatedPc::put(*h, data);
      return c.answer(DosResult{n, kDosOk});
    }
    case HandleKind::kClosed:
      break;
  }
  return c.fail(kDosInvalidHandle);
}

DosResult SimDos::get_device_info(uint16_t handle) {
  Scope c(*pc_, Op::kGetDeviceInfo, handle, 0, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  // A word stored by set_device_info is given back as it is, ahead of what the handle's kind would
  // say.
  if (h->info) return c.answer(DosResult{*h->info, kDosOk});
  // Stays the answer for files and also for redirected standard input and output, which are then
  // no character devices.
  uint16_t info = kDiskInfoDriveC;
  switch (h->kind) {
    case HandleKind::kStdin:
      if (pc_->stdin_console) info = kDevCharacter | kDevConsoleIn;
      break;
    case HandleKind::kStdout:
      if (pc_->stdout_console) info = kDevCharacter | kDevConsoleOut;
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
  Scope c(*pc_, Op::kSetDeviceInfo, handle, info, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  bool character = h->kind == HandleKind::kStderr || h->kind == HandleKind::kCon ||
                   h->kind == HandleKind::kNul ||
                   (h->kind == HandleKind::kStdin && pc_->stdin_console) ||
                   (h->kind == HandleKind::kStdout && pc_->stdout_console);
  // DOS lets the word be set for a character device only, so standard input and output are refused
  // while they are redirected.
  if (!character) return c.fail(kDosInvalidFunction);
  // Kept in the handle and not with the device: force_duplicate copies it, close drops it, and
  // another handle on the console does not see it.
  h->info = info;
  return c.answer(DosResult{});
}

DosResult SimDos::commit(uint16_t handle) {
  Scope c(*pc_, Op::kCommit, handle, 0, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (h->kind == HandleKind::kFile) {
    h->node->disk_bytes = h->node->bytes;
    h->node->disk_size = h->node->bytes.size();
    // The whole folder is written, so a file newly made beside this one has its name on the disk
    // too, while its data still waits for a commit of its own. Entries of the folders above are
    // not written. A device has nothing to write and succeeds.
    h->folder->disk_children = h->folder->children;
  }
  return c.answer(DosResult{});
}

// The offset is not used and the length goes only to the Scope: a lock holds the whole file, so
// two locks on separate ranges still collide.
DosResult SimDos::lock(uint16_t handle, uint32_t, uint32_t length) {
  Scope c(*pc_, Op::kLock, handle, length, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (h->kind != HandleKind::kFile) return c.fail(kDosInvalidFunction);
  for (const FileLock& l : *pc_->locks) {
    // Only the same handle on the same machine may lock the file again. The machine has to be
    // compared as well, since two machines on a shared drive can use the same handle number. Going
    // by node id, a lock taken through one hard link holds for the others.
    if (l.node == h->node->id && (l.handle != handle || l.machine != pc_.get())) {
      return c.fail(kDosLockViolation);
    }
  }
  pc_->locks->push_back({pc_.get(), handle, h->node->id});
  return c.answer(DosResult{});
}

DosResult SimDos::copy_rest(uint16_t source, uint16_t target) {
  Scope c(*pc_, Op::kCopyRest, source, target, "");
  if (c.failed()) return c.fault_answer();
  Handle* from = pc_->handle_at(source);
  Handle* to = pc_->handle_at(target);
  if (!pc_->host_copy || !from || !to || from->kind != HandleKind::kFile ||
      to->kind != HandleKind::kFile || from->access == kAccessWrite || to->access == kAccessRead) {
    // Refused before anything moves, so both positions still stand where a caller can copy by
    // plain reads and writes instead.
    return c.fail(kDosInvalidFunction);
  }
  const std::string& bytes = from->node->bytes;
  // A copy, because source and target may be the same file, and changing out would then change the
  // bytes being copied.
  std::string rest = from->pos < bytes.size() ? bytes.substr(from->pos) : std::string();
  std::string& out = to->node->bytes;
  // replace throws when its start is past the end, so the target is made long enough first. With 3
  // bytes, the position at 5 and 4 to copy, it grows to 9: bytes 3 and 4 are zero and the copy
  // fills 5 to 8.
  if (out.size() < to->pos + rest.size()) out.resize(to->pos + rest.size());
  out.replace(to->pos, rest.size(), rest);
  from->pos += rest.size();
  to->pos += rest.size();
  return c.answer(DosResult{});
}

// Each part by the spelling the drive holds it by (a part not there, or
// there in more than one spelling, keeps its own), from the working folder
// for a relative path, as a POSIX host gives it.
std::string SimDos::shell_name(std::string_view path) {
  Scope c(*pc_, Op::kShellName, 0, 0, path);
  bool windows = pc_->windows_shell;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  const sim::Drive& drive = pc_->drive;
  std::vector<std::string> cwd = sim::Drive::split(drive.cwd);
  std::vector<std::string> parts = absolute ? std::vector<std::string>() : cwd;
  for (const std::string& part : sim::Drive::split(rest)) parts.push_back(part);
  // Each part by its spelling on the drive, from the root.
  sim::NodePtr at = drive.root;
  for (std::string& part : parts) {
    sim::NodePtr next;
    // "." and ".." stay as written, and with no node found for them the parts that follow keep
    // their own spelling too.
    if (at && part != "." && part != "..") next = sim::Drive::child(at, part);
    if (next) {
      for (const auto& [name, node] : at->children) {
        // child gives the node but not its name, so the name is looked up by node. The letters are
        // compared as well, because a hard link can hold the same node in this folder under
        // another name.
        if (node == next && ascii_iequal(name, part)) part = name;
      }
    }
    at = next && next->dir ? next : nullptr;
  }
  // Under the working folder, relative to it.
  bool under = parts.size() > cwd.size();
  // There must be more parts than the working folder has, so the working folder itself is shown
  // from the root. In "Work", a file held as "A.TXT" and asked for as "a.txt" is shown as A.TXT,
  // and "\Other\x" as /Other/x on a POSIX host.
  for (size_t i = 0; under && i < cwd.size(); ++i) under = ascii_iequal(parts[i], cwd[i]);
  const char separator = windows ? '\\' : '/';
  std::string shown = under ? std::string() : std::string(1, separator);
  for (size_t i = under ? cwd.size() : 0; i < parts.size(); ++i) {
    if (!shown.empty() && shown.back() != separator) shown += separator;
    shown += parts[i];
  }
  // Quoting comes last, over the whole name, by the rules of the shell it is meant for.
  return windows ? windows_shell_word(shown) : posix_shell_word(shown);
}

bool SimDos::windows_shell() {
  Scope c(*pc_, Op::kWindowsShell, 0, 0, "");
  return pc_->windows_shell;
}

bool SimDos::path_identity(std::string_view path, FileId* id) {
  Scope c(*pc_, Op::kPathIdentity, 0, 0, path);
  Found f = pc_->drive.find(path);
  if (!f.node || f.device != Device::kNone || f.node->dangling) return false;
  // The same pair that handle_identity gives for an open file, so a path and a handle can be
  // compared, and two hard links come out equal. Folders have an identity too.
  if (id) *id = FileId{kDriveDevice, f.node->id};
  return true;
}

bool SimDos::handle_identity(uint16_t handle, FileId* id) {
  Scope c(*pc_, Op::kHandleIdentity, handle, 0, "");
  Handle* h = pc_->handle_at(handle);
  if (!h || h->kind != HandleKind::kFile) return false;
  if (id) *id = FileId{kDriveDevice, h->node->id};
  return true;
}

DosResult SimDos::create_new(std::string_view path, uint16_t attributes) {
  Scope c(*pc_, Op::kCreateNew, 0, attributes, path);
  if (c.failed()) return c.fault_answer();
  if (!pc_->free_handle()) return c.fail(kDosNoHandles);
  Found f = pc_->drive.find(path);
  if (f.error != kDosOk) return c.fail(f.error);
  // A device name is there in every folder, so it can never be new.
  if (f.device != Device::kNone) return c.fail(kDosFileExists);
  if (f.name.empty()) return c.fail(kDosPathNotFound);
  // Lookup goes by letter case only as a second choice, so "a.txt" is refused where "A.TXT" is
  // there.
  if (f.node || f.parent->children.count(f.name)) return c.fail(kDosFileExists);
  f.node = pc_->drive.make(false);
  f.node->modified = f.node->changed = next_stamp();
  // In memory only until the folder is written: a power cut before a commit can leave no such
  // file.
  f.parent->children[f.name] = f.node;
  uint16_t h = pc_->open_handle(f, f.node, 2);
  c.call().handle = h;
  return c.answer(DosResult{h, kDosOk});
}

DosResult SimDos::remove(std::string_view path) {
  Scope c(*pc_, Op::kRemove, 0, 0, path);
  if (c.failed()) return c.fault_answer();
  Found f = pc_->drive.find(path);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device != Device::kNone || f.name.empty()) return c.fail(kDosPathNotFound);
  if (!f.node) return c.fail(kDosFileNotFound);
  if (f.node->dir || f.node->read_only) return c.fail(kDosAccessDenied);
  // The entry goes by the spelling it has.
  for (auto it = f.parent->children.begin(); it != f.parent->children.end(); ++it) {
    // The folder can hold the same node under two names, so the entry must match by name as well
    // as by node. A handle still open on the file keeps the node and can go on reading it.
    if (it->second == f.node && ascii_iequal(it->first, f.name)) {
      // A symbolic link was never counted, so removing one leaves the count alone, and it does not
      // fall below 1. Asking with [] adds an entry for an ordinary name, which the next line
      // erases again; both need the name before the entry goes.
      if (f.node->links > 1 && !f.parent->symbolic[it->first]) --f.node->links;
      f.parent->symbolic.erase(it->first);
      f.parent->children.erase(it);
      break;
    }
  }
  // The removal is on the disk at once, so no power cut brings the file back. The folder's other
  // new names are written along with it, though not their data.
  f.parent->disk_children = f.parent->children;
  return c.answer(DosResult{});
}

DosResult SimDos::set_attributes(std::string_view path, uint16_t attributes) {
  Scope c(*pc_, Op::kSetAttributes, 0, attributes, path);
  if (c.failed()) return c.fault_answer();
  Found f = pc_->drive.find(path);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device != Device::kNone || f.name.empty()) return c.fail(kDosPathNotFound);
  if (!f.node || f.node->dangling) return c.fail(kDosFileNotFound);
  if (f.node->dir || f.node->other || f.node->other_owner) return c.fail(kDosAccessDenied);
  // Bit 0 is the DOS read-only attribute; the other bits have no effect on the node.
  bool read_only = (attributes & 0x01) != 0;
  // Stamped only when the flag really turns, and only as a change of the entry: the data's own
  // stamp stays.
  if (f.node->read_only != read_only) f.node->changed = next_stamp();
  f.node->read_only = read_only;
  return c.answer(DosResult{});
}

namespace {

// Starts from empty facts, so nothing from an earlier use is left. Whether the name is a link
// cannot be told from the node; name_facts adds that.
void put_facts(const Node& n, FileFacts* facts) {
  *facts = FileFacts{};
  facts->kind = n.dir ? kKindFolder : n.other ? kKindOther : n.dangling ? kKindDangling : kKindFile;
  facts->mount_point = n.mount_point;
  facts->links = n.links;
  facts->id = FileId{kDriveDevice, n.id};
  facts->length = n.dir ? 0 : n.bytes.size();
  facts->modified = static_cast<int64_t>(n.modified);
  facts->changed = static_cast<int64_t>(n.changed);
  facts->read_only = n.read_only;
  facts->owner = n.other_owner ? FileFacts::Owner::kOther : FileFacts::Owner::kUser;
  facts->owner_id = n.other_owner ? 1 : 0;
}

}  // namespace

DosResult SimDos::name_facts(std::string_view path, FileFacts* facts) {
  Scope c(*pc_, Op::kNameFacts, 0, 0, path);
  if (c.failed()) return c.fault_answer();
  Found f = pc_->drive.find(path);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device != Device::kNone) {
    *facts = FileFacts{};
    facts->kind = kKindDevice;
    facts->dos_device = true;
    return c.answer(DosResult{});
  }
  if (!f.node) return c.fail(kDosFileNotFound);
  put_facts(*f.node, facts);
  for (const auto& [name, link] : f.parent->symbolic) {
    // The path may be written in another letter case than the entry, so the entries are searched
    // and not looked up. Comparing the node keeps apart two names that differ in case alone.
    if (link && f.parent->children.count(name) && f.parent->children.at(name) == f.node &&
        ascii_iequal(name, f.name)) {
      facts->link = true;
    }
  }
  // add_dangling_link marks the node and makes no symbolic entry, so the loop above does not find
  // it.
  if (f.node->dangling) facts->link = true;
  return c.answer(DosResult{});
}

DosResult SimDos::handle_facts(uint16_t handle, FileFacts* facts) {
  Scope c(*pc_, Op::kHandleFacts, handle, 0, "");
  if (c.failed()) return c.fault_answer();
  Handle* h = pc_->handle_at(handle);
  if (!h) return c.fail(kDosInvalidHandle);
  if (h->kind != HandleKind::kFile) {
    *facts = FileFacts{};
    facts->kind = kKindDevice;
    return c.answer(DosResult{});
  }
  // A handle knows its node and not the name it was opened by, so a file opened through a symbolic
  // link gives the facts of the file itself.
  put_facts(*h->node, facts);
  return c.answer(DosResult{});
}

uint8_t SimDos::extended_error() {
  Scope c(*pc_, Op::kExtendedError, 0, 0, "");
  return pc_->ext_error;
}

void SimDos::disk_reset() {
  Scope c(*pc_, Op::kDiskReset, 0, 0, "");
  ++pc_->resets;
  // Every node of the drive is written, with no handle needed and none asked about. On a shared
  // drive that includes what the other machine changed.
  std::vector<Node*> nodes = Drive::all_nodes(pc_->drive.root);
  // A node that only the disk's side of a folder holds (a removed file)
  // goes when that side is written: kept alive until every node is done.
  std::vector<NodePtr> alive;
  for (Node* n : nodes) {
    for (const auto& entry : n->disk_children) alive.push_back(entry.second);
  }
  for (Node* n : nodes) Drive::put_on_disk(*n);
}

void SimDos::direct_console_output(uint8_t ch) {
  std::string one(1, static_cast<char>(ch));
  Scope c(*pc_, Op::kDirectConsoleOutput, 0, 1, one);
  // Goes through the standard output slot, so a character sent straight to the console still
  // follows a redirection to a file.
  Handle& out = pc_->handles[kStdOut];
  if (out.kind == HandleKind::kFile) {
    SimulatedPc::put(out, one);
  } else if (pc_->stdout_console || out.kind == HandleKind::kStderr) {
    pc_->screen.teletype(one);
  } else {
    pc_->stdout_data += one;
  }
}

}  // namespace vt
