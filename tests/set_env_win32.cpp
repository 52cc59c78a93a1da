// For the end-to-end tests of the Windows programs under an emulator that
// sets COMSPEC itself: `vtsetenv NAME=VALUE PROGRAM REST` runs PROGRAM with
// NAME set to VALUE (removed when VALUE is empty) and REST, its command
// line as it reached us, and ends with PROGRAM's status. Started as an
// interpreter (`vtsetenv /C command`) it stands in for one that copies
// nothing: it writes its environment, one entry a line, to ENV.OUT in the
// current folder; then, while a file HOLD is in that folder, it says
// STARTED (a file) and waits for HOLD to go; it ends by running
// VTSTANDIN_THEN, when that is set, with its own command line (a real
// interpreter, to copy after all), else with status 1.
#include <windows.h>

#include <cstdio>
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

// Runs `program` with the command line `line`; its exit status.
int run(const std::wstring& program, std::wstring line) {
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
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int main() {
  const wchar_t* p = GetCommandLineW();
  take_word(p);
  std::wstring setting = take_word(p);
  if (setting == L"/C" || setting == L"/c") {
    FILE* out = _wfopen(L"ENV.OUT", L"wb");
    if (!out) return 2;
    if (wchar_t* block = GetEnvironmentStringsW()) {
      for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
        if (*e != L'=') fprintf(out, "%ls\n", e);
      }
      FreeEnvironmentStringsW(block);
    }
    fclose(out);
    if (GetFileAttributesW(L"HOLD") != INVALID_FILE_ATTRIBUTES) {
      if (FILE* started = _wfopen(L"STARTED", L"wb")) fclose(started);
      while (GetFileAttributesW(L"HOLD") != INVALID_FILE_ATTRIBUTES) Sleep(20);
    }
    wchar_t then[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"VTSTANDIN_THEN", then, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    return run(then, std::wstring(L"vtcommand ") + setting + L" " + p);
  }
  const wchar_t* program_start = p;
  std::wstring program = take_word(p);
  size_t eq = setting.find(L'=');
  if (eq == std::wstring::npos || program.empty()) return 255;
  std::wstring value = setting.substr(eq + 1);
  SetEnvironmentVariableW(setting.substr(0, eq).c_str(), value.empty() ? nullptr : value.c_str());
  return run(program, program_start);
}
