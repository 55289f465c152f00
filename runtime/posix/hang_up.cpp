#include "hang_up.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace rt::posix {

namespace {

struct CloseEvents {
  std::mutex lock;
  std::condition_variable answered;
  bool reaches_callback = false;
  bool awaited = false;
  unsigned handled = 0;
};

// Never destroyed: a wait or a delivery may use it while the process ends.
CloseEvents& close_events() {
  static CloseEvents& events = *new CloseEvents;
  return events;
}

}  // namespace

void hang_up_reaches_callback() {
  CloseEvents& events = close_events();
  std::lock_guard guard(events.lock);
  events.reaches_callback = true;
}

void close_event_handled() {
  CloseEvents& events = close_events();
  {
    std::lock_guard guard(events.lock);
    ++events.handled;
  }
  events.answered.notify_all();
}

void await_close_event() {
  CloseEvents& events = close_events();
  std::unique_lock guard(events.lock);
  if (!events.reaches_callback || events.awaited) return;
  events.awaited = true;
  const unsigned handled = events.handled;
  events.answered.wait_for(guard, std::chrono::milliseconds(kCloseEventGraceMs),
                           [&] { return events.handled != handled; });
}

}  // namespace rt::posix
