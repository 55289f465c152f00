// A lock that is taken in the order it was asked for, so that a thread waiting for it gets its turn
// before one that asks later, however soon the holder asks again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace rt {

class FifoLock {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace rt
