// What the portable core asks of the operating system. Each backend implements these interfaces and
// hands out the process's instances; tests hand the core fakes instead.
#pragma once

#include <cstddef>
#include <optional>

#include "key_event.h"

namespace rt {

// Console control event codes.
enum ConsoleEvent : int {
  kCtrlCEvent = 0,
  kCtrlBreakEvent = 1,
  kCtrlCloseEvent = 2,
  kCtrlLogoffEvent = 5,
  kCtrlShutdownEvent = 6,
};

// Console control events and the ends of the process that the signal facility needs.
class EventPlatform {
 public:
  // Answers one console event; true when the event is handled, false to hand it to the platform,
  // which then ends the process.
  using Callback = bool (*)(void* context, int event);

  // Hands the callback to the platform, which from then on runs it on a thread of its own for each
  // console event. False when the platform refuses it.
  virtual bool install_callback(Callback callback, void* context) = 0;

  // Ends the process at once with `status`: no exit-time handler, nothing flushed.
  [[noreturn]] virtual void quick_exit(int status) = 0;

  // Ends the process as an invalid parameter, after a one-line report on standard error.
  [[noreturn]] virtual void invalid_parameter(const char* report) = 0;

  // Told by the callback once it has taken the disposition for an event and found a handler or
  // SIG_IGN there, before a handler runs: this event will not end the process.
  virtual void event_consumed() = 0;

  // The ordinary exit begins, at its first step: from now on it is how the process ends. An event
  // that came before still ends the process as that event, if its disposition says so. Returns
  // when the exit may go on.
  virtual void ordinary_exit_begins() = 0;

 protected:
  ~EventPlatform() = default;
};

// The console's input device.
class ConsoleInput {
 public:
  virtual bool open() = 0;        // false when there is no console to read
  // Switches to raw, unechoed single keys; the Windows console saves its input mode first, a
  // terminal reads the mode it was given at the first wait.
  virtual void begin_wait() = 0;
  // Ends the wait's mode: the Windows console sets back the mode begin_wait saved, a terminal goes
  // to its mode between waits.
  virtual void end_wait() = 0;
  virtual bool read(
      KeyEvent& event) = 0;  // blocks for the next input event; false when reading fails
  virtual void close() = 0;  // at the ordinary exit; never waits for a lock

  // Selects the input code page of a console that gives typed characters in it itself, in
  // KeyEvent::character: whether the console took the page. A console that gives them as Unicode,
  // in KeyEvent::unicode, has no page of its own; the runtime converts them into the page it holds,
  // and this yields nothing.
  virtual std::optional<bool> select_code_page(unsigned /*page*/) { return std::nullopt; }

 protected:
  ~ConsoleInput() = default;
};

// The device behind standard output.
class OutputDevice {
 public:
  virtual bool is_character_device() = 0;                      // asked once, at start-up
  virtual void write(const char* data, std::size_t size) = 0;  // all of it; failures are swallowed

 protected:
  ~OutputDevice() = default;
};

namespace platform {
EventPlatform& events();
ConsoleInput& console();
OutputDevice& output();
}  // namespace platform

}  // namespace rt
