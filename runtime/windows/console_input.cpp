// The console's input on Windows: the console input device itself, read one input event at a time
// with its input mode switched off for the wait.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "../platform.h"
#include "console_code_pages.h"
#include "console_events.h"

namespace rt {
namespace {

// The console's key event in the form the key wait takes; any other input event is no key-down.
KeyEvent key_event_from(const INPUT_RECORD& record) {
  KeyEvent event;
  if (record.EventType != KEY_EVENT) return event;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  event.down = key.bKeyDown != FALSE;
  event.character = static_cast<std::uint8_t>(key.uChar.AsciiChar);
  // The console gives Esc with its character, 27; Wine's console in a terminal gives it without,
  // as the key alone. The key's character is taken then, which changes nothing where it comes.
  if (event.character == 0 && key.wVirtualKeyCode == VK_ESCAPE) event.character = 27;
  event.scan_code = key.wVirtualScanCode;
  event.modifiers = key.dwControlKeyState;
  event.enhanced = (key.dwControlKeyState & ENHANCED_KEY) != 0;
  return event;
}

// Used only under the key wait's lock, except close, which comes at the ordinary exit.
class ConsoleDevice final : public ConsoleInput {
 public:
  // "CONIN$" is the console's input even when standard input is redirected.
  bool open() override {
    handle_ = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }

  // Mode 0: no processed input, so Ctrl+C reads as the character 3 and raises no event; no line
  // input, no echo, no window or mouse input. A mode that cannot be saved is not switched, so that
  // the console is never left in the wait's mode.
  void begin_wait() override {
    saved_ = GetConsoleMode(handle_, &mode_) != FALSE;
    if (saved_) SetConsoleMode(handle_, 0);
  }

  void end_wait() override {
    if (saved_) SetConsoleMode(handle_, mode_);
  }

  bool read(KeyEvent& event) override {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputA(handle_, &record, 1, &count) || count == 0) return false;
    event = key_event_from(record);
    return true;
  }

  // The console gives characters in its input code page itself (ReadConsoleInputA): the page is
  // the console's to select. The console keeps it after the process, so the pages the process found
  // are saved first and set back at its end, by any path; that an event ends the process by one of
  // them is the control handler's work, which is handed to the console here for that.
  std::optional<bool> select_code_page(unsigned page) override {
    windows::save_code_pages();
    windows::watch_console_events();
    return ::SetConsoleCP(page) != FALSE;
  }

  void close() override {
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD mode_ = 0;
  bool saved_ = false;
};

}  // namespace

ConsoleInput& platform::console() {
  static ConsoleDevice& input = *new ConsoleDevice;
  return input;
}

}  // namespace rt
