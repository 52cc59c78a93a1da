#include "convert/backup.h"

#include <array>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/reason.h"
#include "convert/cmd_names.h"
#include "convert/dos_handle.h"
#include "textfile/absolute_name.h"
#include "textfile/device_name.h"

namespace vt {

namespace {

constexpr std::string_view kBackupExtension = ".BAK";
constexpr std::string_view kRefusedInName = " \t+,;=/*?<>|";

std::string comspec(Dos& dos) {
  for (const std::string& entry : dos.environment()) {
    if (entry.rfind("COMSPEC=", 0) == 0) return entry.substr(8);
  }
  return "\\COMMAND.COM";
}

// Fills `buf` as far as the file goes; false when DOS refuses a read.
bool read_full(Dos& dos, uint16_t handle, uint8_t* buf, uint16_t want, uint16_t* got) {
  *got = 0;
  while (*got < want) {
    DosResult r = dos.read(handle, buf + *got, static_cast<uint16_t>(want - *got));
    if (r.failed()) return false;
    if (r.value == 0) break;
    *got = static_cast<uint16_t>(*got + r.value);
  }
  return true;
}

}  // namespace

void form_backup_name(std::string_view input, Text& backup) {
  if (input.size() < kBackupExtension.size()) raise_error(kErrIllegalFunction);
  backup.assign_join(input.substr(0, input.size() - kBackupExtension.size()), kBackupExtension);
}

void form_copy_command(Dos& dos, std::string_view input, std::string_view backup, Text& command) {
  if (input.find_first_of(kRefusedInName) != std::string_view::npos) raise_error(kErrBadFileName);
  if (dos.interpreter_may_be_cmd()) {
    // Whatever COMSPEC names, cmd.exe's reading of the name counts.
    if (holds_cmd_character(input) || cmd_reads_otherwise(input)) raise_error(kErrBadFileName);
  } else if (holds_cmd_character(input) && names_cmd(comspec(dos))) {
    raise_error(kErrBadFileName);
  }
  std::string text = "copy ";
  text.append(input).append(" ").append(backup).append(">nul");
  command.assign(text);
}

void run_copy_command(Runtime& rt, std::string_view command) {
  if (command.size() > kMaxCommandLength) raise_error(kErrIllegalFunction);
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

Checksum check_backup(Runtime& rt, std::string_view input, std::string_view backup) {
  Checksum sum;
  // A device holds no bytes to lose or to compare.
  if (device_code(input) != kDeviceNone) return sum;
  Dos& dos = rt.dos;
  AbsoluteName input_name = absolute_name(dos, input);
  AbsoluteName backup_name = absolute_name(dos, backup);
  DosResult in = dos.open(input_name.spelt, kAccessRead);
  if (in.failed()) {
    // No input left to lose.
    if (in.error == kDosFileNotFound || in.error == kDosPathNotFound) return sum;
    raise_error(kErrPathFileAccess);
  }
  DosHandle input_handle(dos, in.value);
  DosResult bak = dos.open(backup_name.spelt, kAccessRead);
  if (bak.failed()) raise_error(kErrPathFileAccess);
  DosHandle backup_handle(dos, bak.value);

  constexpr uint16_t kBlock = 32768;
  std::array<uint8_t, kBlock> a;
  std::array<uint8_t, kBlock> b;
  for (;;) {
    uint16_t got_a = 0;
    uint16_t got_b = 0;
    if (!read_full(dos, input_handle.get(), a.data(), kBlock, &got_a) ||
        !read_full(dos, backup_handle.get(), b.data(), kBlock, &got_b)) {
      raise_error(kErrPathFileAccess);
    }
    if (got_b < got_a && std::memcmp(a.data(), b.data(), got_b) == 0) {
      // The start of the input and no more: the copy did not finish.
      raise_because(kErrPathFileAccess,
                    Reason{Why::kBackupShort, std::string(backup), std::string(input)});
    }
    if (got_a != got_b || std::memcmp(a.data(), b.data(), got_a) != 0)
      raise_error(kErrPathFileAccess);
    // Fed from the block in hand: the journal's record costs no read.
    sum.add(b.data(), got_b);
    if (got_a < kBlock) break;
  }
  if (backup_handle.close().failed()) raise_error(kErrPathFileAccess);
  if (input_handle.close().failed()) raise_error(kErrPathFileAccess);
  return sum;
}

}  // namespace vt
