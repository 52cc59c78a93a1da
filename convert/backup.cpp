#include "convert/backup.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/reason.h"
#include "convert/cmd_names.h"
#include "convert/dos_handle.h"
#include "textfile/device_name.h"
#include "textfile/file_errors.h"
#include "textfile/file_record.h"

namespace vt {

namespace {

constexpr std::string_view kBackupExtension = ".BAK";
constexpr std::string_view kRefusedInName = " \t+,;=/*?<>|";

std::string comspec(Dos& dos) {
  for (const std::string& entry : dos.environment()) {
    // The first matching entry wins; 8 is the length of "COMSPEC=", so "COMSPEC=C:\X.COM" yields
    // "C:\X.COM".
    if (entry.rfind("COMSPEC=", 0) == 0) return entry.substr(8);
  }
  return "\\COMMAND.COM";
}

// Fills `buf` as far as the file goes; false when DOS refuses a read.
bool read_full(Dos& dos, uint16_t handle, uint8_t* buf, uint16_t want, uint16_t* got) {
  *got = 0;
  // A read may deliver less than asked, so only a count of zero ends the file; a short `*got` then
  // reliably means the end.
  while (*got < want) {
    DosResult r = dos.read(handle, buf + *got, static_cast<uint16_t>(want - *got));
    if (r.failed()) return false;
    if (r.value == 0) break;
    *got = static_cast<uint16_t>(*got + r.value);
  }
  return true;
}

// Raises 64 for the character `c` of `name`, which no copy command takes.
[[noreturn]] void refuse_name_character(std::string_view name, char c) {
  Why why = c == '/' ? Why::kNameSlash : Why::kNameCharacter;
  raise_because(kErrBadFileName, {why, std::string(name), {}, static_cast<uint8_t>(c)});
}

[[noreturn]] void refuse_cmd_character(std::string_view name) {
  for (char c : name) {
    if (holds_cmd_character(std::string_view(&c, 1))) refuse_name_character(name, c);
  }
  raise_error(kErrBadFileName);
}

}  // namespace

void form_backup_name(std::string_view input, Text& backup) {
  if (input.size() < kBackupExtension.size()) {
    raise_because(kErrIllegalFunction, {Why::kNameShort, std::string(input)});
  }
  backup.assign_join(input.substr(0, input.size() - kBackupExtension.size()), kBackupExtension);
}

void refuse_backup_elsewhere(std::string_view input) {
  if (device_code(input) != kDeviceNone || input.size() < 4) return;
  std::string_view cut = input.substr(input.size() - 4);
  if (cut.find_first_of("\\/:") != std::string_view::npos) {
    raise_because(kErrBadFileName, Reason{Why::kBackupElsewhere, std::string(input)});
  }
}

void form_copy_command(Dos& dos, std::string_view input, std::string_view backup, Text& command) {
  size_t refused = input.find_first_of(kRefusedInName);
  if (refused != std::string_view::npos) refuse_name_character(input, input[refused]);
  if (dos.interpreter_may_be_cmd()) {
    // Whatever COMSPEC names, cmd.exe's reading of the name counts.
    if (holds_cmd_character(input)) refuse_cmd_character(input);
    if (cmd_reads_otherwise(input)) {
      bool network = input.size() >= 2 && (input[0] == '\\' || input[0] == '/') &&
                     (input[1] == '\\' || input[1] == '/');
      raise_because(kErrBadFileName,
                    {network ? Why::kNameNetwork : Why::kNameLongPart, std::string(input)});
    }
  } else if (holds_cmd_character(input) && names_cmd(comspec(dos))) {
    refuse_cmd_character(input);
  }
  std::string text = "copy ";
  text.append(input).append(" ").append(backup).append(">nul");
  command.assign(text);
}

void run_copy_command(Runtime& rt, std::string_view command) {
  if (command.size() > kMaxCommandLength) {
    // The command is "copy INPUT BACKUP>nul", and a name holds no blank.
    std::string_view input = command.substr(std::min<size_t>(5, command.size()));
    input = input.substr(0, input.find(' '));
    raise_because(
        kErrIllegalFunction,
        {Why::kCommandTooLong, std::string(input), {}, static_cast<int64_t>(command.size())});
  }
  std::string program = comspec(rt.dos);
  std::string tail = "/C ";
  tail.append(command);
  restore_start_state(rt);
  DosResult r;
  try {
    r = rt.dos.exec(program, tail);
  } catch (...) {
    // Starting it ran out of host memory: the run ends with its own state back.
    install_own_state(rt);
    throw;
  }
  install_own_state(rt);
  if (r.failed()) raise_error(r.error == kDosNoMemory ? kErrOutOfMemory : kErrIllegalFunction);
}

namespace {

[[noreturn]] void refuse(uint16_t code, Why why, const RunFile& file) {
  raise_because(code, Reason{why, file.name});
}

enum class Bytes { kSame, kDiffer, kBackupShort };

// Reads the whole files behind `input` and `backup` from their starts, a
// block at a time, one against the other, feeding `sum` with the backup's
// bytes as they go (the journal's record costs no read). A backup that
// holds the input's start and no more is the copy cut short; a read that
// is refused makes them differ.
Bytes compare_bytes(Dos& dos, uint16_t input, uint16_t backup, Checksum* sum) {
  uint64_t at = 0;
  if (dos.seek(input, kSeekStart, 0, &at).failed() ||
      dos.seek(backup, kSeekStart, 0, &at).failed()) {
    return Bytes::kDiffer;
  }
  std::array<uint8_t, kBlock> one;
  std::array<uint8_t, kBlock> two;
  for (;;) {
    uint16_t got_a = 0;
    uint16_t got_b = 0;
    if (!read_full(dos, input, one.data(), kBlock, &got_a) ||
        !read_full(dos, backup, two.data(), kBlock, &got_b)) {
      return Bytes::kDiffer;
    }
    if (got_b < got_a && std::memcmp(one.data(), two.data(), got_b) == 0) {
      return Bytes::kBackupShort;
    }
    if (got_a != got_b || std::memcmp(one.data(), two.data(), got_a) != 0) return Bytes::kDiffer;
    sum->add(two.data(), got_b);
    if (got_a < kBlock) return Bytes::kSame;
  }
}

}  // namespace

void prepare_backup(Runtime& rt, RunFiles& files) {
  RunFile& backup = files.backup;
  if (!backup.is_file()) return;
  std::optional<uint16_t> input = rt.handover.input();
  Dos& dos = rt.dos;
  // Made writable first: a read-only file is neither copied over nor, on
  // DOS and Windows, removed.
  if (backup.found->read_only && backup.found->owner != FileFacts::Owner::kOther) {
    if (dos.set_attributes(backup.spelt(), 0).failed()) {
      refuse(kErrPathFileAccess, Why::kBackupReadOnly, backup);
    }
  }
  if (input) {
    DosResult opened = dos.open(backup.spelt(), kAccessRead);
    if (!opened.failed()) {
      DosHandle old(dos, opened.value);
      FileFacts facts;
      bool wider = dos.wider_rights(old.get(), *input) && facts_of(dos, old.get(), &facts) &&
                   facts.id == backup.found->id;
      old.close();
      // The copy would keep an old file's rights: a new file gets the input's.
      if (wider) {
        if (dos.remove(backup.spelt()).failed())
          refuse(kErrPathFileAccess, Why::kBackupOpen, backup);
        backup.found.reset();
        return;
      }
    }
  }
}

void give_backup_rights(Runtime& rt, const RunFiles& files) {
  std::optional<uint16_t> input = rt.handover.input();
  std::optional<uint16_t> backup = rt.handover.backup();
  if (!input || !backup) return;
  Dos& dos = rt.dos;
  if (dos.copy_rights(*input, *backup).failed()) {
    refuse(kErrPathFileAccess, Why::kBackupRights, files.backup);
  }
  FileFacts facts;
  if (facts_of(dos, *backup, &facts) && facts.read_only &&
      dos.set_attributes(files.backup.spelt(), 0).failed()) {
    refuse(kErrPathFileAccess, Why::kBackupReadOnly, files.backup);
  }
}

void check_file1(Runtime& rt, const RunFiles& files) {
  std::optional<uint16_t> held = rt.handover.backup();
  FileRecord* file1 = rt.files.record(kBackupFile);
  if (!held || file1 == nullptr || file1->has(kCharDevice)) return;
  FileFacts opened;
  FileFacts ours;
  if (!facts_of(rt.dos, file1->handle, &opened) || !facts_of(rt.dos, *held, &ours) ||
      opened.id != ours.id) {
    refuse(kErrPathFileAccess, Why::kChanged, files.backup);
  }
}

void check_backup(Runtime& rt, RunFiles& files, bool compare) {
  // A device holds no bytes to lose or to compare.
  if (!files.input.is_file()) return;
  Dos& dos = rt.dos;
  std::optional<uint16_t> input = rt.handover.input();
  std::optional<uint16_t> backup = rt.handover.backup();
  // A backup name that is the input's own file holds its bytes: the
  // same-file rule refuses the open for writing.
  const std::optional<FileFacts>& named = files.backup.found;
  if (!backup && named && named->id == files.input.found->id) {
    backup = input;
    compare = false;
  }
  if (!input || !backup) raise_error(kErrPathFileAccess);
  Compared compared;
  if (compare) {
    switch (compare_bytes(dos, *input, *backup, &compared.sum)) {
      case Bytes::kSame:
        break;
      case Bytes::kBackupShort:
        // The start of the input and no more: the copy did not finish.
        raise_because(kErrPathFileAccess,
                      Reason{Why::kBackupShort, files.backup.name, files.input.name});
      case Bytes::kDiffer:
        raise_error(kErrPathFileAccess);
    }
  }
  if (!facts_of(dos, *input, &compared.input) || !facts_of(dos, *backup, &compared.backup)) {
    raise_error(kErrPathFileAccess);
  }
  compared.known = true;
  files.compared = compared;
}

void commit_backup(Runtime& rt) {
  FileRecord* file1 = rt.files.record(kBackupFile);
  if (file1 == nullptr) return;
  if (rt.dos.commit(file1->handle).failed()) {
    raise_transfer_error(rt.dos, rt.version, file1->has(kCharDevice));
  }
}

}  // namespace vt
