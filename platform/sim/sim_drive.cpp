/*
 * Keeps a folder tree in memory as shared nodes and finds DOS paths in it. Lookup splits a path
 * and steps down from the root, keeping a trail of folders so that ".." can step back. A node
 * holds its present state beside its state on the disk; rebooted builds a new tree by choosing
 * between the two. The functions that copy or list a tree remember the nodes they have met, so a
 * file with two names is handled once and stays one file.
 */
#include "platform/sim/sim_drive.h"

#include <set>
#include <stdexcept>

#include "platform/ascii.h"

namespace vt::sim {

namespace {

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

// One clock for the process, so stamps from two machines on a shared drive can be compared. The
// first stamp is 1, which leaves 0 for a node that was never stamped.
uint64_t next_stamp() {
  static uint64_t clock = 0;
  return ++clock;
}

NodePtr Drive::make(bool dir) {
  auto n = std::make_shared<Node>();
  n->dir = dir;
  n->id = next_id++;
  return n;
}

// With "Ab" and "aB" in the folder, "AB" matches both: the answer is null and the flag goes up.
// The flag is not cleared here, so a caller starts it at false.
NodePtr Drive::child(const NodePtr& dir, std::string_view name, bool* ambiguous) {
  auto exact = dir->children.find(std::string(name));
  if (exact != dir->children.end()) return exact->second;
  NodePtr found;
  for (const auto& [spelt, node] : dir->children) {
    if (!ascii_iequal(spelt, name)) continue;
    if (found) {
      if (ambiguous) *ambiguous = true;
      return nullptr;
    }
    found = node;
  }
  return found;
}

// Empty parts are dropped, so leading, doubled and trailing separators leave no trace; find and
// make_parents look at the path itself for those that matter.
std::vector<std::string> Drive::split(std::string_view s) {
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

NodePtr Drive::walk(std::vector<NodePtr>& trail, const std::vector<std::string>& parts,
                    bool* ambiguous) const {
  for (const auto& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (trail.size() > 1) trail.pop_back();
      continue;
    }
    NodePtr next = child(trail.back(), p, ambiguous);
    if (!next || !next->dir) return nullptr;
    trail.push_back(next);
  }
  return trail.back();
}

Found Drive::find(std::string_view path) const {
  Found f;
  if (path.size() >= 2 && path[1] == ':') {
    if (ascii_lower(path[0]) != 'c') {
      f.error = kDosPathNotFound;
      return f;
    }
    path.remove_prefix(2);
  }
  std::vector<NodePtr> trail{root};
  // "C:X" starts in the working folder just as "X" does, and "C:\X" at the root. The trail then
  // holds the working folder's parents, so ".." can leave it.
  if (path.empty() || !is_sep(path[0])) {
    if (!walk(trail, split(cwd))) {
      f.error = kDosPathNotFound;
      return f;
    }
  }
  std::vector<std::string> parts = split(path);
  bool trailing_sep = !path.empty() && is_sep(path.back());
  std::string last;
  // The last component is kept out of the walk, since it may be a file or not be there. After
  // "SUB\", "." or ".." last stays empty, and the node found is the folder itself.
  if (!parts.empty() && !trailing_sep && parts.back() != "." && parts.back() != "..") {
    last = parts.back();
    parts.pop_back();
  }
  bool ambiguous = false;
  NodePtr parent = walk(trail, parts, &ambiguous);
  if (!parent) {
    f.error = ambiguous ? kDosBadName : kDosPathNotFound;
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
    // A last component that is not there is no error here: error stays kDosOk with a null node, so
    // callers test both.
    f.node = child(parent, last, &ambiguous);
    if (ambiguous) f.error = kDosBadName;
  }
  return f;
}

Found Drive::make_parents(std::string_view path) {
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
      // Entered on both sides, so a folder made while setting up outlasts a power cut.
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

void Drive::put_on_disk(Node& n) {
  n.disk_bytes = n.bytes;
  n.disk_size = n.bytes.size();
  n.disk_children = n.children;
}

std::vector<Node*> Drive::all_nodes(const NodePtr& from) {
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

NodePtr Drive::copy_drive(const NodePtr& n, std::map<const Node*, NodePtr>& made) {
  auto found = made.find(n.get());
  if (found != made.end()) return found->second;
  auto c = std::make_shared<Node>(*n);
  // Noted before the children are copied, so that a second entry for the same node gets this copy.
  made[n.get()] = c;
  for (auto* entries : {&c->children, &c->disk_children}) {
    for (auto& entry : *entries) entry.second = copy_drive(entry.second, made);
  }
  return c;
}

NodePtr Drive::entry_of(const std::map<std::string, NodePtr>& entries, const std::string& name) {
  auto it = entries.find(name);
  return it == entries.end() ? nullptr : it->second;
}

NodePtr Drive::rebooted(const NodePtr& n, const Survival& as_left,
                        std::map<const Node*, NodePtr>& made) {
  auto found = made.find(n.get());
  if (found != made.end()) return found->second;
  auto c = std::make_shared<Node>();
  made[n.get()] = c;
  c->dir = n->dir;
  c->read_only = n->read_only;
  c->other = n->other;
  c->dangling = n->dangling;
  c->other_owner = n->other_owner;
  c->mount_point = n->mount_point;
  c->links = n->links;
  c->symbolic = n->symbolic;
  c->modified = n->modified;
  c->changed = n->changed;
  c->id = n->id;
  auto data = as_left.data.find(n.get());
  // A choice that as_left does not name counts as true. With "abcdef" over "abc" on the disk,
  // losing the data but keeping the size gives "abc" and three zero bytes; keeping the data but
  // losing the size gives "abc".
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

}  // namespace vt::sim
