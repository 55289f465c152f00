// Console control events on Windows: the signal facility's callback answers each event the console
// reports to the process's control handler, on a thread the console starts for it. An event the
// callback does not take ends the process here, as the console's own handling would.
#include "console_events.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

#include "../platform.h"
#include "console_code_pages.h"
#include "process_end.h"

namespace rt {
namespace {

// The status the console's own handling ends a process with for any event it is handed.
constexpr int kControlExit = static_cast<int>(STATUS_CONTROL_C_EXIT);

class ConsoleEvents final : public EventPlatform {
 public:
  bool install_callback(Callback callback, void* context) override {
    // The context is stored before the callback, which on_event reads first, on its own threads.
    context_.store(context, std::memory_order_relaxed);
    callback_.store(callback, std::memory_order_release);
    return windows::watch_console_events();
  }

  [[noreturn]] void quick_exit(int status) override { windows::end_now(status); }

  [[noreturn]] void invalid_parameter(const char* report) override {
    windows::end_invalid_parameter(report);
  }

  // The console acts on each event by the callback's answer; nothing waits for that here.
  void event_consumed() override {}

  // ExitProcess itself keeps the console's events from ending the process another way.
  void ordinary_exit_begins() override {}

  // The handler of every event. The console's own handling of an event ends the process with
  // STATUS_CONTROL_C_EXIT; Wine's ends it with 0. Ending it here in the same way, rather than
  // answering FALSE, gives the status of the console on both.
  static BOOL WINAPI on_event(DWORD event) {
    const Callback callback = callback_.load(std::memory_order_acquire);
    if (callback != nullptr &&
        callback(context_.load(std::memory_order_relaxed), static_cast<int>(event))) {
      return TRUE;
    }
    windows::end_now(kControlExit);
  }

 private:
  static inline std::atomic<Callback> callback_{nullptr};
  static inline std::atomic<void*> context_{nullptr};
};

}  // namespace

EventPlatform& platform::events() {
  static ConsoleEvents& events = *new ConsoleEvents;
  return events;
}

bool windows::watch_console_events() {
  static const bool watching = SetConsoleCtrlHandler(ConsoleEvents::on_event, TRUE) != FALSE;
  return watching;
}

}  // namespace rt
