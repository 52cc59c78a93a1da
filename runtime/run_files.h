// What the run knows of its files: their names, resolved once, what the
// looks found under them, and what the backup check compared. Steps take
// it; none resolves a name again.
#ifndef VORTELAN_RUNTIME_RUN_FILES_H_
#define VORTELAN_RUNTIME_RUN_FILES_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/checksum.h"
#include "platform/dos.h"
#include "textfile/absolute_name.h"

namespace vt {

// The run's two file numbers: the backup is read as file 1, the input
// written as file 2.
constexpr int kBackupFile = 1;
constexpr int kInputFile = 2;

// Whole files are read a block at a time.
constexpr uint16_t kBlock = 32768;

struct RunFile {
  std::string name;  // as the run has it: what the messages show
  // Resolved once, by the step that owns the name's errors; none for a
  // device, or for a name that a later step refuses in its own place.
  std::optional<AbsoluteName> absolute;
  // What the look found under the name; none where nothing is there.
  std::optional<FileFacts> found;

  bool resolved() const { return absolute.has_value(); }
  const std::string& spelt() const { return absolute->spelt; }
  // A file was found under the resolved name (not a device or a folder).
  bool is_file() const { return resolved() && found && found->kind == kKindFile; }
};

// A file of its own under its name: no link to it, no other name for it,
// nothing mounted on it.
inline bool plain_file(const FileFacts& facts) {
  return !facts.link && facts.kind == kKindFile && facts.links == 1 && !facts.mount_point;
}

// What the backup check compared: the input behind its lock and the backup
// behind its own, measured after the run's changes to the backup.
struct Compared {
  bool known = false;
  FileFacts input;
  FileFacts backup;
  Checksum sum;  // of the backup's bytes, as they were compared
};

struct RunFiles {
  RunFile input;
  RunFile backup;
  RunFile journal;              // the backup's claim, beside it
  bool input_writable = false;  // the input's lock handle may write
  Compared compared;
};

}  // namespace vt

#endif  // VORTELAN_RUNTIME_RUN_FILES_H_
