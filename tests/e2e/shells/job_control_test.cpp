// The program as a job of the shells people use, each in a pseudo-terminal with job control on, as
// a person types into it: in the foreground, in the background, stopped and continued by the
// shell's own commands, and signalled from the shell and from outside.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "carriage_returns.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "scripted_steps.h"
#include "shell_session.h"
#include "stop_bursts.h"

namespace e2e {
namespace {

using test_tables::action;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

using ShellStep = test_tables::BasicStep<ShellSession>;

// A command line, typed at the prompt; "PROGRAM" stands for the program.
ShellStep Line(std::string text) {
  return action<ShellSession>("Line", [text = std::move(text)](ShellSession& session) {
    std::string line = text;
    if (const auto at = line.find("PROGRAM"); at != std::string::npos) {
      line.replace(at, 7, session.program());
    }
    session.type(line + "\n");
  });
}
// Bytes typed at once, for the job and then for the shell.
ShellStep Type(std::string bytes) {
  return action<ShellSession>(
      "Type", [bytes = std::move(bytes)](ShellSession& session) { session.type(bytes); });
}
ShellStep Prompt() {
  return {"Prompt", [](ShellSession& session) { return session.at_prompt(); }};
}
ShellStep Job() {
  return {"Job", [](ShellSession& session) { return session.has_job(); }};
}
// A message as the terminal shows it in the shell's mode, a carriage return before each line feed.
ShellStep Shows(std::string_view message) {
  return {"Shows", [shown = test_tables::with_carriage_returns(message)](ShellSession& session) {
            return session.shows(shown);
          }};
}
ShellStep Waits() {
  return {"Waits", [](ShellSession& session) { return session.job_waits(); }};
}
ShellStep Press(std::string keys) {
  return action<ShellSession>(
      "Press", [keys = std::move(keys)](ShellSession& session) { session.press(keys); });
}
ShellStep Stops() {
  return {"Stops", [](ShellSession& session) { return session.job_stops(); }};
}
ShellStep Ends() {
  return {"Ends", [](ShellSession& session) { return session.job_ends(); }};
}
ShellStep Status(int expected) {
  return {"Status", [expected](ShellSession& session) { return session.last_status_is(expected); }};
}
// The job's wait has its mode: no line editing, no echo.
ShellStep InAWaitsMode() {
  return {"InAWaitsMode", [](ShellSession& session) -> AssertionResult {
            const termios mode = session.terminal_mode();
            if ((mode.c_lflag & (ICANON | ECHO)) == 0) return AssertionSuccess();
            return ::testing::AssertionFailure() << "the terminal is in " << describe(mode);
          }};
}
// The shell's command that sends SIGINT to job 1.
ShellStep InterruptFirstJob() {
  return action<ShellSession>("InterruptFirstJob", [](ShellSession& session) {
    const bool fish = std::string_view(session.shell().name) == "fish";
    session.type(fish ? "kill -INT (jobs -p %1)\n" : "kill -INT %1\n");
  });
}
// Marks what the terminal has shown so far, for SinceTheMark.
ShellStep Mark() {
  return action<ShellSession>("Mark", [](ShellSession& session) { session.mark_transcript(); });
}
// A message's lines in order since the mark, whether it came in the background between the
// shell's own lines, in the foreground, or through another terminal.
ShellStep SinceTheMark(std::vector<std::string_view> lines) {
  return {"SinceTheMark", [lines = std::move(lines)](ShellSession& session) {
            return session.shown_since_mark(lines);
          }};
}
const std::vector<std::string_view> kHandlerLines = {"In velmor! ", "(Taste druecken)"};
const std::vector<std::string_view> kAnnouncementLines = {"Ereignis wird ausgeloest: ",
                                                          "(Taste druecken)"};
// The shell's own view: its jobs says the job is stopped. A shell that has not yet seen a stop
// continues nothing at fg.
ShellStep SeesItStopped() {
  return {"SeesItStopped", [](ShellSession& session) { return session.sees_job_stopped(); }};
}
// `exit`, and again after the shell's warning of stopped jobs, or of running ones.
ShellStep ExitWithAStoppedJob() {
  return {"ExitWithAStoppedJob", [](ShellSession& session) {
            return session.exits_after(session.shell().stopped_jobs_warning);
          }};
}
ShellStep ExitWithARunningJob() {
  return {"ExitWithARunningJob", [](ShellSession& session) {
            return session.exits_after(session.shell().running_jobs_warning);
          }};
}
// The end of a job that the shell hangs up at its exit: by SIGHUP, or, for a job stopped there,
// with bash, which sends it SIGTERM and SIGCONT just after SIGHUP and SIGCONT, by either.
ShellStep EndsByTheHangUp(bool stopped) {
  return {"EndsByTheHangUp", [stopped](ShellSession& session) {
            if (stopped && std::string_view(session.shell().name) == "bash") {
              return session.job_ends_by({SIGHUP, SIGTERM});
            }
            return session.job_ends_by({SIGHUP});
          }};
}
// The end of a job left stopped when the shell exits.
ShellStep EndsAsStoppedJobsAtTheShellsExit() {
  return {"EndsAsStoppedJobsAtTheShellsExit", [](ShellSession& session) {
            return session.job_ends_by({session.shell().ends_stopped_jobs_by});
          }};
}
// A step taken with one shell only.
ShellStep With(const char* shell, ShellStep step) {
  return {step.name, [shell, perform = std::move(step.perform)](ShellSession& session) {
            if (std::string_view(session.shell().name) != shell) return AssertionSuccess();
            return perform(session);
          }};
}
// The exit status of a job that fg brought to the foreground, where the shell tells it: fish's
// $status after fg is fg's own.
ShellStep StatusAfterFg(int expected) {
  return {"StatusAfterFg", [expected](ShellSession& session) {
            if (std::string_view(session.shell().name) == "fish") return AssertionSuccess();
            return session.last_status_is(expected);
          }};
}
// The file `name` in the shell's working directory holds `text`.
ShellStep FileHolds(std::string name, std::string text) {
  return {"FileHolds", [name = std::move(name), text = std::move(text)](ShellSession& session) {
            const auto held = session.file_text(name);
            if (held == text) return AssertionSuccess();
            return ::testing::AssertionFailure()
                   << name << " holds " << (held ? escaped(*held) : "nothing: it is missing")
                   << " instead of " << escaped(text);
          }};
}
// The answers Before and After, `stty -g` before the run and after it, are the same.
ShellStep SameModeAfter() {
  return {"SameModeAfter", [](ShellSession& session) -> AssertionResult {
            const auto before = session.answer("Before");
            const auto after = session.answer("After");
            if (!before || !after) {
              return ::testing::AssertionFailure() << "the shell did not say both modes";
            }
            if (*before == *after) return AssertionSuccess();
            return ::testing::AssertionFailure()
                   << "the mode before the run is " << *before << ", after it " << *after;
          }};
}
// A signal from another terminal.
ShellStep Send(int sig) {
  return action<ShellSession>("Send", [sig](ShellSession& session) { kill(session.job(), sig); });
}

// `bursts` bursts of stops and continues from another terminal at the job stopped at its first wait
// in the background, each followed by the job's stop at that wait again, with nothing shown since
// the mark: no wait ends without its key, so the announcement never comes.
ShellStep StopBursts(int bursts) {
  return {"StopBursts", [bursts](ShellSession& session) -> AssertionResult {
            std::mt19937 random(static_cast<std::mt19937::result_type>(bursts));
            for (int burst = 1; burst <= bursts; ++burst) {
              send_stop_burst(session.job(), random);
              if (auto stopped = session.job_stops(); !stopped) {
                return stopped << " after burst " << burst;
              }
              const std::string shown = session.transcript_since_mark();
              if (shown.find(kAnnouncementLines.front()) != std::string::npos) {
                return ::testing::AssertionFailure()
                       << "after burst " << burst << " the terminal showed the announcement "
                       << "with no key typed: " << escaped(shown);
              }
            }
            return AssertionSuccess();
          }};
}
// The mode the terminal has when the shell runs its next command, `stty -g` as it says: the first
// time kept, every time after the same as the first.
ShellStep SameModeAsFirst(std::shared_ptr<std::optional<std::string>> first) {
  return {"SameModeAsFirst", [first](ShellSession& session) -> AssertionResult {
            if (auto ready = session.at_prompt(); !ready) return ready;
            session.type(ShellSession::answer_command("Mode", "$(stty -g)") + "\n");
            const auto mode = session.answer("Mode");
            if (!mode) return ::testing::AssertionFailure() << "the shell did not say its mode";
            if (!*first) *first = *mode;
            if (*mode == **first) return AssertionSuccess();
            return ::testing::AssertionFailure() << "the shell's next command finds the mode "
                                                 << *mode << " instead of " << **first;
          }};
}

// The rest of a run from its first wait in the foreground: a key at each of the three waits, the
// messages between, exit status 0.
std::vector<ShellStep> three_keys_from_the_first_wait(const char* keys = "abc") {
  return {Waits(),  Press({keys[0]}), Shows(kAnnouncement),
          Waits(),  Press({keys[1]}), Shows(kHandlerMessage),
          Waits(),  Press({keys[2]}), Ends(),
          Status(0)};
}

// The rest of a run from its first wait to its end, where what it writes is not looked at: its
// output goes elsewhere or in a mode of its own.
std::vector<ShellStep> three_keys_unseen() {
  return {Waits(), Press("a"), Waits(), Press("b"), Waits(), Press("c"), Ends()};
}

// The same, with the wait's mode looked at in the first wait.
std::vector<ShellStep> three_keys_in_the_waits_mode() {
  std::vector<ShellStep> steps = three_keys_from_the_first_wait();
  steps.insert(steps.begin() + 1, InAWaitsMode());
  return steps;
}

std::vector<ShellStep> then(std::vector<ShellStep> first, const std::vector<ShellStep>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// For each odd starting mode a job may be given: a run that takes a key at each wait, between
// the shell's `stty -g` before and after it, in one command line so that no line editor sets its
// own mode between; then the two modes, which must be the same, and the shell's sane mode again.
// The keys are letters, which are keys in every mode.
std::vector<ShellStep> modes_come_back() {
  std::vector<ShellStep> steps;
  for (const char* mode :
       {"raw -echo", "-opost", "intr ^B quit undef", "-isig", "cs7 istrip", "-iutf8 ixon"}) {
    steps.push_back(Line("stty " + std::string(mode) + "; " +
                         ShellSession::answer_command("Before", "$(stty -g)") + "; PROGRAM; " +
                         ShellSession::answer_command("After", "$(stty -g)") + "; stty sane"));
    steps.push_back(Job());
    for (auto& step : three_keys_unseen()) steps.push_back(std::move(step));
    steps.push_back(SameModeAfter());
    steps.push_back(Prompt());
  }
  return steps;
}

// A run that stops at a wait in the foreground by `sig`, and whose shell reads its next command
// before a continue from another terminal finds the job in the background, where its wait stops it
// again: that command finds the mode from before the run; then fg, and the run as usual.
std::vector<ShellStep> stopped_then_continued_from_outside(int sig, const char* command) {
  auto mode = std::make_shared<std::optional<std::string>>();
  return then(
      {SameModeAsFirst(mode), Line(command), Job(), Shows(kHandlerMessage), Waits(), Send(sig),
       Stops(), Prompt(), Send(SIGCONT), Stops(), SameModeAsFirst(mode), Line("fg")},
      three_keys_in_the_waits_mode());
}

// A run with SIGTTIN ignored by its parent, stopped by SIGTSTP at its wait in the foreground, then
// continued in the background by bg, where its wait waits without stopping: the shell's next
// command finds the mode from before the run, which the job must not touch there.
std::vector<ShellStep> stopped_then_background_with_ttin_ignored() {
  auto mode = std::make_shared<std::optional<std::string>>();
  return then({SameModeAsFirst(mode), Line("sh -c \"trap '' TTIN; exec PROGRAM\""), Job(),
               Shows(kHandlerMessage), Waits(), Send(SIGTSTP), Stops(), Prompt(), Line("bg"),
               SameModeAsFirst(mode), Line("fg")},
              three_keys_in_the_waits_mode());
}

struct Scenario {
  const char* name;
  std::vector<ShellStep> steps;
  // The shells this scenario does not run with, each "shell: why" ("every shell: why" for all).
  std::vector<const char*> not_with = {};
  // A fault's signal, which a sanitized program leaves to its sanitizer to report.
  bool fault = false;
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> kScenarios = {
      {"Foreground",
       then({Line("PROGRAM"), Job(), Shows(kHandlerMessage)}, three_keys_from_the_first_wait())},
      // Ctrl+Z, Ctrl+C: in a wait, keys like any other.
      {"JobControlKeysInAWait", then({Line("PROGRAM"), Job(), Shows(kHandlerMessage)},
                                     three_keys_from_the_first_wait("\x1a\x03\x1a"))},
      {"StoppedFromOutsideThenForeground",
       then({Line("PROGRAM"), Job(), Shows(kHandlerMessage), Waits(), Send(SIGTSTP), Stops(),
             Prompt(), Line("fg")},
            three_keys_from_the_first_wait())},
      // The interrupt event from outside while main waits after the announcement: the handler runs
      // on its own thread, and the key that ends main's wait lets the raise find the default.
      {"InterruptFromOutside",
       {Line("PROGRAM"), Job(), Shows(kHandlerMessage), Waits(), Press("a"), Shows(kAnnouncement),
        Waits(), Send(SIGINT), Shows(kHandlerMessage), Press("b"), Ends(), Status(3)}},
      // The last key and a command line in one write: the run takes its key, and the shell the
      // line, which it runs once the run has ended. The quotes part the line as typed from what
      // it writes.
      {"TypedAheadAtTheLastWait",
       {Line("PROGRAM"), Job(), Shows(kHandlerMessage), Waits(), Press("a"), Shows(kAnnouncement),
        Waits(), Press("b"), Shows(kHandlerMessage), Waits(), Type("cecho typed\"\"-ahead\n"),
        Ends(), Shows("typed-ahead\n"), Prompt()}},
      // In the background the first wait stops the job, as any program that reads the terminal
      // there (SIGTTIN); fg continues it with the wait's mode.
      {"BackgroundStopsAtItsWaitThenForeground",
       then({Line("PROGRAM &"), Job(), Shows(kHandlerMessage), Stops(), Prompt(), Line("fg")},
            three_keys_in_the_waits_mode())},
      // A job that waits in the background without stopping (SIGTTIN ignored by its parent), which
      // bash's and zsh's fg bring to the foreground with no SIGCONT: the wait takes its mode.
      {"ForegroundWhileRunning", then({Line("sh -c \"trap '' TTIN; exec PROGRAM\" &"), Job(),
                                       Shows(kHandlerMessage), Prompt(), Line("fg")},
                                      three_keys_in_the_waits_mode())},
      // Stopped at its wait, sent to the background, where it stops again at its wait, then fg.
      // The stop is looked for once the shell has carried out bg, and fg typed once the shell has
      // answered after the stop, so that it knows the job stopped and continues it.
      {"StoppedThenBackgroundThenForeground",
       then({Line("PROGRAM"), Job(), Shows(kHandlerMessage), Waits(), Send(SIGTSTP), Stops(),
             Prompt(), Line("bg"), Prompt(), Stops(), Prompt(), Line("fg")},
            three_keys_in_the_waits_mode())},
      // With TOSTOP the job's first message stops it in the background (SIGTTOU).
      {"TerminalStopInTheBackground",
       then({Line("stty tostop"), Prompt(), Line("PROGRAM &"), Job(), Stops(), Prompt(), Line("fg"),
             Shows(kHandlerMessage)},
            three_keys_in_the_waits_mode()),
       {"fish: sets a mode of its own while it reads a line, without tostop, under which a job "
        "in the background writes: its message is not stopped, as in "
        "BackgroundStopsAtItsWaitThenForeground"}},
      // The shell's kill at a job stopped at its wait in the background: the interrupt event,
      // whose handler writes its message, its wait queued behind main's first; the raise then
      // finds the default. zsh's kill continues the job, whose handler may write its message
      // there before the job stops again at a wait: fg is typed once the shell has seen the stop.
      {"InterruptFromTheShellAtAStoppedJob",
       {Line("PROGRAM &"),
        Job(),
        Shows(kHandlerMessage),
        Stops(),
        Prompt(),
        Mark(),
        InterruptFirstJob(),
        SeesItStopped(),
        Line("fg"),
        Waits(),
        SinceTheMark(kHandlerLines),
        InAWaitsMode(),
        Press("a"),
        Shows(kAnnouncement),
        Waits(),
        Press("b"),
        Waits(),
        Press("c"),
        Ends(),
        StatusAfterFg(3)}},
      // exit with the job stopped at its wait: the shell warns, the second exit ends it, and the
      // job ends by the signal the shell's exit sends it, not stopped for ever.
      {"ExitWithAStoppedJob",
       {Line("PROGRAM &"), Job(), Shows(kHandlerMessage), Stops(), Prompt(), ExitWithAStoppedJob(),
        EndsAsStoppedJobsAtTheShellsExit()}},
      // A shell that hangs up its jobs when it exits (bash with huponexit, as a login shell; zsh
      // and fish of their own): a job stopped at its wait ends by SIGHUP, which comes with a
      // SIGCONT just after it.
      {"HangUpAtTheExitOfAStoppedJob",
       {With("bash", Line("exec bash --login --norc --noprofile -i")), With("bash", Prompt()),
        With("bash", Line("shopt -s huponexit")), Line("PROGRAM &"), Job(), Shows(kHandlerMessage),
        Stops(), Prompt(), ExitWithAStoppedJob(), EndsByTheHangUp(true)},
       {"dash: has no hang-up of its jobs at its exit beyond the kernel's, as ExitWithAStoppedJob",
        "mksh: has no hang-up of its jobs at its exit beyond the kernel's, as ExitWithAStoppedJob",
        "busybox: has no hang-up of its jobs at its exit beyond the kernel's, as "
        "ExitWithAStoppedJob"}},
      // The same with a job that waits in the background without stopping (SIGTTIN ignored by
      // its parent).
      {"HangUpAtTheExitOfARunningJob",
       {With("bash", Line("exec bash --login --norc --noprofile -i")), With("bash", Prompt()),
        With("bash", Line("shopt -s huponexit")), Line("sh -c \"trap '' TTIN; exec PROGRAM\" &"),
        Job(), Shows(kHandlerMessage), Prompt(), ExitWithARunningJob(), EndsByTheHangUp(false)},
       {"dash: leaves a running job running when it exits",
        "mksh: leaves a running job running when it exits",
        "busybox: leaves a running job running when it exits"}},
      // nohup: the keys still reach the waits, which read the terminal; the messages go to
      // nohup.out, which receives them at the ordinary exit.
      {"Nohup",
       then({Line("nohup PROGRAM"), Job()},
            then(three_keys_unseen(), {Status(0), FileHolds("nohup.out", ordinary_output())}))},
      // timeout --foreground leaves the job as it is: the foreground run; and so does plain
      // timeout where it leads the job's process group already, as a shell's job. Their timer is
      // far beyond any run.
      {"TimeoutInTheForeground",
       then({Line("timeout --foreground 600 PROGRAM"), Job(), Shows(kHandlerMessage)},
            three_keys_from_the_first_wait())},
      {"TimeoutAsTheJob", then({Line("timeout 600 PROGRAM"), Job(), Shows(kHandlerMessage)},
                               three_keys_from_the_first_wait())},
      // Plain timeout started by another program runs the program in a process group of its own,
      // in the background, where its first wait stops it; timeout's SIGTERM and SIGCONT end it.
      {"TimeoutInAGroupOfItsOwn",
       {Line("sh -c 'timeout 10 PROGRAM'"), Job(), Shows(kHandlerMessage), Stops(), Ends(),
        Status(124)}},
      // script's own pseudo-terminal: the keys reach the waits through it, and script's exit
      // status is the program's, in an ordinary run and after the interrupt event.
      {"UnderScript", then({Line("script -qec PROGRAM /dev/null"), Job()},
                           then(three_keys_unseen(), {Status(0)}))},
      {"InterruptUnderScript",
       {Line("script -qec PROGRAM /dev/null"), Job(), Waits(), Mark(), Press("a"),
        SinceTheMark(kAnnouncementLines), Waits(), Mark(), Send(SIGINT),
        SinceTheMark(kHandlerLines), Press("b"), Ends(), Status(3)}},
      // No controlling terminal: no console, every wait yields at once.
      {"SetsidWithoutATerminal",
       {Line("setsid -w PROGRAM"), Shows(kHandlerMessage), Shows(kAnnouncement),
        Shows(kHandlerMessage), Status(0)}},
      {"OddStartingModesComeBack", modes_come_back()},
      // Bursts of kill -TSTP and kill -CONT at a job stopped at its first wait in the background:
      // it stays stopped there, and fg still takes three keys.
      {"StopBurstsAtAStoppedJob", then({Line("PROGRAM &"), Job(), Shows(kHandlerMessage), Stops(),
                                        Prompt(), Mark(), StopBursts(300), Prompt(), Line("fg")},
                                       three_keys_in_the_waits_mode())},
      // kill -STOP at a wait, which no program can catch; the shell reads a command, then
      // kill -CONT from another terminal: the job stops again in the background, and the shell's
      // next command finds the mode from before, whether the shell sets its own back or not.
      {"StoppedUncatchablyThenContinuedFromOutside",
       stopped_then_continued_from_outside(SIGSTOP, "PROGRAM"),
       {"fish: as it takes the terminal back from a job that stopped it keeps the mode it finds "
        "there, the wait's mode after a SIGSTOP, for the commands it runs next",
        "busybox: its line editor reads the mode it finds as it begins a line, the wait's mode "
        "after a SIGSTOP, and sets that back once the line is read"}},
      {"StoppedWithTtinIgnoredThenBackground",
       stopped_then_background_with_ttin_ignored(),
       {"bash: its fg sets back the mode it saved at the job's stop, after the wait in the "
        "background has switched once it found itself in the foreground",
        "zsh: its fg sets back the mode it saved at the job's stop, after the wait in the "
        "background has switched once it found itself in the foreground"}},
      // A pipeline in the background: the first wait stops the job as a whole, as a read there
      // stops its process group, so the shell's jobs says it is stopped; fg continues it. The
      // program comes a moment after the pipeline has started, once the shell has put cat into
      // the job's process group too: a stop before that would find cat outside it.
      {"PipelineInTheBackgroundStopsAsAWhole",
       then({Line("sh -c 'sleep 1; exec PROGRAM' | cat &"), Job(), Stops(), Prompt(),
             SeesItStopped(), Line("fg")},
            three_keys_unseen())},
      // A fault's signal from outside at a wait: the job dies by it, with the terminal set back
      // first, so that the shell's next command finds the mode from before the run.
      {"FaultSignalAtAWait",
       {Line(ShellSession::answer_command("Before", "$(stty -g)") + "; PROGRAM; " +
             ShellSession::answer_command("After", "$(stty -g)")),
        Job(), Waits(), Send(SIGSEGV), Ends(), SameModeAfter(), Prompt()},
       {},
       true},
      // A job in an orphaned process group, which no stop signal stops: its waits, refused in the
      // background, end without a key, and the run goes through to its end instead of asking for
      // a stop again and again. Its process may be gone before the test sees it: its messages
      // tell that it went through.
      {"InAnOrphanedProcessGroup",
       {Mark(), Line("bash -c '(sleep 1; exec PROGRAM) &'"),
        SinceTheMark({kHandlerLines[0], kHandlerLines[1], kAnnouncementLines[0],
                      kAnnouncementLines[1], kHandlerLines[0], kHandlerLines[1]}),
        Prompt()}},
  };
  return kScenarios;
}

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

using Case = std::tuple<ShellKind, Scenario>;

struct ShellCaseName {
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
  }
};

class JobControl : public ::testing::TestWithParam<Case> {};

TEST_P(JobControl, RunsAsAJobOfTheShell) {
  E2E_REQUIRES_PROC();
  const auto& [shell, scenario] = GetParam();
  if (!installed(shell)) {
    GTEST_SKIP() << shell.name << " is not installed (apt-get install " << shell.command.front()
                 << ")";
  }
  if (scenario.fault && program_is_sanitized()) {
    GTEST_SKIP() << "a sanitized program leaves its faults to the sanitizer, which reports them";
  }
  for (const std::string_view reason : scenario.not_with) {
    if (reason.starts_with(std::string(shell.name) + ":") || reason.starts_with("every shell:")) {
      GTEST_SKIP() << reason;
    }
  }
  ShellSession session(shell, program_path());
  EXPECT_TRUE(test_tables::play_steps(session, scenario.steps));
}

INSTANTIATE_TEST_SUITE_P(Shells, JobControl,
                         ::testing::Combine(::testing::ValuesIn(shell_kinds()),
                                            ::testing::ValuesIn(scenarios())),
                         ShellCaseName());

}  // namespace
}  // namespace e2e
