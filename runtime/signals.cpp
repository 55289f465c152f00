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

}  // namespace

Handler* SignalFacility::disposition(int sig) {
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
  Handler* slot = disposition(sig);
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
  Handler* slot = disposition(sig);
  Handler taken = *slot;
  if (is_routine(taken)) *slot = SIG_DFL;
  return taken;
}

int SignalFacility::raise(int sig) {
  if (disposition(sig) == nullptr) return -1;
  Handler taken = take(sig);
  if (taken == SIG_IGN) return 0;
  if (taken == SIG_DFL) platform_.quick_exit(3);
  taken(sig);
  return 0;
}

bool SignalFacility::console_event(int event) {
  const int sig = event == kCtrlCEvent ? SIGINT : SIGBREAK;
  Handler taken = take(sig);
  if (taken == SIG_DFL) return false;
  if (taken == SIG_IGN) return true;
  test_seam::reach(test_seam::Point::callback_calls_handler);
  taken(sig);
  return true;
}

}  // namespace rt
