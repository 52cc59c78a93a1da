// For the end-to-end tests of the Windows programs under an emulator that
// sets COMSPEC itself: `vtsetenv NAME=VALUE PROGRAM REST` runs PROGRAM with
// NAME set to VALUE (removed when VALUE is empty) and REST, its command
// line as it reached us, and ends with PROGRAM's status.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace {

// The word at `p` (quoted or not) and the blanks after it.
std::wstring take_word(const wchar_t*& p) {
  std::wstring word;
  bool quoted = false;
  for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p) {
    if (*p == L'"') {
      quoted = !quoted;
    } else {
      word.push_back(*p);
    }
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return word;
}

}  // namespace

int main() {
  const wchar_t* p = GetCommandLineW();
  take_word(p);
  std::wstring setting = take_word(p);
  const wchar_t* program_start = p;
  std::wstring program = take_word(p);
  size_t eq = setting.find(L'=');
  if (eq == std::wstring::npos || program.empty()) return 255;
  std::wstring value = setting.substr(eq + 1);
  SetEnvironmentVariableW(setting.substr(0, eq).c_str(), value.empty() ? nullptr : value.c_str());
  std::wstring line(program_start);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return 254;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 255;
  GetExitCodeProcess(pi.hProcess, &status);
  return static_cast<int>(status);
}
