#!/usr/bin/env bash
# Proves the guards of the POSIX runtime's concurrency: each mutant below takes one guard away (a
# lock, a wait for another thread, a first claim that wins, an ordering that the design note at the
# top of runtime/posix/controlling_terminal.h, job_control.h and process_signals.h states, or a
# transition of terminal_state.cpp, which tests/unit/terminal_state_test.cpp's checker holds). The script copies
# the source tree, builds it once, checks that the tests that should catch the mutants pass, then
# applies each mutant to the copy, builds it and runs its tests: a mutant is caught when one of them
# fails. Prints one line per mutant and "mutants: N of M caught"; the exit status is 0 when every
# mutant is caught, 1 otherwise.
#
#   scripts/mutants.sh [--list] [--build-dir DIR] [NAME...]
#
#   NAME...       only these mutants (default: all)
#   --list        names each mutant and what it takes away, and builds nothing
#   --build-dir   where the copy and its build go (default: build-mutants in the source tree)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: scripts/mutants.sh [--list] [--build-dir DIR] [NAME...]"
}

names=() sites=() finds=() replaces=() tests=() whats=()
# mutant NAME FILE FIND REPLACE TESTS WHAT: FIND occurs once in FILE and becomes REPLACE; TESTS is
# the ctest regular expression of the tests that must catch it.
mutant() {
  names+=("$1") sites+=("$2") finds+=("$3") replaces+=("$4") tests+=("$5") whats+=("$6")
}

forced='e2e\.Cases/ForcedOrder\.EndsAsTheOrderRequires/'
checker='TerminalChecker\.|Table/Step\.'
mutant switch-without-lock runtime/posix/terminal.cpp \
  $'void terminal_enter_wait_mode() {\n  ControllingTerminal& terminal = controlling_terminal();\n  std::lock_guard guard(terminal.lock);' \
  $'void terminal_enter_wait_mode() {\n  ControllingTerminal& terminal = controlling_terminal();' \
  "${forced}(StopWhileTheHandlersWaitSwitches|QuickExitWhileTheHandlersWaitSwitches)\$" \
  "a wait's switch takes the terminal's lock"
mutant stop-without-lock runtime/posix/job_control.cpp \
  $'void terminal_stop(int sig) {\n  ControllingTerminal& terminal = controlling_terminal();\n  std::lock_guard guard(terminal.lock);' \
  $'void terminal_stop(int sig) {\n  ControllingTerminal& terminal = controlling_terminal();' \
  "${forced}StopWhileTheHandlersWaitSwitches\$" \
  "a stop takes the terminal's lock, and so waits for a switch under way"
mutant end-without-lock runtime/posix/terminal.cpp \
  $'void terminal_end() {\n  ControllingTerminal& terminal = controlling_terminal();\n  std::lock_guard guard(terminal.lock);' \
  $'void terminal_end() {\n  ControllingTerminal& terminal = controlling_terminal();' \
  "${forced}QuickExitWhileTheHandlersWaitSwitches\$" \
  "an end takes the terminal's lock, and so waits for a switch under way"
mutant switch-after-end runtime/posix/terminal_state.cpp \
  'if (!s.foreground || s.ending) return;' \
  'if (!s.foreground) return;' \
  "e2e\\.Cases/ExitWhileHandlerWaits\\.EndsWithoutWaitingAndTheTerminalAsBefore/QuickExitBeforeTheHandlersSwitch\$|${checker}" \
  "no switch after an end has given the terminal back: the end's giving back is the last"
mutant continue-after-end-switches-in runtime/posix/terminal_state.cpp \
  $'      s.foreground = true;\n      switch_in(to, true);' \
  $'      s.foreground = true;\n      if (s.ending) {\n        s.held = wanted(s);\n        to.actions.set = s.held;\n      }\n      switch_in(to, true);' \
  "${forced}ContinueAfterTheQuickExit\$" \
  "a continue after an end does not switch the terminal in again"
mutant stop-despite-continue runtime/posix/job_control.cpp \
  '    stop_if_pending(sig);' \
  $'    if (!pending(sig)) leave_pending(sig);\n    stop_if_pending(sig);' \
  "${forced}ContinueOvertakesAStop\$" \
  "a continue that comes after a stop signal ends the stop, as the system's own would"
mutant stop-signal-raised-again runtime/posix/signal_actions.cpp \
  $'  const sigset_t set = only(sig);\n  unblock_signals(set);' \
  $'  const sigset_t set = only(sig);\n  ::raise(sig);\n  unblock_signals(set);' \
  "${forced}ContinueAsAStop(ForInput)?IsMade\$" \
  "a stop leaves the stop signal to the system: raised again, it discards a continue that came"
mutant asked-stop-left-pending runtime/posix/job_control.cpp \
  $'  } else {\n    discard_pending(sig);\n  }' \
  '  }' \
  "${forced}ForegroundBeforeTheStopAskedForIsMade\$" \
  "a stop asked for in the background that finds the process in the foreground is taken, not made"
mutant stop-before-earlier-events runtime/posix/job_control.cpp \
  'asked && may_defer && events_unsettled());' \
  'asked && may_defer && false);' \
  "${forced}EndEventAsTheStopIsAskedAgain\$" \
  "a stop asked for in the background waits for the events that came before it"
mutant asked-stop-outlives-continue runtime/posix/job_control.cpp \
  'if (asked_for.asked != 0) answer(StopOutcome::stopped);' \
  '' \
  "${forced}ContinueBeforeTheStopAskedForIsSeen\$" \
  "a continue ends a stop asked for in the background whose signal it discarded unseen"
mutant stop-without-giving-back runtime/posix/job_control.cpp \
  $'  terminal.apply(TerminalEvent::stop);\n  test_seam::reach(test_seam::Point::stop_sets_back);' \
  $'  test_seam::reach(test_seam::Point::stop_sets_back);' \
  'e2e\.Cases/WaitDisturbance\.TheWaitGoesOnAndTheRunIsOrdinary/TerminalStop$' \
  "a stop gives the terminal back before the process stops"
mutant stop-gives-back-nothing runtime/posix/terminal_state.cpp \
  $'    case TerminalEvent::stop:\n      give_back(to);' \
  $'    case TerminalEvent::stop:' \
  "${checker}" \
  "the stop's step gives the terminal back"
mutant continue-behind-keeps-the-mode runtime/posix/terminal_state.cpp \
  $'    case TerminalEvent::seen_behind:\n    case TerminalEvent::continued_behind:\n' \
  $'    case TerminalEvent::continued_behind:\n      s.foreground = false;\n      break;\n    case TerminalEvent::seen_behind:\n' \
  "${checker}" \
  "a process continued in the background after SIGSTOP gives back the mode it left on the terminal"
mutant switch-in-the-background runtime/posix/terminal_state.cpp \
  'if (!s.foreground || s.ending) return;' \
  'if (s.ending) return;' \
  "e2e\\.Cases/BackgroundJob\\.TakesTheTerminalOnlyInTheForeground/StopsAtItsFirstWaitThenForegroundWithAContinue\$|e2e\\.Shells/JobControl\\.RunsAsAJobOfTheShell/dash_StoppedWithTtinIgnoredThenBackground\$|${checker}" \
  "a mode of the runtime's is set only in the foreground, and the given mode read only there"
mutant continue-in-front-keeps-the-mode runtime/posix/terminal_state.cpp \
  $'      s.foreground = true;\n      switch_in(to, true);' \
  $'      s.foreground = true;\n      switch_in(to, false);' \
  "${checker}" \
  "a continue in the foreground switches the runtime's mode in again, whoever changed it meanwhile"
mutant stop-outcome-without-stop-signals runtime/posix/job_control.cpp \
  'pending(SIGCONT) || stop_signal_pending() || parent_keeps_the_group()' \
  'pending(SIGCONT)' \
  'e2e\.Cases/StopBursts\.NoWaitEndsWithoutAKey/InTheBackground$' \
  "a stop signal that discarded the continue after a stop asked for counts as that stop's continue"

mutant exit-before-earlier-events runtime/posix/console_events.cpp \
  $'    posix::await_events_caught_before();\n' \
  '' \
  "${forced}EventBeforeTheOrdinaryExitHandledAfter\$" \
  "the ordinary exit waits for the events caught before it"
mutant hang-up-without-grace runtime/posix/console_events.cpp \
  'return answered_.wait_for(guard, kCloseEventGrace, [&] { return handled_ != 0; })' \
  'return false' \
  'e2e\.HandledCloseEvent\.IsOneEventAndTheRunGoesOn$' \
  "a wait that meets a hang-up waits for SIGHUP's close event before it delivers one itself"
mutant ordinary-exit-unclaimed runtime/posix/process_end.cpp \
  $'void begin_ordinary_exit() {\n  if (!claim_end()) give_way();' \
  $'void begin_ordinary_exit() {' \
  'e2e\.Signals/SignalDuringOrdinaryExit\.EndsWithZeroAndEveryByte/' \
  "the ordinary exit claims the end: once begun it is how the run ends"
mutant signal-thread-end-over-claim runtime/posix/process_end.cpp \
  '  if (claim_end()) die_by(sig);' \
  $'  claim_end();\n  die_by(sig);' \
  'e2e\.Signals/SignalDuringOrdinaryExit\.EndsWithZeroAndEveryByte/UserOne$' \
  "an end on the signal thread gives way to an end claimed first"
mutant event-end-over-claim runtime/posix/process_end.cpp \
  $'void end_by_signal(int sig) {\n  if (!claim_end()) give_way();' \
  $'void end_by_signal(int sig) {\n  claim_end();' \
  'e2e\.Signals/SignalDuringOrdinaryExit\.EndsWithZeroAndEveryByte/Interrupt$' \
  "an end on an event's thread gives way to an end claimed first"
mutant signals-blocked-after-thread-starts runtime/posix/process_signals.cpp \
  $'  block_signals(taken);\n  int watch = watch_signals(taken);\n  try {\n    std::thread(take_signals, watch).detach();' \
  $'  int watch = watch_signals(taken);\n  try {\n    std::thread(take_signals, watch).detach();\n    block_signals(taken);' \
  'e2e\.Cases/OtherFatalSignal\.DiesByItWithTheTerminalAsBefore/UserOneAtMainsWait$' \
  "every thread, the signal thread first, blocks the signals it takes before it starts"

between='e2e\.Cases/InterruptCharacterBetweenWaits\.IsTheInterruptEvent/'
mutant between-waits-interrupt-off runtime/posix/controlling_terminal.cpp \
  'return held == Held::wait ? wait_mode_from(given) : between_mode_from(given);' \
  'return wait_mode_from(given);' \
  "${between}AfterAKey\$" \
  "between waits the interrupt character keeps its meaning: the mode between waits is not a wait's"
mutant continue-between-waits-in-wait-mode runtime/posix/terminal_state.cpp \
  $'      s.foreground = true;\n      switch_in(to, true);' \
  $'      s.foreground = true;\n      switch_in(to, true);\n      if (to.actions.set == Held::between) to.actions.set = s.held = Held::wait;' \
  "${between}AfterAStopAndContinue\$" \
  "a continue between waits switches in the mode between waits, not a wait's"
mutant cooked-between-waits runtime/posix/terminal_state.cpp \
  'if (s.held == Held::wait) switch_in(to, false);' \
  'give_back(to);' \
  'e2e\.Paste\.EveryKeyReachesTheWaitsInOrderAndNothingIsEchoed$' \
  "the end of a wait leaves the terminal uncooked, not in the given mode"
mutant read-past-the-key runtime/posix/console_input.cpp \
  'partial ? std::min(wanted, room) : 1' \
  'std::max(wanted, room)' \
  'e2e\.TypedAhead\.TheLastWaitTakesItsKeyAndNoByteMore$' \
  "a wait reads no byte past its key, so that keys typed ahead stay for the shell"

background='e2e\.Cases/BackgroundJob\.TakesTheTerminalOnlyInTheForeground/'
mutant wait-switches-only-as-it-begins runtime/posix/terminal.cpp \
  'if (!terminal.foreground() && !wait_for_foreground(may_stop)) return kReadFailed;' \
  '' \
  "${background}(StopsAtItsFirstWaitThenForegroundWithAContinue|WaitsInTheBackgroundThenForegroundWithoutAContinue)\$" \
  "a wait that began in the background switches once the job is in the foreground, continued or not"
mutant background-write-without-stop runtime/posix/output_device.cpp \
  '!posix::terminal_write_may_go_on(STDOUT_FILENO)' \
  'false' \
  "${background}TerminalStopStopsTheFirstMessage\$" \
  "with TOSTOP a write in the background stops the job first, whichever thread writes"
mutant event-without-thread-unhandled runtime/posix/console_events.cpp \
  'self.deliver(sig, true);' \
  'posix::end_by_signal_unless_ending(sig);' \
  'e2e\.EventWithoutAThread\.RunsTheHandlerOnTheSignalThread$' \
  "an event whose own thread cannot be had runs its callback on the signal thread"
mutant signal-thread-waits-for-its-own-stop runtime/posix/job_control.cpp \
  'if (on_signal_thread()) {' \
  'if (false) {' \
  'e2e\.BackgroundJobWithoutEventThreads\.TheHandlerOnTheSignalThreadStopsTheJob$' \
  "a stop asked for on the signal thread itself is made there, not waited for"
mutant other-terminal-is-the-window runtime/posix/output_device.cpp \
  $' &&\n            posix::controlling_terminal_gone()' \
  '' \
  'e2e\.OutputOnAnotherTerminalThatHungUp\.WritesFailAndTheRunIsOrdinary$' \
  "only the terminal the waits read is the console's window"
mutant dev-tty-taken-as-it-is runtime/posix/terminal.cpp \
  'if (!isatty(fd)) {' \
  'if (false) {' \
  'e2e\.DevTtyThatIsNoTerminal\.IsNoConsole$' \
  "a /dev/tty that is no terminal is no console"
shells='e2e\.Shells/JobControl\.RunsAsAJobOfTheShell/'
mutant background-stop-of-this-process-only runtime/posix/job_control.cpp \
  '  kill(0, sig);' \
  '  kill(getpid(), sig);' \
  "${shells}bash_PipelineInTheBackgroundStopsAsAWhole\$" \
  "the stop a read in the background asks for goes to the process group, so a pipeline stops whole"
mutant stop-taken-for-made runtime/posix/job_control.cpp \
  'pending(SIGCONT) || stop_signal_pending() || parent_keeps_the_group()' \
  'true' \
  "${shells}bash_InAnOrphanedProcessGroup\$" \
  "a stop the system did not make (an orphaned process group) fails the read instead of asking again"
mutant orphaned-group-taken-as-kept runtime/posix/job_control.cpp \
  'return group >= 0 && group != own_process_group() && getsid(parent) == getsid(0);' \
  'return true;' \
  "${shells}bash_InAnOrphanedProcessGroup\$" \
  "only a parent in another group of the session keeps the group from being orphaned"
mutant refused-read-tried-again-at-once runtime/posix/terminal.cpp \
  $'      std::lock_guard guard(terminal.lock);\n      terminal.apply(TerminalEvent::read_refused);\n      continue;' \
  $'      continue;' \
  'e2e\.Cases/ReportedStop\.TheShellFindsTheModeFromBeforeAndTheRunIsOrdinary/ForegroundTakenWithoutAStop$' \
  "a read refused in the background waits for the foreground, stopping, instead of trying again at once"
mutant settled-event-wakes-no-one runtime/posix/events_on_their_way.cpp \
  '  c.changed.notify_all();' \
  '' \
  "${forced}HandledEventAsTheStopIsAskedAgain\$" \
  "an event that settles wakes the stop put off for it, which is then asked for again"
mutant fault-leaves-the-mode runtime/posix/terminal.cpp \
  $'void terminal_end_in_fault() {\n  controlling_terminal().give_back_in_fault();\n}' \
  $'void terminal_end_in_fault() {}' \
  "${shells}dash_FaultSignalAtAWait\$" \
  "a fault's signal gives the terminal back before the core, so the shell finds its mode"
mutant give-back-over-anothers-mode runtime/posix/controlling_terminal.cpp \
  'if (same_input_mode(now, wait_mode_from(given)) ||' \
  'if (true ||' \
  'e2e\.Cases/ReportedStop\.TheShellFindsTheModeFromBeforeAndTheRunIsOrdinary/StoppedUncatchablyThenTheShellsOwnMode$' \
  "the terminal is given back only where it still holds a mode of the runtime's, never over another's"
mutant stop-character-left-in-the-modes runtime/posix/controlling_terminal.cpp \
  '  raw.c_cc[VSTOP] = raw.c_cc[VSTART];' \
  '' \
  'e2e\.Cases/RecordedPaste\.TheWaitsAndTheRunEndOnceEnoughKeysCame/AtOnce' \
  "in the runtime's modes the stop character is the start one, which a look ahead still under way can only start the output with"

list=0
build_dir=$root/build-mutants
chosen=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --help | -h) usage; exit 0 ;;
    --list) list=1 ;;
    --build-dir)
      [[ $# -ge 2 ]] || { usage >&2; exit 2; }
      build_dir=$2
      shift
      ;;
    -*) usage >&2; exit 2 ;;
    *)
      found=0
      for name in "${names[@]}"; do [[ $name == "$1" ]] && found=1; done
      if [[ $found == 0 ]]; then
        echo "mutants: no mutant named $1" >&2
        usage >&2
        exit 2
      fi
      chosen+=("$1")
      ;;
  esac
  shift
done

selected=()
for i in "${!names[@]}"; do
  if [[ ${#chosen[@]} == 0 || " ${chosen[*]} " == *" ${names[$i]} "* ]]; then selected+=("$i"); fi
done

if [[ $list == 1 ]]; then
  for i in "${selected[@]}"; do printf '%-36s %s\n' "${names[$i]}" "${whats[$i]}"; done
  exit 0
fi

jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
copy=$build_dir/source
build=$build_dir/build
log=$build_dir/build.log
mkdir -p "$build_dir"
rm -rf "$copy"
mkdir -p "$copy"
# The tree as it is, uncommitted changes included.
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy")
: >"$log"

build_copy() {
  cmake --build "$build" -j "$jobs" --target interrupt-demo interrupt-demo-test e2e_test \
    e2e_preload_shim interrupt-demo-keys e2e_between_waits e2e_shells terminal_state_test >>"$log" 2>&1
}
run_tests() {  # run_tests REGEX: whether every test it selects passes (and it selects one)
  local out
  out=$(cd "$build" && ctest -R "$1" -j "$jobs" --timeout 120 --no-tests=error </dev/null 2>&1) || return 1
  [[ $out == *"100% tests passed"* ]]
}

echo "Building the copy in $build ..."
if ! { cmake -S "$copy" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >>"$log" 2>&1 && build_copy; }; then
  tail -n 30 "$log" >&2
  echo "mutants: the unchanged copy does not build; see $log" >&2
  exit 1
fi
all_tests=$(IFS='|'; for i in "${selected[@]}"; do printf '%s\n' "${tests[$i]}"; done | paste -sd '|')
if ! run_tests "$all_tests"; then
  echo "mutants: the tests that should catch the mutants fail without any mutant" >&2
  exit 1
fi

caught=0
for i in "${selected[@]}"; do
  file=$copy/${sites[$i]}
  cp "$file" "$file.unmutated"
  if ! FIND=${finds[$i]} REPLACE=${replaces[$i]} perl -0777 -i -e '
      my $text = do { local $/; <> };
      my $count = () = $text =~ /\Q$ENV{FIND}\E/g;
      die "found $count times\n" unless $count == 1;
      $text =~ s/\Q$ENV{FIND}\E/$ENV{REPLACE}/;
      print $text;' "$file" 2>>"$log"; then
    result="NOT APPLIED (the code it changes is not there once; see $log)"
  elif ! build_copy; then
    result="DOES NOT BUILD (see $log)"
  elif run_tests "${tests[$i]}"; then
    result="SURVIVED: no test failed"
  else
    result="caught"
    caught=$((caught + 1))
  fi
  mv "$file.unmutated" "$file"
  printf '%-36s %s\n' "${names[$i]}" "$result"
done
echo "mutants: $caught of ${#selected[@]} caught"
[[ $caught == "${#selected[@]}" ]]
