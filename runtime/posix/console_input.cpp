// The console's input on POSIX: the terminal's bytes, decoded into the console's key events.
#include <algorithm>
#include <csignal>
#include <cstring>

#include "../platform.h"
#include "../terminal_keys/key_decoder.h"
#include "console_events.h"
#include "process_signals.h"
#include "terminal.h"

namespace rt {

namespace {

class TerminalInput final : public ConsoleInput {
 public:
  // A terminal that has hung up is a window that has closed: the close event has its chance to
  // end the run before the run goes on without a console.
  bool open() override {
    switch (posix::terminal_open()) {
      case posix::TerminalOpening::opened:
        return true;
      case posix::TerminalOpening::hung_up:
        posix::await_close_event();
        return false;
      case posix::TerminalOpening::none:
        return false;
    }
    return false;
  }
  void begin_wait() override { posix::terminal_enter_wait_mode(); }
  void end_wait() override { posix::terminal_leave_wait_mode(); }
  void close() override { posix::terminal_close(); }

  // Decodes from the bytes already queued and reads more only when they hold no whole key, no more
  // at a time than the key still needs at the least (a byte, or the rest of a UTF-8 character):
  // the terminal has no way to give back what was read, and bytes read past the key would be lost
  // to whoever reads the terminal after the run, as the shell reads keys typed ahead. Only where
  // the decoder must see what follows a key to know the key has ended (ESC ESC and a byte, a UTF-8
  // lead byte and bytes that do not go on) are those bytes taken; they stay queued for the next
  // wait.
  bool read(KeyEvent& event) override {
    bool deadline_passed = false;
    std::size_t wanted = 1;
    for (;;) {
      if (end_ > start_) {
        const auto decoded =
            terminal_keys::decode_key({queue_ + start_, end_ - start_}, deadline_passed);
        wanted = decoded.wanted;
        if (decoded.status != terminal_keys::DecodeStatus::need_more) {
          start_ += decoded.consumed;
          deadline_passed = false;
          if (decoded.status == terminal_keys::DecodeStatus::key) {
            event = decoded.event;
            return true;
          }
          continue;
        }
      }
      compact();
      const bool partial = end_ > 0;
      const std::size_t room = sizeof queue_ - end_;
      const long got =
          posix::terminal_read(queue_ + end_, partial ? std::min(wanted, room) : 1,
                               partial ? terminal_keys::wait_ms({queue_, end_}) : -1, may_stop_);
      if (got == posix::kReadHungUp) posix::await_close_event();
      if (got < 0) return false;
      if (got == 0) deadline_passed = true;
      end_ += static_cast<std::size_t>(got);
    }
  }

 private:
  void compact() {
    std::memmove(queue_, queue_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }

  // A read in the background stops the process, unless the process started with SIGTTIN ignored.
  const bool may_stop_ = !posix::ignored_at_start(SIGTTIN);
  // Used only under the key wait's lock.
  unsigned char queue_[terminal_keys::kMaxSequenceLength];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

ConsoleInput& platform::console() {
  static TerminalInput& input = *new TerminalInput;
  return input;
}

}  // namespace rt
