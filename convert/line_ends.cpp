#include "convert/line_ends.h"

#include <array>
#include <optional>
#include <string>

#include "base/reason.h"
#include "convert/dos_handle.h"
#include "convert/guards.h"
#include "textfile/line_feed.h"

namespace vt {

namespace {

constexpr uint16_t kLookLength = 32768;
constexpr char kEndOfData = 0x1A;

// The first bytes of the file of `name`, up to a 1Ah byte; nothing where
// the name holds no plain file, or it cannot be read.
std::optional<std::string> first_bytes(Dos& dos, std::string_view name) {
  std::optional<AbsoluteName> file = file_name(dos, name);
  if (!file) return std::nullopt;
  // Asked without opening: a device or a FIFO is never read here.
  DosResult kind = dos.name_kind(file->spelt);
  if (kind.failed() || kind.value != kKindFile) return std::nullopt;
  DosResult opened = dos.open(file->spelt, kAccessRead);
  if (opened.failed()) return std::nullopt;
  DosHandle handle(dos, opened.value);
  DosResult info = dos.get_device_info(handle.get());
  if (info.failed() || (info.value & kDevCharacter) != 0) return std::nullopt;
  std::array<uint8_t, kLookLength> block;
  uint16_t got = 0;
  while (got < kLookLength) {
    DosResult r =
        dos.read(handle.get(), block.data() + got, static_cast<uint16_t>(kLookLength - got));
    if (r.failed()) return std::nullopt;
    if (r.value == 0) break;
    got = static_cast<uint16_t>(got + r.value);
  }
  handle.close();
  std::string bytes(reinterpret_cast<const char*>(block.data()), got);
  return bytes.substr(0, bytes.find(kEndOfData));
}

}  // namespace

void check_line_ends(Runtime& rt, std::string_view input, std::string_view backup,
                     bool recovering) {
  std::string_view name = recovering ? backup : input;
  std::optional<std::string> bytes = first_bytes(rt.dos, name);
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
                recovering ? std::string(input) : std::string(), lines.current()};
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
