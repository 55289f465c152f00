#include "key_wait.h"

#include <utility>

#include "extended_keys.h"
#include "test_seam.h"

namespace rt {

int KeyWait::wait() {
  const int code = wait_in_turn();
  test_seam::reach(test_seam::Point::wait_lets_console_go);
  return code;
}

int KeyWait::wait_in_turn() {
  std::lock_guard guard(lock_);
  test_seam::reach(test_seam::Point::wait_takes_turn);
  if (pending_ >= 0) return std::exchange(pending_, -1);
  if (!console_is_open()) return -1;
  console_.begin_wait();
  test_seam::reach(test_seam::Point::wait_reads);
  const int code = read_code();
  console_.end_wait();
  return code;
}

bool KeyWait::open() {
  std::lock_guard guard(lock_);
  return console_is_open();
}

bool KeyWait::console_is_open() {
  if (console_state_ == ConsoleState::not_opened) {
    console_state_ = console_.open() ? ConsoleState::open : ConsoleState::failed;
  }
  return console_state_ == ConsoleState::open;
}

bool KeyWait::code_pending() {
  std::lock_guard guard(lock_);
  return pending_ >= 0;
}

int KeyWait::read_code() {
  for (;;) {
    KeyEvent event;
    if (!console_.read(event)) return -1;
    if (!event.down) continue;
    if (event.character != 0) return event.character;
    if (auto codes = extended_key(event.scan_code, event.modifiers, event.enhanced)) {
      pending_ = codes->second;
      return codes->lead;
    }
  }
}

void KeyWait::close() {
  ConsoleState expected = ConsoleState::open;
  if (console_state_.compare_exchange_strong(expected, ConsoleState::closed)) console_.close();
}

}  // namespace rt
