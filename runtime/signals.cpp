#include "signals.h"

#include <utility>

#include "test_seam.h"

namespace rt {

namespace {

constexpr char kRefusedReport[] =
    "signal: invalid parameter: (\"Invalid signal or error\", 0): the console control handler "
    "could not be installed\n";

bool is_routine(Handler h) {
  return h != SIG_DFL && h != SIG_IGN;
}

// The signal a console event is delivered as. Only the interrupt event is SIGINT; every other event
// of the console is delivered as the break signal, and that is intended: the break signal stands
// for all the console's events that are not the interrupt.
int signal_of_event(int event) {
  switch (event) {
    case kCtrlCEvent:
      return SIGINT;
    case kCtrlBreakEvent:
    case kCtrlCloseEvent:
    case kCtrlLogoffEvent:
    case kCtrlShutdownEvent:
    default:  // any other code is no interrupt event either
      return SIGBREAK;
  }
}

}  // namespace

Handler* SignalFacility::slot_of(int sig) {
  switch (sig) {
    case SIGINT:
      return &interrupt_;
    case SIGBREAK:
      return &break_;
    default:
      return nullptr;
  }
}

Handler SignalFacility::signal(int sig, Handler handler) {
  test_seam::reach(test_seam::Point::registration_begins);
  Handler* slot = slot_of(sig);
  if (slot == nullptr || handler == SIG_ERR) return SIG_ERR;
  bool refused = false;
  Handler previous;
  {
    std::lock_guard guard(lock_);
    if (!callback_installed_) {
      callback_installed_ = platform_.install_callback(
          [](void* self, int event) {
            return static_cast<SignalFacility*>(self)->console_event(event);
          },
          this);
      refused = !callback_installed_;
    }
    previous = std::exchange(*slot, handler);
  }
  if (refused) platform_.invalid_parameter(kRefusedReport);
  return previous;
}

Handler SignalFacility::take(int sig) {
  std::lock_guard guard(lock_);
  Handler* slot = slot_of(sig);
  Handler taken = *slot;
  if (is_routine(taken)) *slot = SIG_DFL;
  return taken;
}

int SignalFacility::raise(int sig) {
  if (slot_of(sig) == nullptr) return -1;
  Handler taken = take(sig);
  if (taken == SIG_IGN) return 0;
  if (taken == SIG_DFL) platform_.quick_exit(3);
  taken(sig);
  return 0;
}

bool SignalFacility::console_event(int event) {
  const int sig = signal_of_event(event);
  Handler taken = take(sig);
  if (taken == SIG_DFL) return false;
  platform_.event_consumed();
  if (taken == SIG_IGN) return true;
  test_seam::reach(test_seam::Point::callback_calls_handler);
  taken(sig);
  return true;
}

}  // namespace rt
