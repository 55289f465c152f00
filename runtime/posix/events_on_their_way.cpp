#include "events_on_their_way.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace rt::posix {

namespace {

struct Counts {
  std::mutex lock;
  std::condition_variable changed;
  unsigned caught = 0;
  unsigned settled = 0;
};

// Made in storage of its own when first used, so that the signal thread, which may have no memory
// left to allocate, can count an event, and never destroyed, as an event's thread may settle while
// the process ends.
Counts& counts() {
  alignas(Counts) static unsigned char storage[sizeof(Counts)];
  static Counts* const made = new (storage) Counts;
  return *made;
}

}  // namespace

void event_caught() {
  Counts& c = counts();
  std::lock_guard guard(c.lock);
  ++c.caught;
}

void event_settled() {
  Counts& c = counts();
  {
    std::lock_guard guard(c.lock);
    ++c.settled;
  }
  c.changed.notify_all();
}

bool events_unsettled() {
  Counts& c = counts();
  std::lock_guard guard(c.lock);
  return c.settled < c.caught;
}

void await_events_caught_before() {
  Counts& c = counts();
  std::unique_lock guard(c.lock);
  const unsigned before = c.caught;
  c.changed.wait(guard, [&] { return c.settled >= before; });
}

}  // namespace rt::posix
