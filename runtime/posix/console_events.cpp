// Console events on POSIX. The terminal's interrupt (SIGINT), its quit (SIGQUIT, the break event),
// a hang-up (SIGHUP, the window closed) and SIGTERM (shutting down) are caught by a handler that
// only writes the signal's number to a pipe. A watcher thread reads the pipe and runs the console
// callback for each event on a thread of its own, as the console does; when the callback leaves the
// event unhandled, the process dies by the signal. A signal that the process started with ignored
// (nohup, a background job of a shell without job control) stays ignored: no event comes of it.
// A wait that finds the terminal hung up gives the close event its chance first (console_events.h).
#include "console_events.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "../platform.h"
#include "descriptors.h"
#include "process_end.h"
#include "signal_actions.h"

namespace rt {

namespace {

constexpr int kEventSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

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

// The close event as a wait that finds the terminal hung up sees it: whether a hang-up reaches the
// callback at all, and how many close events the callback has handled.
class CloseEvents {
 public:
  // At the installation: a hang-up reaches the callback as the close event.
  void reach_callback() {
    std::lock_guard guard(lock_);
    reaches_callback_ = true;
  }

  // On an event's thread: the callback has handled a close event and the process goes on.
  void handled() {
    {
      std::lock_guard guard(lock_);
      ++handled_;
    }
    answered_.notify_all();
  }

  // On the waiting thread; see await_close_event.
  void await() {
    std::unique_lock guard(lock_);
    if (!reaches_callback_ || awaited_) return;
    awaited_ = true;
    const unsigned handled = handled_;
    answered_.wait_for(guard, kCloseEventGrace, [&] { return handled_ != handled; });
  }

 private:
  std::mutex lock_;
  std::condition_variable answered_;
  bool reaches_callback_ = false;
  bool awaited_ = false;
  unsigned handled_ = 0;
};

class SignalEvents final : public EventPlatform {
 public:
  bool install_callback(Callback callback, void* context) override {
    callback_ = callback;
    context_ = context;
    // The watcher blocks in a read of the pipe; the signal handler's write never blocks.
    int ends[2];
    if (!posix::open_pipe(ends, false)) return false;
    read_end_ = ends[0];
    int write_end = ends[1];
    write_end_ = write_end;
    if (!start_watcher()) {
      write_end_ = -1;
      posix::close_descriptor(read_end_);
      posix::close_descriptor(write_end);
      return false;
    }
    for (int sig : kEventSignals) {
      if (posix::ignored_at_start(sig)) continue;
      if (!posix::install_handler(sig, on_signal)) return false;
      if (sig == SIGHUP) close_events_.reach_callback();
    }
    return true;
  }

  void await_close_event() { close_events_.await(); }

  [[noreturn]] void quick_exit(int status) override { posix::end_now(status); }

  [[noreturn]] void invalid_parameter(const char* report) override {
    posix::end_invalid_parameter(report);
  }

 private:
  // The watcher, and the thread of each event that it starts, block every signal: signals from
  // outside go to the program's own threads, where a key wait sees them, never to a thread of
  // the runtime's that blocks in a read of its pipe.
  bool start_watcher() {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // Cannot fail, nor can the one that sets the mask back: a valid `how` and valid sets.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    bool started = true;
    try {
      std::thread([this] { watch(); }).detach();
    } catch (const std::system_error&) {
      started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
  }

  static void on_signal(int sig) {
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t ignored = write(write_end_.load(), &byte, 1);
    errno = saved_errno;
  }

  void watch() {
    for (;;) {
      unsigned char sig = 0;
      const ssize_t got = read(read_end_, &sig, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1) return;
      try {
        std::thread([this, sig] { deliver(sig); }).detach();
      } catch (const std::system_error&) {
        // No thread to run the callback on: the event cannot be handled.
        posix::end_by_signal(sig);
      }
    }
  }

  void deliver(int sig) {
    if (!callback_(context_, event_for(sig))) posix::end_by_signal(sig);
    if (sig == SIGHUP) close_events_.handled();
  }

  Callback callback_ = nullptr;
  void* context_ = nullptr;
  int read_end_ = -1;
  static inline std::atomic<int> write_end_{-1};  // read by the signal handler
  CloseEvents close_events_;
};

// Never destroyed: a wait or a delivery may use it while the process ends.
SignalEvents& signal_events() {
  static SignalEvents& events = *new SignalEvents;
  return events;
}

}  // namespace

EventPlatform& platform::events() {
  return signal_events();
}

void posix::await_close_event() {
  signal_events().await_close_event();
}

}  // namespace rt
