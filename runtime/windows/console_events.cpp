// Console control events on Windows: the signal facility's callback is handed to the console with
// SetConsoleCtrlHandler. The console runs it on a thread of its own for each event and, when the
// callback answers FALSE, goes on to its own handling, which ends the process.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "../platform.h"
#include "process_end.h"

namespace rt {
namespace {

class ConsoleEvents final : public EventPlatform {
 public:
  bool install_callback(Callback callback, void* context) override {
    // Stored before the console can call on_event, which reads them on its own threads.
    callback_ = callback;
    context_ = context;
    return SetConsoleCtrlHandler(on_event, TRUE) != FALSE;
  }

  [[noreturn]] void quick_exit(int status) override { windows::end_now(status); }

  [[noreturn]] void invalid_parameter(const char* report) override {
    windows::end_invalid_parameter(report);
  }

  // The console acts on each event by the callback's answer; nothing waits for that here.
  void event_consumed() override {}

  // ExitProcess itself keeps the console's events from ending the process another way.
  void ordinary_exit_begins() override {}

 private:
  static BOOL WINAPI on_event(DWORD event) {
    return callback_(context_, static_cast<int>(event)) ? TRUE : FALSE;
  }

  static inline Callback callback_ = nullptr;
  static inline void* context_ = nullptr;
};

}  // namespace

EventPlatform& platform::events() {
  static ConsoleEvents& events = *new ConsoleEvents;
  return events;
}

}  // namespace rt
