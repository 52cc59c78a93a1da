#include "failure/put_back.h"

#include <array>
#include <new>
#include <optional>

#include "base/error.h"
#include "convert/dos_handle.h"
#include "failure/report.h"
#include "textfile/absolute_name.h"

namespace vt {

namespace {

constexpr int kInputFile = 2;
constexpr uint16_t kBlock = 32768;

bool copy_back(Dos& dos, const InputKeeping& keeping) {
  AbsoluteName input_name = absolute_name(dos, keeping.input);
  std::optional<DosHandle> opened;  // the backup by its name, closed here
  uint16_t from = 0;
  DosResult r;
  if (keeping.whole_backup) {
    // The converted file, no longer under the backup's name: read from its
    // start through the lock's handle, which the end sequence closes.
    from = *keeping.whole_backup;
    uint64_t at = 0;
    if (dos.seek(from, kSeekStart, 0, &at).failed()) return false;
  } else {
    AbsoluteName backup_name = absolute_name(dos, keeping.backup);
    r = dos.open(backup_name.spelt, kAccessRead);
    if (r.failed()) return false;
    opened.emplace(dos, r.value);
    from = r.value;
  }
  r = dos.open(input_name.spelt, kAccessWrite);
  if (r.failed()) {
    if (opened) opened->close();
    return false;
  }
  DosHandle to(dos, r.value);
  // Every way out closes both here: a close left to the end of the scope
  // is for an error on its way.
  auto done = [&](bool ok) {
    to.close();
    if (opened) opened->close();
    return ok;
  };
  // On the stack: the error being ended may be the host's memory.
  std::array<uint8_t, kBlock> block;
  for (;;) {
    r = dos.read(from, block.data(), kBlock);
    if (r.failed()) return done(false);
    if (r.value == 0) break;
    uint16_t got = r.value;
    r = dos.write(to.get(), block.data(), got);
    if (r.failed() || r.value != got) return done(false);
  }
  // What is left of the list past the data goes; then all of it to the disk.
  if (dos.write(to.get(), block.data(), 0).failed()) return done(false);
  // On the disk, it is put back: the closes after that lose nothing.
  return done(!dos.commit(to.get()).failed());
}

// After a put-back that failed part-way the input holds the data's start
// over the list's rest: emptied, it is what the next run finishes from the
// backup, instead of copying it over the backup as data.
void empty_input(Dos& dos, const InputKeeping& keeping) {
  try {
    AbsoluteName input_name = absolute_name(dos, keeping.input);
    DosResult r = dos.open(input_name.spelt, kAccessWrite);
    if (r.failed()) return;
    DosHandle to(dos, r.value);
    uint8_t none = 0;
    if (!dos.write(to.get(), &none, 0).failed()) dos.commit(to.get());
    to.close();
  } catch (const Error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

PutBack put_back_input(Dos& dos, TextFiles& files, const InputKeeping& keeping) {
  if (!keeping.opened) return PutBack::kNothing;
  bool untouched = files.abandon(kInputFile);
  if (untouched && !keeping.recovering) return PutBack::kUnchanged;
  // What the backup's name holds now is not the data: the input keeps what
  // it holds rather than be given another program's bytes.
  if (keeping.backup_changed && !keeping.whole_backup) return PutBack::kNoBackup;
  try {
    if (copy_back(dos, keeping)) {
      return keeping.recovering ? PutBack::kFromBackup : PutBack::kUnchanged;
    }
  } catch (const Error&) {
    // A critical error or a trap on the way: the backup is still whole.
  } catch (const std::bad_alloc&) {
  }
  empty_input(dos, keeping);
  return PutBack::kFailed;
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
