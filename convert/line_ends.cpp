#include "convert/line_ends.h"

#include <array>
#include <optional>
#include <string>

#include "base/reason.h"
#include "convert/dos_handle.h"
#include "textfile/line_feed.h"

namespace vt {

namespace {

constexpr uint16_t kLookLength = kBlock;  // the first block the run reads
constexpr char kEndOfData = 0x1A;

// Up to the look's length from the start of the file behind `handle`, up
// to a 1Ah byte; nothing where it cannot be read.
std::optional<std::string> first_bytes(Dos& dos, uint16_t handle) {
  uint64_t at = 0;
  if (dos.seek(handle, kSeekStart, 0, &at).failed()) return std::nullopt;
  std::array<uint8_t, kLookLength> block;
  uint16_t got = 0;
  while (got < kLookLength) {
    DosResult r = dos.read(handle, block.data() + got, static_cast<uint16_t>(kLookLength - got));
    if (r.failed()) return std::nullopt;
    if (r.value == 0) break;
    got = static_cast<uint16_t>(got + r.value);
  }
  if (dos.seek(handle, kSeekStart, 0, &at).failed()) return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(block.data()), got);
  return bytes.substr(0, bytes.find(kEndOfData));
}

// The bytes of the file the run converts: the input behind its lock, or
// in a recovery the backup, opened by the name resolved once. Only a
// plain file is read, so nothing here can wait on a device.
std::optional<std::string> bytes_to_convert(Runtime& rt, const RunFiles& files, bool recovering) {
  const RunFile& file = recovering ? files.backup : files.input;
  if (!file.is_file() || file.found->dos_device) {
    return std::nullopt;
  }
  Dos& dos = rt.dos;
  if (!recovering) {
    std::optional<uint16_t> held = rt.handover.input();
    if (!held) return std::nullopt;
    return first_bytes(dos, *held);
  }
  DosResult opened = dos.open(file.spelt(), kAccessRead);
  if (opened.failed()) return std::nullopt;
  DosHandle handle(dos, opened.value);
  std::optional<std::string> bytes = first_bytes(dos, handle.get());
  handle.close();
  return bytes;
}

}  // namespace

void check_line_ends(Runtime& rt, const RunFiles& files, bool recovering) {
  const std::string& input = files.input.name;
  const std::string& name = recovering ? files.backup.name : input;
  std::optional<std::string> bytes = bytes_to_convert(rt, files, recovering);
  if (!bytes) return;
  std::string_view b = *bytes;
  if (b.size() >= 2) {
    bool marked = b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF";
    if (marked || (b[0] != '\0' && b[1] == '\0')) {
      raise_because(kErrIllegalFunction,
                    {marked ? Why::kUtf16 : Why::kUtf16NoMark, std::string(name)});
    }
  }
  size_t at = first_lone_line_feed(b);
  if (at == std::string_view::npos) return;
  EditorLines lines;
  lines.take(b.substr(0, at));
  // In a recovery the data is put back into the input before it is mended.
  Reason reason{recovering ? Why::kLineFeedInBackup : Why::kLineFeed, std::string(name),
                recovering ? input : std::string(), lines.current()};
  raise_because(kErrIllegalFunction, std::move(reason));
}

void name_input_for_line_feed(const Error& error, std::string_view input) {
  const Reason* reason = reason_of(error);
  if (reason == nullptr || reason->why != Why::kLineFeed) return;
  Reason named = *reason;
  named.file = std::string(input);
  keep_reason(error, std::move(named));
}

}  // namespace vt
