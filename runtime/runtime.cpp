// The process's runtime: its calls on one process-wide signal facility, standard output stream and
// key wait over this platform's backends, and the ordinary exit's own steps.
#include <cstdarg>
#include <cstdlib>

#include "code_page_input.h"
#include "key_wait.h"
#include "runtime/runtime.h"
#include "signals.h"
#include "test_seam.h"
#include "text_output.h"

namespace rt {

namespace {

// Each lives for the whole process and is never destroyed: a handler on a platform thread may still
// use it while the process ends.
SignalFacility& facility() {
  static SignalFacility& instance = *new SignalFacility(platform::events());
  return instance;
}

TextStream& standard_output() {
  static TextStream& instance = *new TextStream(platform::output());
  return instance;
}

CodePageInput& console_input() {
  static CodePageInput& instance = *new CodePageInput(platform::console());
  return instance;
}

KeyWait& key_wait() {
  static KeyWait& instance = *new KeyWait(console_input());
  return instance;
}

// The ordinary exit: from its first step on it is how the process ends, whatever signal comes
// (platform.h); the console input is closed, then standard output is flushed.
void ordinary_exit() {
  test_seam::reach(test_seam::Point::ordinary_exit_begins);
  platform::events().ordinary_exit_begins();
  test_seam::reach(test_seam::Point::ordinary_exit);
  key_wait().close();
  standard_output().flush();
}

// The runtime's start-up, before main runs. It makes the process-wide instances in this order: the
// signal facility, standard output (whose kind of device is fixed here, once), the key wait. Then
// it registers the ordinary exit, first of all exit-time handlers, so that it runs after any other.
// That registration does not fail: the C library keeps room for at least 32, and it comes before
// main.
class StartUp {
 public:
  StartUp() {
    facility();
    standard_output();
    key_wait();
    std::atexit(ordinary_exit);
  }
};

const StartUp start_up;

}  // namespace

Handler signal(int sig, Handler handler) {
  return facility().signal(sig, handler);
}

int raise(int sig) {
  return facility().raise(sig);
}

int printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int length = standard_output().vprintf(format, args);
  va_end(args);
  return length;
}

int wait_for_key() {
  return key_wait().wait();
}

int open_console() {
  return key_wait().open() ? 1 : 0;
}

bool key_code_pending() {
  return key_wait().code_pending();
}

int SetConsoleCP(unsigned page) {
  return console_input().select_page(page) ? 1 : 0;
}

}  // namespace rt
