#include "console_code_pages.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace rt::windows {
namespace {

struct FoundPages {
  UINT input = 0;
  UINT output = 0;
  std::atomic<bool> saved{false};  // set once both are stored, which are not written again
};

FoundPages& found() {
  static FoundPages& pages = *new FoundPages;  // read at the end, on any thread: never destroyed
  return pages;
}

}  // namespace

void save_code_pages() {
  FoundPages& pages = found();
  if (pages.saved.load(std::memory_order_acquire)) return;
  pages.input = GetConsoleCP();
  pages.output = GetConsoleOutputCP();
  // A page of 0 is no console's: nothing to set back.
  if (pages.input == 0 || pages.output == 0) return;
  pages.saved.store(true, std::memory_order_release);
  // Registered after the runtime's ordinary exit, so run before it; what the exit still writes
  // does not depend on the pages (output_device.cpp).
  std::atexit(restore_code_pages);
}

void restore_code_pages() {
  FoundPages& pages = found();
  if (!pages.saved.load(std::memory_order_acquire)) return;
  SetConsoleCP(pages.input);
  SetConsoleOutputCP(pages.output);
}

}  // namespace rt::windows
