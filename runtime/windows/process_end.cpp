#include "process_end.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

#include "console_code_pages.h"

namespace rt::windows {

void end_now(int status) {
  restore_code_pages();
  ExitProcess(static_cast<UINT>(status));
}

void end_invalid_parameter(const char* report) {
  restore_code_pages();
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (error != nullptr && error != INVALID_HANDLE_VALUE)
    WriteFile(error, report, static_cast<DWORD>(std::strlen(report)), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), STATUS_INVALID_PARAMETER);
  ExitProcess(
      STATUS_INVALID_PARAMETER);  // not reached: TerminateProcess on the own process ends it
}

}  // namespace rt::windows
