#include "failure/put_back.h"

#include <array>
#include <new>
#include <optional>

#include "base/error.h"
#include "convert/run_files.h"
#include "failure/report.h"

namespace vt {

namespace {

// Whether the file behind `handle` is still what the backup check compared.
bool still_compared(Dos& dos, uint16_t handle, const FileFacts& then) {
  FileFacts now;
  return !dos.handle_facts(handle, &now).failed() && now.id == then.id &&
         now.length == then.length && now.modified == then.modified;
}

// The backup's bytes from its start into the input from its start, the
// rest of the list cut off, all of it committed.
bool copy_back(Dos& dos, uint16_t from, uint16_t to) {
  uint64_t at = 0;
  if (dos.seek(from, kSeekStart, 0, &at).failed() || dos.seek(to, kSeekStart, 0, &at).failed()) {
    return false;
  }
  // On the stack: the error being ended may be the host's memory.
  std::array<uint8_t, kBlock> block;
  for (;;) {
    DosResult r = dos.read(from, block.data(), kBlock);
    if (r.failed()) return false;
    if (r.value == 0) break;
    uint16_t got = r.value;
    r = dos.write(to, block.data(), got);
    if (r.failed() || r.value != got) return false;
  }
  if (dos.write(to, block.data(), 0).failed()) return false;
  return !dos.commit(to).failed();
}

// After a put-back that failed part-way the input holds the data's start
// over the list's rest: emptied, it is what the next run finishes from the
// backup, instead of copying it over the backup as data.
void empty_input(Dos& dos, uint16_t to) {
  try {
    uint64_t at = 0;
    uint8_t none = 0;
    if (dos.seek(to, kSeekStart, 0, &at).failed() || dos.write(to, &none, 0).failed()) return;
    dos.commit(to);
  } catch (const Error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

PutBack put_back_input(Dos& dos, TextFiles& files, const Handover& handover) {
  const std::optional<InputKeeping>& keeping = handover.keeping();
  if (!keeping || !keeping->opened) return PutBack::kNothing;
  bool untouched = files.abandon(kInputFile);
  // Another program's file under the input's name is not the run's to write.
  if (keeping->input_replaced) return PutBack::kFailed;
  if (untouched && !keeping->recovering) return PutBack::kUnchanged;
  std::optional<uint16_t> to = handover.input();
  std::optional<uint16_t> from = handover.backup();
  if (!to) return PutBack::kFailed;
  try {
    // What the backup check compared is the data, wherever its name leads
    // now; without it, the input keeps what it holds rather than be given
    // another program's bytes.
    if (!from || !keeping->compared.known ||
        !still_compared(dos, *from, keeping->compared.backup)) {
      return PutBack::kNoBackup;
    }
    if (copy_back(dos, *from, *to)) {
      return keeping->recovering ? PutBack::kFromBackup : PutBack::kUnchanged;
    }
  } catch (const Error&) {
    // A critical error or a trap on the way: the backup is still whole.
  } catch (const std::bad_alloc&) {
  }
  empty_input(dos, *to);
  return PutBack::kFailed;
}

bool put_back_whole(PutBack outcome) {
  return outcome == PutBack::kNothing || outcome == PutBack::kUnchanged ||
         outcome == PutBack::kFromBackup;
}

void report_put_back(Dos& dos, PutBack outcome, const InputKeeping& keeping) {
  const char* says = nullptr;  // what follows the input's name
  bool names_backup = true;
  switch (outcome) {
    case PutBack::kNothing:
      return;
    case PutBack::kUnchanged:
      says = " unchanged";
      names_backup = false;
      break;
    case PutBack::kFromBackup:
      says = " put back from ";
      break;
    case PutBack::kFailed:
      says = " not put back: the data is in ";
      break;
    case PutBack::kNoBackup:
      says = " not put back: another program changed ";
      break;
  }
  console_out(dos, "Input file ");
  console_out(dos, keeping.input);
  console_out(dos, says);
  if (names_backup) console_out(dos, keeping.backup);
  console_out(dos, "\r\n");
}

}  // namespace vt
