#include "execution.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"

namespace campaign {

namespace {

using e2e::Clock;
using e2e::Stream;
using std::chrono::milliseconds;

// A sanitized program is slower in everything; the driver gives it longer.
int slowness() {
  return e2e::program_is_sanitized() ? 4 : 1;
}

// A key wait that blocks this long without having read all that was typed counts as a wait all the
// same: the terminal's line editing outside a wait (erase, kill) may have eaten keys.
const auto kStillLongEnough = milliseconds(250);
const auto kWaitLooked = milliseconds(3000);       // for a wait to come before an action at a wait
const auto kStopLooked = milliseconds(300);        // for a stop to show, where it may not come
const auto kEndLooked = std::chrono::seconds(30);  // for the run to end once keys are given
constexpr int kMostKeysToEnd = 16;

// Processes of `session` that have not ended (zombies are ended).
std::vector<pid_t> processes_of_session(pid_t session) {
  std::vector<pid_t> found;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return found;
  while (const dirent* entry = readdir(dir)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    // A process may end while it is looked at: its file then reads as nothing.
    std::string text;
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got > 0) text.assign(buffer, static_cast<std::size_t>(got));
    const auto end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) continue;
    std::istringstream rest(text.substr(end_of_name + 1));
    std::string state;
    long parent = 0, group = 0, sid = 0;
    if (rest >> state >> parent >> group >> sid && sid == session && state != "Z") {
      found.push_back(pid);
    }
  }
  closedir(dir);
  return found;
}

class Execution {
 public:
  explicit Execution(const Plan& plan)
      : plan_(plan), pauses_(plan.seed ^ (static_cast<std::uint64_t>(plan.run) << 32)) {}

  Observation run() {
    const Environment& env = plan_.environment;
    e2e::RunOptions options;
    options.controlling_terminal = env.terminal;
    options.foreground_job = env.foreground_job;
    options.hang_up_signalled = env.hang_up_signalled;
    options.input = env.input;
    options.input_content = "input that is never read\n";
    options.output = env.output;
    options.error = Stream::file;
    options.ignored_signals = env.ignored;
    options.blocked_signals = env.blocked;
    options.limits = env.limits;
    // The plan's signals come at any moment, a SIGCONT during LeakSanitizer's check at the exit too
    // (program_run.h); the other suites look for leaks.
    options.leak_check = false;
    // The shell's mode without echo: what the terminal itself echoes of keys typed outside a wait
    // is not the program's to answer for.
    options.adjust_mode = [](termios& mode) { mode.c_lflag &= ~static_cast<tcflag_t>(ECHO); };
    note(describe(env));
    start_ = Clock::now();
    try {
      run_ = std::make_unique<e2e::ProgramRun>(options);
    } catch (const std::exception& error) {
      seen_.start_error = error.what();
      return seen_;
    }
    // A job's session is its stand-in shell's, which has started it by now; a program that leads
    // its own may not have called setsid yet.
    session_ = env.foreground_job ? getsid(run_->pid()) : run_->pid();
    stalled_ = env.output == Stream::stalled_pipe;
    output_stopped_ = env.output == Stream::stopped_terminal;
    try {
      for (const Action& action : plan_.actions) {
        if (ended()) break;
        perform(action);
      }
      give_keys_until_the_end();
      look_afterwards();
    } catch (const std::exception& error) {
      seen_.driver_error = error.what();
      note(std::string("the driver failed: ") + error.what());
    }
    return seen_;
  }

 private:
  void note(const std::string& line) {
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%9.1f ms  ", start_ == Clock::time_point{} ? 0.0 : ms);
    seen_.transcript.push_back(stamp + line);
  }

  bool ended() {
    if (!end_) end_ = run_->end(Clock::now());
    return end_.has_value();
  }

  // Blocked in a key wait, all typed read; or seen in one, and reading nothing since, for long
  // enough. A look that does not see the wait (a sanitizer's thread woke between its two rounds)
  // does not start the time again: only a byte read does, since the program leaves a wait only by
  // reading, or by what the driver does, after which it starts the time again itself.
  bool waiting() {
    // In this order: a program seen in a key wait after it had read all typed waits for more.
    const bool read_all = run_->has_read_all_typed();
    const auto read = e2e::bytes_read(run_->pid());
    const auto in_wait = run_->blocked_in_key_wait();
    if (read != read_when_waiting_) waiting_since_.reset();
    if (!in_wait || !*in_wait) return false;
    if (read_all) return true;
    if (!waiting_since_) {
      waiting_since_ = Clock::now();
      read_when_waiting_ = read;
    }
    return Clock::now() - *waiting_since_ >= kStillLongEnough * slowness();
  }

  bool comes_to_wait() {
    const auto until = Clock::now() + kWaitLooked * slowness();
    waiting_since_.reset();
    while (Clock::now() < until) {
      if (ended()) return false;
      if (waiting()) return true;
      // Stopped (by a key or a signal the plan sent outside a wait), it waits for nothing until
      // the driver continues it.
      if (e2e::every_thread_stopped(run_->pid()).value_or(false)) return false;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
  }

  // A signal sent at a wait comes before the exit so long as no key reaches the program before
  // the signal is dealt with: keys typed without the program seen waiting again might carry main
  // to its exit first, while the signal's event is still on its way.
  void sent(int sig, Moment moment, bool before_exit) {
    seen_.sent.push_back({sig, moment, before_exit && !stalled_, !started_before_action_});
    if (seen_.sent.back().before_exit) until_seen_waiting_.push_back(seen_.sent.size() - 1);
  }

  void seen_waiting() { until_seen_waiting_.clear(); }

  void keys_without_a_wait_seen() {
    for (const std::size_t i : until_seen_waiting_) seen_.sent[i].before_exit = false;
    until_seen_waiting_.clear();
  }

  // The runtime's start-up ignores SIGPIPE, which no plan has ignored at exec: once the program
  // runs (the exec is done, which sets it to the default) and ignores it, the start-up has run,
  // and the runtime acts on every signal sent from then on.
  bool runtime_started() {
    if (runtime_started_) return true;
    char path[4096];
    const std::string link = "/proc/" + std::to_string(run_->pid()) + "/exe";
    const ssize_t size = readlink(link.c_str(), path, sizeof path - 1);
    if (size <= 0 || std::string(path, static_cast<std::size_t>(size)) != e2e::program_path()) {
      return false;
    }
    runtime_started_ = e2e::ignores(run_->pid(), SIGPIPE).value_or(false);
    return runtime_started_;
  }

  void perform(const Action& action) {
    bool at_wait = false;
    if (action.moment == Moment::at_wait && (stalled_ || output_stopped_)) {
      // Every wait comes after a message of the program's, which its held-up output keeps back.
      note("no wait comes while the output is held up");
    } else if (action.moment == Moment::at_wait) {
      at_wait = comes_to_wait();
      if (at_wait) seen_waiting();
      if (ended()) return;
      if (!at_wait) {
        note(e2e::every_thread_stopped(run_->pid()).value_or(false) ? "no wait: it is stopped"
                                                                    : "no wait came");
      }
    } else if (action.moment == Moment::at_random) {
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(pauses_)));
    }
    // Looked at before the action, which may end the program.
    started_before_action_ = runtime_started();
    note(describe(action) + (at_wait ? " (seen waiting)" : ""));
    const Moment moment = at_wait ? Moment::at_wait : action.moment;
    switch (action.kind) {
      case ActionKind::keys:
        type(action, moment, at_wait);
        break;
      case ActionKind::signal:
        run_->signal(action.sig);
        sent(action.sig, moment, at_wait);
        break;
      case ActionKind::stop:
        run_->signal(action.sig);
        sent(action.sig, moment, at_wait);
        look_at_stop(action.sig);
        break;
      case ActionKind::continue_then_stop:
        run_->signal(SIGCONT);
        run_->signal(SIGTSTP);
        sent(SIGCONT, moment, at_wait);
        sent(SIGTSTP, moment, at_wait);
        look_at_stop(SIGTSTP);
        break;
      case ActionKind::resize:
        run_->terminal().resize(static_cast<unsigned short>(10 + plan_.run % 50),
                                static_cast<unsigned short>(40 + plan_.run % 100));
        break;
      case ActionKind::hang_up:
        hang_up(moment, at_wait);
        break;
      case ActionKind::resume_output:
        resume_output();
        break;
      case ActionKind::release_output:
        release_output();
        break;
    }
  }

  void type(const Action& action, Moment moment, bool at_wait) {
    // A short burst typed at a wait reaches the terminal while the wait has it switched: its
    // Ctrl+C and Ctrl+Z are keys. Anywhere else they may be the interrupt and the stop.
    // (While the terminal's output is stopped, the program may be blocked in a poll for its
    // output, outside any wait.)
    const bool keys_only = at_wait && action.bytes.size() <= 64 && !output_stopped_;
    if (!at_wait) keys_without_a_wait_seen();
    for (std::size_t i = 0; i < action.key_classes.size(); ++i) {
      const KeyClass keys = action.key_classes[i];
      // Keys after it in the same burst may carry main to its exit first.
      const bool last = i + 1 == action.key_classes.size();
      if (keys == KeyClass::break_char) sent(SIGQUIT, moment, at_wait && last);
      if (keys == KeyClass::interrupt_char && !keys_only) sent(SIGINT, moment, false);
      if (keys == KeyClass::suspend_char && !keys_only) sent(SIGTSTP, moment, false);
    }
    run_->type(action.bytes);
  }

  void hang_up(Moment moment, bool at_wait) {
    seen_.screen = run_->screen();  // what it showed before
    run_->terminal().hang_up();
    seen_.hung_up = true;
    // Signalled or not, a hang-up ends the run as SIGHUP does: at once, or after the grace.
    sent(SIGHUP, moment, at_wait);
  }

  void resume_output() {
    if (!output_stopped_ || seen_.hung_up) return;
    run_->resume_output();
    output_stopped_ = false;
  }

  void release_output() {
    if (!stalled_) return;
    run_->release_output();
    stalled_ = false;
  }

  void look_at_stop(int cause) {
    const auto until = Clock::now() + kStopLooked * slowness();
    while (Clock::now() < until && !ended()) {
      if (e2e::every_thread_stopped(run_->pid()).value_or(false)) {
        record_stop(cause);
        if (cause == SIGSTOP && run_->has_terminal() && !seen_.hung_up) {
          run_->terminal().set_mode(run_->mode_before());  // as a shell does at a stop
          note("the shell's mode set, as a shell does");
        }
        continue_it();
        return;
      }
      std::this_thread::sleep_for(milliseconds(1));
    }
    if (!ended()) note("not seen stopped");
  }

  void record_stop(int cause) {
    if (!run_->has_terminal() || seen_.hung_up) return;
    const termios mode = run_->terminal().mode();
    const bool as_before = e2e::operator==(mode, run_->mode_before());
    seen_.stops.push_back({cause, as_before, e2e::describe(mode)});
    note(std::string("stopped, the terminal's mode ") +
         (as_before ? "as before" : "is " + e2e::describe(mode)));
  }

  void continue_it() {
    run_->signal(SIGCONT);
    waiting_since_.reset();
    const auto until = Clock::now() + kWaitLooked * slowness();
    while (Clock::now() < until && !ended() &&
           e2e::every_thread_stopped(run_->pid()).value_or(false)) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    note("continued");
  }

  // After the plan: the output let go, each stop continued, a key at each wait, until it ends.
  void give_keys_until_the_end() {
    resume_output();
    release_output();
    const bool stopped_uncaught = [&] {
      for (const Sent& s : seen_.sent) {
        if (s.sig == SIGSTOP) return true;
      }
      return false;
    }();
    const auto until = Clock::now() + kEndLooked * slowness();
    waiting_since_.reset();
    while (!ended() && Clock::now() < until) {
      if (e2e::every_thread_stopped(run_->pid()).value_or(false)) {
        record_stop(stopped_uncaught ? SIGSTOP : SIGTSTP);
        continue_it();
        continue;
      }
      if (!seen_.hung_up && waiting()) {
        seen_waiting();
        if (seen_.keys_to_end == kMostKeysToEnd) break;
        run_->type("a");
        ++seen_.keys_to_end;
        waiting_since_.reset();
        note("key at a wait");
      }
      std::this_thread::sleep_for(milliseconds(1));
    }
    if (!ended()) {
      note("did not end");
      return;
    }
    std::ostringstream end;
    e2e::PrintTo(*end_, &end);
    note("ended: " + end.str());
  }

  void look_afterwards() {
    seen_.end = end_;
    const Environment& env = plan_.environment;
    const bool shown = env.output == Stream::terminal || env.output == Stream::stopped_terminal;
    if (shown && !seen_.hung_up) {
      seen_.screen_seen = true;
      seen_.screen = run_->screen();
      note("the terminal showed " + e2e::escaped(seen_.screen));
    }
    if (env.output == Stream::file || env.output == Stream::pipe ||
        env.output == Stream::stalled_pipe) {
      seen_.output_seen = end_.has_value();
      seen_.output = run_->output();
      note("standard output holds " + e2e::escaped(seen_.output));
    }
    if (env.terminal && !seen_.hung_up) {
      const termios mode = run_->terminal().mode();
      seen_.mode_after_as_before = e2e::operator==(mode, run_->mode_before());
      seen_.mode_after = e2e::describe(mode);
      note(std::string("the terminal's mode afterwards ") +
           (*seen_.mode_after_as_before ? "as before" : "is " + seen_.mode_after));
    }
    if (end_ && session_ > 0) {
      // The stand-in shell of a job ends once it has reported the job's end.
      const auto until = Clock::now() + kWaitLooked;
      do {
        seen_.left_running = processes_of_session(session_);
        if (seen_.left_running.empty()) break;
        std::this_thread::sleep_for(milliseconds(5));
      } while (Clock::now() < until);
    }
  }

  const Plan& plan_;
  std::mt19937_64 pauses_;
  Observation seen_;
  Clock::time_point start_{};
  std::unique_ptr<e2e::ProgramRun> run_;
  std::optional<e2e::ExitStatus> end_;
  std::optional<Clock::time_point> waiting_since_;
  std::optional<unsigned long long> read_when_waiting_;  // the bytes read at waiting_since_
  pid_t session_ = -1;
  bool stalled_ = false;
  bool output_stopped_ = false;
  bool runtime_started_ = false;
  bool started_before_action_ = false;
  std::vector<std::size_t> until_seen_waiting_;  // signals sent at a wait, before_exit so far
};

}  // namespace

Observation execute(const Plan& plan) {
  return Execution(plan).run();
}

}  // namespace campaign
