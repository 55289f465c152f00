// Fakes of the platform interfaces, for testing the portable core without an operating system.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace rt::testing {

// What the fake does instead of ending the process: it throws, so that a test sees the end.
struct ProcessEnd {
  int status;
  std::string report;
};

class FakeEvents final : public EventPlatform {
 public:
  bool install_callback(Callback callback, void* context) override {
    ++installs;
    if (refuse) return false;
    callback_ = callback;
    context_ = context;
    return true;
  }
  [[noreturn]] void quick_exit(int status) override { throw ProcessEnd{status, {}}; }
  [[noreturn]] void invalid_parameter(const char* report) override {
    throw ProcessEnd{static_cast<int>(0xC000000DU), report};
  }
  void event_consumed() override { ++consumed; }
  void ordinary_exit_begins() override {}

  bool installed() const { return callback_ != nullptr; }
  // Runs the console callback on the calling thread, as the platform's event thread would.
  bool deliver(int event) { return callback_(context_, event); }

  bool refuse = false;
  int installs = 0;
  std::atomic<int> consumed{0};

 private:
  Callback callback_ = nullptr;
  void* context_ = nullptr;
};

class FakeOutput final : public OutputDevice {
 public:
  explicit FakeOutput(bool character_device) : character_device_(character_device) {}
  bool is_character_device() override { return character_device_; }
  void write(const char* data, std::size_t size) override {
    std::lock_guard guard(mutex_);
    writes_.emplace_back(data, size);
  }
  std::vector<std::string> writes() const {
    std::lock_guard guard(mutex_);
    return writes_;
  }

 private:
  const bool character_device_;
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
};

// A console whose events a test queues; a read blocks until an event or a failure is queued.
class FakeConsole final : public ConsoleInput {
 public:
  bool open() override {
    std::lock_guard guard(mutex_);
    ++opens;
    return openable;
  }
  void begin_wait() override {
    std::lock_guard guard(mutex_);
    if (switched) overlapping_waits = true;
    switched = true;
    ++begins;
  }
  void end_wait() override {
    std::lock_guard guard(mutex_);
    switched = false;
    ++ends;
  }
  bool read(KeyEvent& event) override {
    std::unique_lock guard(mutex_);
    ++reads;
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(guard, [&] { return !queue_.empty(); });
    waiting_ = false;
    const std::optional<KeyEvent> next = queue_.front();
    queue_.pop_front();
    if (!next) return false;
    event = *next;
    return true;
  }
  void close() override {
    std::lock_guard guard(mutex_);
    ++closes;
  }
  // A console with pages of its own takes those listed; one without leaves them to the runtime.
  std::optional<bool> select_code_page(unsigned page) override {
    if (!own_code_pages) return std::nullopt;
    selected_pages.push_back(page);
    return std::find(own_code_pages->begin(), own_code_pages->end(), page) != own_code_pages->end();
  }

  // Queues an event; nullopt makes the read fail.
  void push(std::optional<KeyEvent> event) {
    std::lock_guard guard(mutex_);
    queue_.push_back(event);
    changed_.notify_all();
  }
  // Blocks until a read is waiting for an event.
  void await_reader() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [&] { return waiting_; });
  }

  bool openable = true;
  int opens = 0, begins = 0, ends = 0, reads = 0, closes = 0;
  bool switched = false;
  bool overlapping_waits = false;
  std::optional<std::vector<unsigned>> own_code_pages;  // none: the characters come as Unicode
  std::vector<unsigned> selected_pages;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::optional<KeyEvent>> queue_;
  bool waiting_ = false;
};

// A count-down latch on a mutex and a condition variable: the cross compiler's std::latch can miss
// its wake-up.
class Latch {
 public:
  explicit Latch(int count) : count_(count) {}
  void count_down() {
    std::lock_guard guard(mutex_);
    if (--count_ == 0) zero_.notify_all();
  }
  void wait() {
    std::unique_lock guard(mutex_);
    zero_.wait(guard, [&] { return count_ <= 0; });
  }
  void arrive_and_wait() {
    std::unique_lock guard(mutex_);
    if (--count_ == 0) zero_.notify_all();
    zero_.wait(guard, [&] { return count_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  int count_;
};

inline KeyEvent key_down(unsigned char character, std::uint16_t scan_code = 0,
                         std::uint32_t modifiers = 0, bool enhanced = false) {
  return KeyEvent{true, character, scan_code, modifiers, enhanced};
}

}  // namespace rt::testing
