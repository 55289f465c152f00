// The signal facility: one-shot dispositions of SIGINT and SIGBREAK, delivered by raise on the
// calling thread and by the console on a thread of the platform.
#pragma once

#include <mutex>

#include "platform.h"
#include "runtime/runtime.h"

namespace rt {

class SignalFacility {
 public:
  explicit SignalFacility(EventPlatform& platform) : platform_(platform) {}

  // Stores `handler` for `sig` and yields the previous disposition. The first registration hands
  // the console callback to the platform; if the platform refuses it, the process ends as an
  // invalid parameter, the new disposition stored all the same.
  Handler signal(int sig, Handler handler);

  // Takes the disposition and, for a handler, resets it to SIG_DFL in the same step; then ignores,
  // quick-exits with 3, or calls the handler on this thread.
  int raise(int sig);

  // The console callback: answers one console event, running a handler on the calling thread.
  // False when the event finds SIG_DFL, so that the platform ends the process.
  bool console_event(int event);

 private:
  // The slot that holds the disposition of `sig`, or null for a signal the facility does not keep.
  Handler* slot_of(int sig);
  Handler take(int sig);

  EventPlatform& platform_;
  std::mutex lock_;  // every registration and every taking of a disposition, never a handler call
  bool callback_installed_ = false;
  Handler interrupt_ = SIG_DFL;
  Handler break_ = SIG_DFL;
};

}  // namespace rt
