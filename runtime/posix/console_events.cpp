// Console events on POSIX. The terminal's interrupt (SIGINT), its quit (SIGQUIT, the break event),
// a hang-up (SIGHUP, the window closed) and SIGTERM (shutting down) are taken by the signal thread
// (process_signals.h), which runs the console callback for each event on a thread of its own, as
// the console does; when the callback leaves the event unhandled, the process dies by the signal. A
// signal that the process started with ignored (nohup, a background job of a shell without job
// control) stays ignored: no event comes of it. A wait that finds the terminal hung up gives the
// close event its chance first (console_events.h).
#include "console_events.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "../platform.h"
#include "../test_seam.h"
#include "events_on_their_way.h"
#include "process_end.h"
#include "process_signals.h"

namespace rt {

namespace {

// How long a wait that met a hang-up waits for the close event when none comes.
constexpr auto kCloseEventGrace = std::chrono::milliseconds(2000);

int event_for(int sig) {
  switch (sig) {
    case SIGINT:
      return kCtrlCEvent;
    case SIGQUIT:
      return kCtrlBreakEvent;
    case SIGHUP:
      return kCtrlCloseEvent;
    default:
      return kCtrlShutdownEvent;
  }
}

// The close event as a wait that finds the terminal hung up sees it: whether a hang-up ends the
// process at all, whether it reaches the callback, and how many close events the callback has
// handled.
class CloseEvents {
 public:
  enum class Outcome {
    nothing_to_await,  // the hang-up is ignored, or a wait has awaited it already
    handled,           // the callback has handled a close event
    none_came,         // the grace passed without one: the hang-up itself is the close event
  };

  // At start-up, before any signal has an action of the runtime's.
  void start(bool hang_up_ignored) { hang_up_ignored_ = hang_up_ignored; }

  // At the installation: a hang-up reaches the callback as the close event.
  void reach_callback() {
    std::lock_guard guard(lock_);
    reaches_callback_ = true;
  }
  bool reaches_callback() {
    std::lock_guard guard(lock_);
    return reaches_callback_;
  }

  // On an event's thread: the callback has handled a close event and the process goes on.
  void handled() {
    {
      std::lock_guard guard(lock_);
      ++handled_;
    }
    answered_.notify_all();
  }

  // On the waiting thread, the first time only: waits the grace for a close event to be handled.
  // One handled before the wait met the hang-up counts too: SIGHUP may come, and be handled,
  // before the terminal's own report of the hang-up reaches a wait.
  Outcome await_grace() {
    std::unique_lock guard(lock_);
    if (hang_up_ignored_ || awaited_) return Outcome::nothing_to_await;
    awaited_ = true;
    return answered_.wait_for(guard, kCloseEventGrace, [&] { return handled_ != 0; })
               ? Outcome::handled
               : Outcome::none_came;
  }

 private:
  std::mutex lock_;
  std::condition_variable answered_;
  bool hang_up_ignored_ = false;  // written once at start-up, before any thread
  bool reaches_callback_ = false;
  bool awaited_ = false;
  unsigned handled_ = 0;
};

class SignalEvents final : public EventPlatform {
 public:
  static SignalEvents& instance();

  // Made at start-up, before main, with the signal facility: gives every signal of the process
  // its action and starts the signal thread (process_signals.h).
  SignalEvents() : signals_taken_(posix::take_process_signals()) {
    close_events_.start(posix::ignored_at_start(SIGHUP));
  }

  // The callback is refused when there is no signal thread to take the events.
  bool install_callback(Callback callback, void* context) override {
    if (!signals_taken_) return false;
    callback_ = callback;
    context_ = context;
    posix::send_console_events_to(receive);
    if (!posix::ignored_at_start(SIGHUP)) close_events_.reach_callback();
    return true;
  }

  // A terminal that hangs up is a window that closes: see console_events.h.
  void await_close_event() {
    // Once an end has begun (the ordinary exit's flush may meet the hang-up), it is the end.
    if (posix::end_has_begun()) return;
    if (close_events_.await_grace() != CloseEvents::Outcome::none_came) return;
    if (!close_events_.reaches_callback()) posix::end_by_signal(SIGHUP);
    // The hang-up itself is the close event. The run goes on meanwhile, without a console; the
    // ordinary exit, should it come first, waits for the event, which came before it.
    receive(SIGHUP);
  }

  [[noreturn]] void quick_exit(int status) override { posix::end_now(status); }

  [[noreturn]] void invalid_parameter(const char* report) override {
    posix::end_invalid_parameter(report);
  }

  void event_consumed() override { posix::event_settled(); }

  void ordinary_exit_begins() override {
    // An event that came before the exit settles first, or ends the process as that event.
    posix::await_events_caught_before();
    posix::begin_ordinary_exit();
  }

 private:
  // On the signal thread (or on a wait's, for a hang-up that is the close event): the event goes
  // to the callback on a thread of its own, which takes the signal thread's mask. Where no thread
  // can be had (a limit on threads or on memory), the callback runs here instead, and the signals
  // that come meanwhile wait their turn. No exception leaves a thread of the runtime's: a callback
  // that throws is an event that cannot be handled.
  static void receive(int sig) {
    SignalEvents& self = instance();
    posix::event_caught();
    test_seam::reach(test_seam::Point::event_caught);
    try {
      std::thread([&self, sig] { self.deliver(sig, false); }).detach();
    } catch (...) {
      self.deliver(sig, true);
    }
  }

  // `here`: on the thread that received the event, which, being the signal thread, must not wait
  // for another end to end the process, since that end may hand its death to this thread.
  void deliver(int sig, bool here) {
    test_seam::reach(test_seam::Point::event_delivered);
    bool handled = false;
    try {
      handled = callback_(context_, event_for(sig));
    } catch (...) {
      handled = false;
    }
    if (!handled) {
      if (!here) posix::end_by_signal(sig);
      posix::end_by_signal_unless_ending(sig);
      return;
    }
    if (sig == SIGHUP) close_events_.handled();
  }

  const bool signals_taken_;
  Callback callback_ = nullptr;
  void* context_ = nullptr;
  CloseEvents close_events_;
};

// Never destroyed: a wait or a delivery may use it while the process ends.
SignalEvents& SignalEvents::instance() {
  static SignalEvents& events = *new SignalEvents;
  return events;
}

}  // namespace

EventPlatform& platform::events() {
  return SignalEvents::instance();
}

void posix::await_close_event() {
  SignalEvents::instance().await_close_event();
}

}  // namespace rt
