// The least a Windows program can do for the job after the interpreter's
// copy: `vtfloor BACKUP INPUT` reads BACKUP and writes its bytes to INPUT,
// and sends one line of 27 characters for each CR LF line it read, in one
// write each: WriteConsoleW on a console, WriteFile elsewhere. The Windows
// benchmark sets VORTELAN's run against it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HANDLE in = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 1;
  HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  const bool console = GetConsoleMode(screen, &mode) != 0;
  static const char kLine[] = "Line number 1 processed...\r\n";
  static const wchar_t kWide[] = L"Line number 1 processed...\r\n";
  std::vector<char> buf(1 << 16);
  DWORD got, n;
  char last = 0;
  while (ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) && got > 0) {
    if (!WriteFile(out, buf.data(), got, &n, nullptr)) return 1;
    for (DWORD i = 0; i < got; ++i) {
      if (buf[i] == '\n' && (i > 0 ? buf[i - 1] : last) == '\r') {
        if (console) {
          WriteConsoleW(screen, kWide, static_cast<DWORD>(wcslen(kWide)), &n, nullptr);
        } else {
          WriteFile(screen, kLine, static_cast<DWORD>(strlen(kLine)), &n, nullptr);
        }
      }
    }
    last = buf[got - 1];
  }
  FlushFileBuffers(out);
  CloseHandle(out);
  CloseHandle(in);
  return 0;
}
