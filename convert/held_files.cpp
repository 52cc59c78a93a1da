#include "convert/held_files.h"

#include <optional>

#include "base/error.h"
#include "base/reason.h"
#include "convert/dos_handle.h"
#include "textfile/file_record.h"

namespace vt {

namespace {

[[noreturn]] void refuse_changed(const RunFile& file) {
  raise_because(kErrPathFileAccess, Reason{Why::kChanged, file.name});
}

// What the check compares of a file, and a later look must find again.
bool same_as_compared(const FileFacts& now, const FileFacts& then) {
  return now.id == then.id && now.length == then.length && now.modified == then.modified &&
         now.changed == then.changed;
}

}  // namespace

void check_open_for_writing(Runtime& rt, const RunFiles& files) {
  FileRecord* file2 = rt.files.record(kInputFile);
  if (!files.compared.known || file2 == nullptr || file2->has(kCharDevice)) return;
  FileFacts now;
  const FileFacts& then = files.compared.input;
  if (!facts_of(rt.dos, file2->handle, &now) || now.id != then.id || now.length != then.length ||
      now.modified != then.modified) {
    // What the open reached (another file, or one it made anew and so cut)
    // is not the file the run holds: it is not the put-back's to write.
    rt.handover.input_replaced();
    refuse_changed(files.input);
  }
}

void check_files_kept(Runtime& rt, const RunFiles& files) {
  if (!files.compared.known) return;
  Dos& dos = rt.dos;
  FileFacts by_name;
  FileFacts held;
  std::optional<uint16_t> backup = rt.handover.backup();
  bool kept = !dos.name_facts(files.backup.spelt(), &by_name).failed() && !by_name.link &&
              same_as_compared(by_name, files.compared.backup) && backup &&
              facts_of(dos, *backup, &held) && same_as_compared(held, files.compared.backup);
  if (!kept) {
    rt.handover.backup_changed();
    refuse_changed(files.backup);
  }
  if (dos.name_facts(files.input.spelt(), &by_name).failed() ||
      by_name.id != files.compared.input.id) {
    rt.handover.input_replaced();
    refuse_changed(files.input);
  }
}

}  // namespace vt
