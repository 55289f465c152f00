// The test build's side of the runtime's seams (runtime/test_seam.h): at the named points it holds
// threads so that a race between main and the handler of an event goes one chosen way. E2E_SEAMS, a
// comma-separated list, chooses the modes:
//   event-between-registrations
//       the second registration begins by sending an interrupt event and is held until the console
//       callback calls the handler; the handler is held there, before its message (and so before
//       it takes any lock of the program's), until main's last wait has its turn at the console,
//       so that main's waits come first;
//   hold-main-until-handler-waits
//       when main lets the console go while the handler of an event is on its way to it, main is
//       held until the handler's wait has switched the terminal: whatever main does next (the
//       raise, the return from main) comes while the handler's wait has the terminal switched;
//   handler-switches-after-main-ends
//       the other order: the handler, once it has its turn at the console, is held until the quick
//       exit has set the terminal back, and the quick exit is then held until the handler's wait
//       has tried its switch, which must find the terminal as it was before the run;
//   first-wait-after-hang-up
//       main's first wait, at its turn and so before it opens the terminal, is held until the
//       terminal has hung up (standard input, the terminal, says so): the wait finds no terminal
//       to open, and the run must end by the close event, never reach an end of its own;
//   stop-while-handler-switches
//       the handler's wait, holding the terminal's lock as it is about to set its mode, sends the
//       process SIGTSTP and is held until the signal thread has taken it, and a moment more: the
//       stop must wait for the switch, and find the terminal switched;
//   end-while-handler-switches
//       main's quick exit, once it has claimed the end, is held until the handler's wait is about
//       to set its mode, holding the terminal's lock, and the handler's wait is held there a
//       moment more: the end must wait for the switch and give the terminal back after it;
//   continue-after-end
//       the quick exit, once it has set the terminal back, sends the process SIGCONT and is held
//       until the signal thread has acted on it: a continue after the end must not switch the
//       terminal in again;
//   continue-overtakes-stop
//       the signal thread, once it has taken a stop signal, sends the process SIGCONT before it
//       acts on the stop: the continue came after the stop, so the process must not stop;
//   continue-as-stop-is-made
//       the signal thread, once nothing is left of a stop but the system's own, sends the process
//       SIGCONT: the continue came after the stop signal, so the process must not stop;
//   foreground-as-stop-begins
//       the signal thread, as it begins its first stop, gives the process the terminal itself, as
//       a shell's fg that sends no continue would: a stop that a read in the background asked for
//       finds the process in the foreground, must not be made, and the read goes on there;
//   continue-before-stop-is-seen
//       a wait in the background, once it has sent the stop it asks for, sends the process
//       SIGCONT, and the signal thread, woken with the stop signal pending, is held before it
//       looks which signal woke it until then: the continue discards the stop signal unseen, and
//       the wait must go on as after a stop that a continue ended (the signal thread watches its
//       signals through a descriptor only where the system has one: elsewhere the order is left
//       to chance);
//   end-event-as-stop-is-asked-again
//       a job in the background, stopped at its first wait, is sent an event that ends it and a
//       continue (as timeout sends SIGTERM and SIGCONT): the event's thread is held before the
//       console callback until the wait, continued, has asked for its stop again, and then until
//       the signal thread has set the terminal back for that stop: the stop must wait for the
//       event, which ends the process, instead of stopping it with the event's end half done;
//   handled-event-as-stop-is-asked-again
//       the same hold, for an event that a handler takes (an interrupt event), which does not end
//       the process: the stop put off for it is asked for again once the event has settled, and
//       the job stops at its wait in the background as before;
//   break-handler
//       the first registration begins by registering a handler for SIGBREAK, which counts the
//       close events it is called for: a hang-up that the wait meets and SIGHUP reports must be one
//       close event, handled once, after which the run goes on to its ordinary exit;
//   event-before-ordinary-exit
//       main, once it has returned and before the ordinary exit begins, sends an interrupt event
//       and is held until the signal thread has taken it; the event's thread is then held, before
//       the console callback, until main has gone on into the ordinary exit and a moment more: the
//       event came first, finds the default and must end the run by SIGINT.
// Nothing is left to chance but the moment of the last two modes, which is room for what the
// runtime must not do (a stop that does not wait, an exit that does not wait); what it must do
// comes whatever the moment. A hold whose point does not come within half the driver's patience
// reports on standard error and ends the process with kHeldInVain. At the end of the process (the
// quick exit, the ordinary exit, and an end by a signal for event-before-ordinary-exit) each mode
// reports on standard error every step it forces that has
// not happened; when all have, the one line "e2e seams: forced <E2E_SEAMS>" says so, and it is what
// the tests expect on standard error: a report, and an end that never reaches its point, fail them
// alike.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "patience.h"
#include "runtime/runtime.h"
#include "test_seam.h"

namespace {

using rt::test_seam::Point;

// The exit status of a process whose hold waited in vain.
constexpr int kHeldInVain = 86;

constexpr auto kHoldPatience = e2e::kPatience / 2;

// The moment a hold gives a thread that must not get ahead to show that it does.
constexpr auto kRoomToGetAhead = std::chrono::milliseconds(200);

// main does not make the direct call when the event comes between the registrations: its waits
// after the event are the announcement's and the raise's handler's, the second its last.
constexpr int kMainsLastTurnAfterTheEvent = 2;

struct Modes {
  bool event_between_registrations = false;
  bool hold_main_until_handler_waits = false;
  bool handler_switches_after_main_ends = false;
  bool first_wait_after_hang_up = false;
  bool stop_while_handler_switches = false;
  bool event_before_ordinary_exit = false;
  bool end_while_handler_switches = false;
  bool continue_after_end = false;
  bool continue_overtakes_stop = false;
  bool continue_as_stop_is_made = false;
  bool foreground_as_stop_begins = false;
  bool continue_before_stop_is_seen = false;
  bool end_event_as_stop_is_asked_again = false;
  bool handled_event_as_stop_is_asked_again = false;
  bool break_handler = false;
  std::string text;     // E2E_SEAMS as it is
  std::string unknown;  // a mode that none of these names
};

Modes modes_from_environment() {
  Modes modes;
  const char* text = std::getenv("E2E_SEAMS");
  modes.text = text != nullptr ? text : "";
  std::string_view rest = modes.text;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view mode = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (mode == "event-between-registrations") {
      modes.event_between_registrations = true;
    } else if (mode == "hold-main-until-handler-waits") {
      modes.hold_main_until_handler_waits = true;
    } else if (mode == "handler-switches-after-main-ends") {
      modes.handler_switches_after_main_ends = true;
    } else if (mode == "first-wait-after-hang-up") {
      modes.first_wait_after_hang_up = true;
    } else if (mode == "stop-while-handler-switches") {
      modes.stop_while_handler_switches = true;
    } else if (mode == "event-before-ordinary-exit") {
      modes.event_before_ordinary_exit = true;
    } else if (mode == "end-while-handler-switches") {
      modes.end_while_handler_switches = true;
    } else if (mode == "continue-after-end") {
      modes.continue_after_end = true;
    } else if (mode == "continue-overtakes-stop") {
      modes.continue_overtakes_stop = true;
    } else if (mode == "continue-as-stop-is-made") {
      modes.continue_as_stop_is_made = true;
    } else if (mode == "foreground-as-stop-begins") {
      modes.foreground_as_stop_begins = true;
    } else if (mode == "continue-before-stop-is-seen") {
      modes.continue_before_stop_is_seen = true;
    } else if (mode == "end-event-as-stop-is-asked-again") {
      modes.end_event_as_stop_is_asked_again = true;
    } else if (mode == "handled-event-as-stop-is-asked-again") {
      modes.handled_event_as_stop_is_asked_again = true;
    } else if (mode == "break-handler") {
      modes.break_handler = true;
    } else {
      modes.unknown = mode;
    }
  }
  return modes;
}

// What the points have seen so far. The modes send or await one event; the first handler the
// console callback calls is its handler.
std::atomic<int> registrations{0};
std::atomic<bool> event_sent{false};  // by the second registration
std::atomic<int> mains_turns_after_event{0};
std::atomic<bool> handler_called{false};    // the console callback has called the handler
std::atomic<bool> handler_released{false};  // and the handler has gone on from there
std::atomic<bool> handler_held_at_turn{false};
std::atomic<bool> handler_reads{false};  // the handler's wait has switched the terminal, or tried
std::atomic<bool> handler_found_switched{false};  // the terminal's mode as it was then
std::atomic<bool> handler_done{false};            // the handler's wait has let the console go
std::atomic<bool> main_held{false};               // main has waited for the handler's switch
std::atomic<bool> quick_exit_began{false};        // the quick exit has set the terminal back
std::atomic<bool> first_wait_held{false};         // main's first wait has waited for the hang-up
std::atomic<bool> stop_sent{false};               // by the handler's wait, as it switched
std::atomic<bool> stop_set_back{false};           // that stop has set the terminal back
std::atomic<bool> stop_taken{false};              // the signal thread has taken a stop
std::atomic<bool> exit_event_sent{false};         // by main, before the ordinary exit
std::atomic<bool> exit_event_caught{false};       // the signal thread has taken it
std::atomic<bool> exit_event_held{false};         // its thread has been held before the callback
std::atomic<bool> ordinary_exit_went_on{false};   // the ordinary exit has claimed the end
std::atomic<bool> switch_held_for_end{false};     // the handler's switch, held for the quick exit
std::atomic<bool> continue_sent{false};           // by the quick exit, or by the signal thread
std::atomic<bool> continue_done{false};           // the signal thread has acted on a SIGCONT
std::atomic<bool> taken_to_foreground{false};     // by the signal thread, as a stop began
std::atomic<bool> continue_after_asking{false};   // by a wait that has asked for a stop
std::atomic<int> close_events_handled{0};         // by the handler for SIGBREAK
thread_local bool registering_break = false;      // the seam's own registration is under way
thread_local bool on_handler_thread = false;

void report(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Waits until `ready` holds; when it does not within the patience, the run has gone another way
// than the mode forces, and the process ends saying so.
template <typename Condition>
void hold_until(Condition ready, std::string_view what) {
  const timespec millisecond{0, 1000000};
  const auto until = e2e::Clock::now() + kHoldPatience;
  while (!ready()) {
    if (e2e::Clock::now() >= until) {
      report("e2e seams: held in vain: " + std::string(what) + "\n");
      _exit(kHeldInVain);
    }
    nanosleep(&millisecond, nullptr);
  }
}

// Holds the thread for `room`, or less once `got_ahead` holds.
template <typename Condition>
void give_room(Condition got_ahead) {
  const timespec millisecond{0, 1000000};
  const auto until = e2e::Clock::now() + kRoomToGetAhead;
  while (!got_ahead() && e2e::Clock::now() < until) nanosleep(&millisecond, nullptr);
}

// Whether the terminal is in a key wait's mode now, as the terminal itself tells.
bool terminal_switched() {
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  const bool known = fd >= 0 && tcgetattr(fd, &mode) == 0;
  if (fd >= 0) close(fd);
  return known && (mode.c_lflag & ICANON) == 0;
}

// Whether standard input is a terminal that has hung up: its descriptor answers EIO from then on.
bool standard_input_hung_up() {
  termios mode{};
  return tcgetattr(STDIN_FILENO, &mode) != 0 && errno == EIO;
}

// Never destroyed: the ordinary exit's point comes after the exit-time destructors.
const Modes& modes() {
  static const Modes& modes = *new Modes(modes_from_environment());
  if (!modes.unknown.empty()) {
    report("e2e seams: no such mode: " + modes.unknown + "\n");
    _exit(kHeldInVain);
  }
  return modes;
}

void on_break(int) {
  ++close_events_handled;
}

void registration_begins() {
  if (registering_break) return;
  if (registrations == 0 && modes().break_handler) {
    registering_break = true;
    rt::signal(SIGBREAK, on_break);
    registering_break = false;
  }
  if (++registrations != 2 || !modes().event_between_registrations) return;
  event_sent = true;
  kill(getpid(), SIGINT);
  hold_until([] { return handler_called.load(); },
             "event-between-registrations: the second registration waits for the console "
             "callback to call the handler of the event it sent");
}

void callback_calls_handler() {
  if (handler_called.exchange(true)) return;
  on_handler_thread = true;
  if (modes().event_between_registrations && event_sent) {
    hold_until([] { return mains_turns_after_event >= kMainsLastTurnAfterTheEvent; },
               "event-between-registrations: the handler waits for main's last wait to take its "
               "turn at the console");
  }
  handler_released = true;
}

void wait_takes_turn() {
  if (!on_handler_thread) {
    if (event_sent) ++mains_turns_after_event;
    if (modes().first_wait_after_hang_up && !first_wait_held.exchange(true)) {
      hold_until(standard_input_hung_up,
                 "first-wait-after-hang-up: main's first wait, before it opens the terminal, "
                 "waits for the terminal to hang up");
    }
    return;
  }
  if (modes().handler_switches_after_main_ends) {
    hold_until([] { return quick_exit_began.load(); },
               "handler-switches-after-main-ends: the handler's wait, at its turn, waits for the "
               "quick exit");
    handler_held_at_turn = true;
  }
}

void wait_reads() {
  if (!on_handler_thread || handler_reads) return;
  handler_found_switched = terminal_switched();
  handler_reads = true;
}

// The handler's wait may have its turn, and switch, before main comes here: then main goes on at
// once.
void wait_lets_console_go() {
  if (on_handler_thread) {
    handler_done = true;
    return;
  }
  if (!modes().hold_main_until_handler_waits || !handler_released || handler_done || main_held) {
    return;
  }
  hold_until([] { return handler_reads.load(); },
             "hold-main-until-handler-waits: main, having let the console go, waits for the "
             "handler's wait to switch the terminal");
  main_held = true;
}

void wait_switches() {
  if (on_handler_thread && modes().end_while_handler_switches && !switch_held_for_end) {
    switch_held_for_end = true;
    give_room([] { return quick_exit_began.load(); });
  }
  if (!on_handler_thread || !modes().stop_while_handler_switches || stop_sent.exchange(true)) {
    return;
  }
  kill(getpid(), SIGTSTP);
  hold_until([] { return stop_taken.load(); },
             "stop-while-handler-switches: the handler's wait, as it switches, waits for the "
             "signal thread to take the stop it sent");
  give_room([] { return stop_set_back.load(); });
}

// The stop, having set the terminal back, gives the handler's wait room to switch before the
// process stops: only the terminal's lock keeps the switch out.
void stop_sets_back() {
  if (!modes().stop_while_handler_switches || !stop_sent || stop_set_back.exchange(true)) return;
  give_room([] { return handler_reads.load(); });
}

void quick_exit_begins() {
  if (!modes().end_while_handler_switches || on_handler_thread) return;
  hold_until([] { return switch_held_for_end.load(); },
             "end-while-handler-switches: the quick exit, having claimed the end, waits for the "
             "handler's wait to switch");
}

// Gives the process the terminal, which a background process may do while it blocks SIGTTOU, as
// every thread of the program's does. Whether it has it now.
bool take_the_terminal() {
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  const bool taken = fd >= 0 && tcsetpgrp(fd, getpgrp()) == 0;
  if (fd >= 0) close(fd);
  return taken;
}

void stop_begins() {
  if (modes().foreground_as_stop_begins && !stop_taken) taken_to_foreground = take_the_terminal();
  stop_taken = true;
  if (modes().continue_overtakes_stop && !continue_sent.exchange(true)) kill(getpid(), SIGCONT);
}

void stop_is_made() {
  if (modes().continue_as_stop_is_made && !continue_sent.exchange(true)) kill(getpid(), SIGCONT);
}

void stop_asked_for() {
  if (!modes().continue_before_stop_is_seen || continue_after_asking) return;
  kill(getpid(), SIGCONT);
  continue_after_asking = true;
}

void signals_pending() {
  if (!modes().continue_before_stop_is_seen || continue_after_asking) return;
  sigset_t set;
  sigpending(&set);
  if (sigismember(&set, SIGTTIN) != 1) return;
  hold_until([] { return continue_after_asking.load(); },
             "continue-before-stop-is-seen: the signal thread, woken by a stop signal, waits for "
             "the continue that the wait which asked for the stop sends");
}

void ordinary_exit_begins() {
  if (!modes().event_before_ordinary_exit) return;
  exit_event_sent = true;
  kill(getpid(), SIGINT);
  hold_until([] { return exit_event_caught.load(); },
             "event-before-ordinary-exit: main, before the ordinary exit, waits for the signal "
             "thread to take the event it sent");
}

void event_caught() {
  if (exit_event_sent) exit_event_caught = true;
}

std::atomic<int> stops_asked{0};     // by waits and writes in the background
std::atomic<int> stops_set_back{0};  // by the signal thread
std::atomic<bool> end_event_held{false};

void event_delivered() {
  if ((modes().end_event_as_stop_is_asked_again || modes().handled_event_as_stop_is_asked_again) &&
      !end_event_held.exchange(true)) {
    hold_until([] { return stops_asked.load() >= 2; },
               "event-as-stop-is-asked-again: the event's thread waits for the wait, continued, to "
               "ask for its stop again");
    give_room([] { return stops_set_back.load() >= 2; });
    return;
  }
  if (!exit_event_caught || exit_event_held.exchange(true)) return;
  give_room([] { return ordinary_exit_went_on.load(); });
}

// At the end of the process: every step the modes force has happened, in its order. Yields what
// has not.
std::string missing_steps(Point end) {
  const Modes& forced = modes();
  std::string missing;
  const auto miss = [&](std::string_view step) {
    missing.append("e2e seams: ").append(step).append("\n");
  };
  if (forced.event_between_registrations) {
    if (!event_sent) miss("no interrupt event came between the registrations");
    if (event_sent && !handler_released) {
      miss("the handler of the event between the registrations never went on");
    }
  }
  if (forced.hold_main_until_handler_waits) {
    if (!main_held) {
      miss("main never let the console go to a handler on its way to it");
    } else if (!handler_found_switched) {
      miss("main went on while the handler's wait had not switched the terminal");
    }
  }
  if (forced.handler_switches_after_main_ends) {
    if (end != Point::quick_exit) {
      miss("the process ended by the ordinary exit, not by the quick exit");
    } else if (!handler_held_at_turn || !handler_reads) {
      miss("the handler's wait did not try its switch after the quick exit began");
    } else if (handler_found_switched) {
      miss(
          "the handler's wait found the terminal switched: its switch came before the quick exit "
          "set the terminal back, or was not refused after");
    }
  }
  if (forced.stop_while_handler_switches && !stop_taken) {
    miss("no stop came while the handler's wait switched the terminal");
  }
  if (forced.event_before_ordinary_exit) {
    if (!exit_event_held) {
      miss("no interrupt event came before the ordinary exit and was held before the callback");
    } else if (end != Point::end_by_signal) {
      miss("the ordinary exit ended the run, though an event that ends it came before it");
    }
  }
  if (forced.end_while_handler_switches) {
    if (end != Point::quick_exit) {
      miss("the process did not end by the quick exit");
    } else if (!switch_held_for_end) {
      miss("the handler's wait did not switch while the quick exit ended the process");
    }
  }
  if (forced.continue_after_end && !continue_done) {
    miss("no continue came after the quick exit set the terminal back");
  }
  if (forced.continue_overtakes_stop && !continue_sent) {
    miss("no continue came after a stop was taken");
  }
  if (forced.continue_as_stop_is_made && !continue_sent) {
    miss("no continue came as a stop was made");
  }
  if (forced.foreground_as_stop_begins && !taken_to_foreground) {
    miss("no stop began that the process could be given the terminal at");
  }
  if (forced.continue_before_stop_is_seen && !continue_after_asking) {
    miss("no continue came after a stop was asked for");
  }
  if (forced.end_event_as_stop_is_asked_again) {
    if (!end_event_held) miss("no event came to a job stopped in the background");
    if (end != Point::end_by_signal) miss("the event did not end the process");
  }
  if (forced.handled_event_as_stop_is_asked_again) {
    if (!end_event_held) miss("no event came to a job stopped in the background");
    if (stops_asked < 3) miss("the wait did not ask for its stop again once the event settled");
  }
  if (forced.break_handler && close_events_handled != 1) {
    miss("the close event was handled " + std::to_string(close_events_handled.load()) +
         " times, not once");
  }
  if (forced.first_wait_after_hang_up) {
    miss("the run went on to an end of its own after the terminal hung up before its first wait");
  }
  return missing;
}

void process_ends(Point end) {
  if (modes().text.empty()) return;
  const std::string missing = missing_steps(end);
  report(missing.empty() ? "e2e seams: forced " + modes().text + "\n" : missing);
}

void quick_exit() {
  quick_exit_began = true;
  if (modes().continue_after_end && !continue_sent.exchange(true)) {
    kill(getpid(), SIGCONT);
    hold_until([] { return continue_done.load(); },
               "continue-after-end: the quick exit waits for the signal thread to act on the "
               "continue it sent");
  }
  if (modes().handler_switches_after_main_ends && handler_called && !on_handler_thread) {
    hold_until([] { return handler_reads.load(); },
               "handler-switches-after-main-ends: the quick exit waits for the handler's wait to "
               "try its switch");
  }
  // The handler's switch, held for the quick exit, has room to come before the process ends: only
  // the terminal's lock makes it come before the terminal is set back.
  if (modes().end_while_handler_switches && switch_held_for_end) {
    give_room([] { return handler_reads.load(); });
  }
  process_ends(Point::quick_exit);
}

}  // namespace

namespace rt::test_seam {

void reach(Point point) {
  switch (point) {
    case Point::registration_begins:
      return registration_begins();
    case Point::callback_calls_handler:
      return callback_calls_handler();
    case Point::wait_takes_turn:
      return wait_takes_turn();
    case Point::wait_reads:
      return wait_reads();
    case Point::wait_lets_console_go:
      return wait_lets_console_go();
    case Point::quick_exit_begins:
      return quick_exit_begins();
    case Point::quick_exit:
      return quick_exit();
    case Point::ordinary_exit_begins:
      return ordinary_exit_begins();
    case Point::ordinary_exit:
      ordinary_exit_went_on = true;
      return process_ends(Point::ordinary_exit);
    case Point::wait_switches:
      return wait_switches();
    case Point::stop_begins:
      return stop_begins();
    case Point::stop_sets_back:
      ++stops_set_back;
      return stop_sets_back();
    case Point::stop_is_made:
      return stop_is_made();
    case Point::stop_asked_for:
      ++stops_asked;
      return stop_asked_for();
    case Point::signals_pending:
      return signals_pending();
    case Point::continue_done:
      continue_done = true;
      return;
    case Point::event_caught:
      return event_caught();
    case Point::event_delivered:
      return event_delivered();
    case Point::end_by_signal:
      if (modes().event_before_ordinary_exit || modes().end_event_as_stop_is_asked_again) {
        process_ends(Point::end_by_signal);
      }
      return;
  }
}

}  // namespace rt::test_seam
