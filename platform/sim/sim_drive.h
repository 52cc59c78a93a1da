// The simulated drive C:, its folders and files in memory. Each node keeps
// what is on the disk beside what the calls made of it, so that a power cut
// can find either.
#ifndef VORTELAN_PLATFORM_SIM_SIM_DRIVE_H_
#define VORTELAN_PLATFORM_SIM_SIM_DRIVE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace vt::sim {

struct Node {
  bool dir = false;
  bool read_only = false;
  bool other = false;        // a FIFO or the like: nothing DOS could open
  bool dangling = false;     // a symbolic link to nothing
  bool other_owner = false;  // owned by neither the user running nor anyone it shares with
  bool mount_point = false;  // something is mounted on it
  uint32_t links = 1;        // its names: a hard link adds one
  uint64_t modified = 0;     // stamps of the data's and the entry's last change
  uint64_t changed = 0;
  uint64_t id = 0;
  std::string bytes;
  std::map<std::string, std::shared_ptr<Node>> children;  // byte order
  std::map<std::string, bool> symbolic;  // the entries of a folder that are symbolic links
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
  uint16_t error = kDosOk;  // 3 when a folder on the way is missing, 123 for an ambiguous name
  NodePtr parent;
  std::string name;
  NodePtr node;
  Device device = Device::kNone;
};

// The folder a found path names ("SUB", "SUB\\", "C:."), or null where it
// names none.
inline NodePtr found_folder(const Found& f) {
  NodePtr dir = f.name.empty() ? f.parent : f.node;
  return dir && dir->dir ? dir : nullptr;
}

// The clock the stamps of a change come from: later changes, larger stamps.
uint64_t next_stamp();

struct Drive {
  NodePtr root;
  uint64_t next_id = 1;
  std::string cwd;   // from the root, components joined by backslashes
  NodePtr cut_root;  // the drive as a power cut found it

  NodePtr make(bool dir);
  // The entry by its exact spelling, else the one that matches by letter
  // case; `ambiguous` (when given) tells of two matches and no exact one.
  static NodePtr child(const NodePtr& dir, std::string_view name, bool* ambiguous = nullptr);
  static std::vector<std::string> split(std::string_view s);
  // Walks `parts` from `start`; "." stays, ".." goes up (not above the root).
  NodePtr walk(std::vector<NodePtr>& trail, const std::vector<std::string>& parts,
               bool* ambiguous = nullptr) const;
  Found find(std::string_view path) const;
  // For setting up: makes the folders on the way (matching them as lookup
  // does) and finds the last component by its exact spelling only, so a
  // test can make names that differ in case alone, as a host can.
  Found make_parents(std::string_view path);
  static void put_on_disk(Node& n);
  // Every node reachable through an entry as it is or as it is on the disk.
  static std::vector<Node*> all_nodes(const NodePtr& from);
  // A copy of the drive, both sides, links kept as links.
  static NodePtr copy_drive(const NodePtr& n, std::map<const Node*, NodePtr>& made);
  static NodePtr entry_of(const std::map<std::string, NodePtr>& entries, const std::string& name);
  // What a reboot finds: for each thing that differs from the disk, whether
  // it is found as the calls left it (true) or as it is on the disk.
  struct Survival {
    std::map<std::pair<const Node*, std::string>, bool> entries;
    std::map<const Node*, bool> data;
    std::map<const Node*, bool> size;
  };
  static NodePtr rebooted(const NodePtr& n, const Survival& as_left,
                          std::map<const Node*, NodePtr>& made);
};

}  // namespace vt::sim

#endif  // VORTELAN_PLATFORM_SIM_SIM_DRIVE_H_
