#include "plan.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <sstream>
#include <utility>

#include "messages.h"

namespace campaign {

namespace {

using e2e::Stream;

// The run's own generator: its seed from the campaign's seed and the run's number, mixed so that
// neighbouring runs draw unrelated plans.
std::uint64_t mix(std::uint64_t seed, int run) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (static_cast<std::uint64_t>(run) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  template <typename T>
  const T& pick(const std::vector<std::pair<T, int>>& weighted) {
    int total = 0;
    for (const auto& choice : weighted) total += choice.second;
    int roll = between(1, total);
    for (const auto& choice : weighted) {
      if ((roll -= choice.second) <= 0) return choice.first;
    }
    return weighted.back().first;
  }
  template <typename T>
  const T& any(const std::vector<T>& list) {
    return list[static_cast<std::size_t>(between(0, static_cast<int>(list.size()) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

// Sequences a terminal sends for keys, from the families the key decoder knows.
const std::vector<std::string> kWholeEscapes = {
    "\x1b[A",
    "\x1bOB",
    "\x1b[C",
    "\x1b[1;5D",
    "\x1b[H",
    "\x1b[4~",
    "\x1b[2~",
    "\x1b[3;2~",
    "\x1b[5~",
    "\x1b[6;5~",
    "\x1bOP",
    "\x1b[15~",
    "\x1b[24;3~",
    "\x1b[[A",
    "\x1b[Z",
    "\x1b"
    "a",
    "\x1b[1;2P",
    "\x1b[a",
    "\x1b[7$",
    "\x1b[11^",
    "\x1bOM",
    "\x1b[97;5u",
    "\x1b[27;5;9~",
    "\x1b\x1b[A",
};

// Sequences that begin like keys and are no key: unknown finals, strings, an endless sequence.
std::string garbage_escape(Dice& dice) {
  switch (dice.between(0, 4)) {
    case 0: {
      std::string s = "\x1b[";
      for (int i = dice.between(0, 6); i > 0; --i) s += "0123456789;:<=>?"[dice.between(0, 15)];
      s += static_cast<char>(dice.between(0x40, 0x7E));
      return s;
    }
    case 1:
      return "\x1b]0;title\x07";
    case 2:
      return "\x1bP1$r0m\x1b\\";
    case 3:
      return "\x1b[M" + std::string(1, static_cast<char>(dice.between(32, 126))) + "!!";
    default:
      return "\x1b[" + std::string(static_cast<std::size_t>(dice.between(250, 400)), '1');
  }
}

std::string utf8_fragment(Dice& dice) {
  const std::vector<std::string> pieces = {
      "\xc3", "\xc3\xa4", "\xe2\x82", "\xe2\x82\xac", "\xf0\x9f\x98", "\xf0\x9f\x98\x80",
      "\x80", "\xbf\xbf", "\xff",     "\xfe\x80"};
  return dice.any(pieces);
}

std::string long_paste(Dice& dice) {
  std::string s;
  for (int i = dice.between(200, 1500); i > 0; --i) {
    s += dice.chance(0.05) ? '\r' : static_cast<char>(dice.between(0x20, 0x7E));
  }
  return s;
}

std::string key_bytes(KeyClass keys, Dice& dice) {
  switch (keys) {
    case KeyClass::plain:
      return std::string(1, static_cast<char>(dice.between(0x20, 0x7E)));
    case KeyClass::control: {
      // Not the characters with a class of their own, nor the flow control characters, which
      // outside a wait would stop the terminal's output until the next.
      static const std::string kControls =
          "\x01\x02\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x12\x14\x15\x16\x17\x18"
          "\x19\x1d\x1e\x1f";
      return std::string(1, kControls[static_cast<std::size_t>(
                                dice.between(0, static_cast<int>(kControls.size()) - 1))]);
    }
    case KeyClass::nul:
      return std::string(1, '\0');
    case KeyClass::del:
      return "\x7f";
    case KeyClass::whole_escape:
      return dice.any(kWholeEscapes);
    case KeyClass::partial_escape: {
      const std::string& whole = dice.any(kWholeEscapes);
      return whole.substr(
          0, static_cast<std::size_t>(dice.between(1, static_cast<int>(whole.size()) - 1)));
    }
    case KeyClass::garbage_escape:
      return garbage_escape(dice);
    case KeyClass::utf8_fragment:
      return utf8_fragment(dice);
    case KeyClass::long_paste:
      return long_paste(dice);
    case KeyClass::interrupt_char:
      return "\x03";
    case KeyClass::break_char:
      return "\x1c";
    case KeyClass::suspend_char:
      return "\x1a";
  }
  return "a";
}

const std::vector<std::pair<KeyClass, int>> kKeyWeights = {
    {KeyClass::plain, 20},
    {KeyClass::control, 10},
    {KeyClass::nul, 5},
    {KeyClass::del, 5},
    {KeyClass::whole_escape, 12},
    {KeyClass::partial_escape, 8},
    {KeyClass::garbage_escape, 8},
    {KeyClass::utf8_fragment, 8},
    {KeyClass::long_paste, 3},
    {KeyClass::interrupt_char, 8},
    {KeyClass::break_char, 2},
    {KeyClass::suspend_char, 5},
};

std::vector<std::pair<int, int>> signal_weights() {
  return {{SIGINT, 14},      {SIGQUIT, 4}, {SIGHUP, 4},  {SIGTERM, 4}, {SIGCONT, 5},
          {SIGWINCH, 4},     {SIGPIPE, 4}, {SIGUSR1, 5}, {SIGUSR2, 3}, {SIGALRM, 4},
          {SIGVTALRM, 2},    {SIGPROF, 2}, {SIGIO, 2},   {SIGPWR, 2},  {SIGXFSZ, 3},
          {SIGSYS, 1},       {SIGXCPU, 1}, {SIGURG, 1},  {SIGCHLD, 1}, {SIGRTMIN, 2},
          {SIGRTMIN + 5, 1}, {SIGKILL, 1}};
}

const std::vector<std::pair<int, int>> kStopWeights = {
    {SIGTSTP, 50}, {SIGTTIN, 15}, {SIGTTOU, 15}, {SIGSTOP, 20}};

void add_signals(std::vector<int>& into, const std::vector<int>& candidates, double p, Dice& dice,
                 const std::vector<int>& not_these = {}) {
  for (const int sig : candidates) {
    bool taken = false;
    for (const int other : not_these) taken = taken || other == sig;
    if (!taken && dice.chance(p)) into.push_back(sig);
  }
}

Environment draw_environment(Dice& dice, const Drawing& drawing) {
  Environment env;
  env.terminal = dice.chance(0.9);
  env.foreground_job = env.terminal && dice.chance(0.5);
  env.hang_up_signalled = !env.terminal || dice.chance(0.75);
  env.foreground_job = env.foreground_job || !env.hang_up_signalled;
  if (env.terminal) {
    env.output = dice.pick<Stream>({{Stream::terminal, 30},
                                    {Stream::stopped_terminal, 8},
                                    {Stream::file, 14},
                                    {Stream::pipe, 10},
                                    {Stream::stalled_pipe, 10},
                                    {Stream::broken_pipe, 6},
                                    {Stream::full, 6},
                                    {Stream::closed, 6},
                                    {Stream::null, 6}});
    env.input = dice.pick<Stream>(
        {{Stream::terminal, 4}, {Stream::null, 2}, {Stream::file, 2}, {Stream::closed, 2}});
  } else {
    env.output = dice.pick<Stream>({{Stream::file, 4},
                                    {Stream::pipe, 3},
                                    {Stream::stalled_pipe, 3},
                                    {Stream::broken_pipe, 1},
                                    {Stream::full, 1},
                                    {Stream::closed, 1},
                                    {Stream::null, 1}});
    env.input = dice.pick<Stream>({{Stream::null, 1}, {Stream::file, 1}, {Stream::closed, 1}});
  }
  add_signals(env.ignored, {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGUSR1, SIGALRM}, 0.06,
              dice);
  add_signals(env.blocked,
              {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGUSR1,
               SIGUSR2, SIGALRM, SIGRTMIN, SIGWINCH},
              0.06, dice, env.ignored);
  // Drawn in every build, so that a seed draws the same plans in each; set where they can be.
  const bool descriptors = dice.chance(0.06);
  const int descriptors_left = dice.between(4, 7);
  if (descriptors && drawing.small_limits) {
    env.limits.push_back({RLIMIT_NOFILE, static_cast<rlim_t>(descriptors_left)});
  }
  const bool address_space = dice.chance(0.05);
  const int pages_more = dice.between(0, 64);
  if (address_space && drawing.small_limits && drawing.smallest_address_space > 0) {
    const auto page = static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    env.limits.push_back(
        {RLIMIT_AS, drawing.smallest_address_space + static_cast<rlim_t>(pages_more) * page});
  }
  if (env.output == Stream::file && dice.chance(0.3)) {
    const std::vector<rlim_t> sizes = {0, 1, 37, 100, 124};
    const rlim_t size = dice.any(sizes);
    if (size > 0 || drawing.small_limits) env.limits.push_back({RLIMIT_FSIZE, size});
  }
  return env;
}

Action draw_action(Dice& dice, const Environment& env, bool first, bool& hung_up) {
  std::vector<std::pair<ActionKind, int>> kinds = {
      {ActionKind::signal, 35}, {ActionKind::stop, 8}, {ActionKind::continue_then_stop, 3}};
  if (env.terminal && !hung_up) {
    kinds.insert(kinds.end(),
                 {{ActionKind::keys, 45}, {ActionKind::resize, 4}, {ActionKind::hang_up, 3}});
  }
  if (env.output == Stream::stopped_terminal) kinds.push_back({ActionKind::resume_output, 4});
  if (env.output == Stream::stalled_pipe) kinds.push_back({ActionKind::release_output, 4});

  Action action;
  action.kind = dice.pick(kinds);
  action.moment = Moment::at_random;
  if (first && dice.chance(0.08)) {
    action.moment = Moment::at_start;
  } else if (dice.chance(0.55) && env.terminal) {
    action.moment = Moment::at_wait;  // without a terminal no wait blocks
  }
  switch (action.kind) {
    case ActionKind::keys:
      // Mostly one key; sometimes a burst of several typed at once.
      for (int i = dice.chance(0.75) ? 1 : dice.between(2, 5); i > 0; --i) {
        const KeyClass keys = dice.pick(kKeyWeights);
        action.key_classes.push_back(keys);
        action.bytes += key_bytes(keys, dice);
      }
      break;
    case ActionKind::signal:
      action.sig = dice.pick(signal_weights());
      break;
    case ActionKind::stop:
      action.sig = dice.pick(kStopWeights);
      break;
    case ActionKind::continue_then_stop:
      action.sig = SIGTSTP;
      break;
    case ActionKind::hang_up:
      hung_up = true;
      break;
    default:
      break;
  }
  return action;
}

}  // namespace

Plan draw_plan(std::uint64_t seed, int run, const Drawing& drawing) {
  Dice dice(mix(seed, run));
  Plan plan;
  plan.seed = seed;
  plan.run = run;
  plan.environment = draw_environment(dice, drawing);
  bool hung_up = false;
  for (int i = dice.between(0, 8); i > 0; --i) {
    plan.actions.push_back(draw_action(dice, plan.environment, plan.actions.empty(), hung_up));
  }
  return plan;
}

const char* name(KeyClass keys) {
  switch (keys) {
    case KeyClass::plain:
      return "plain key";
    case KeyClass::control:
      return "control key";
    case KeyClass::nul:
      return "NUL";
    case KeyClass::del:
      return "DEL";
    case KeyClass::whole_escape:
      return "whole escape sequence";
    case KeyClass::partial_escape:
      return "partial escape sequence";
    case KeyClass::garbage_escape:
      return "garbage escape sequence";
    case KeyClass::utf8_fragment:
      return "UTF-8 fragment";
    case KeyClass::long_paste:
      return "long paste";
    case KeyClass::interrupt_char:
      return "Ctrl+C";
    case KeyClass::break_char:
      return "Ctrl+\\";
    case KeyClass::suspend_char:
      return "Ctrl+Z";
  }
  return "?";
}

const char* name(Stream stream) {
  switch (stream) {
    case Stream::terminal:
      return "terminal";
    case Stream::null:
      return "/dev/null";
    case Stream::file:
      return "file";
    case Stream::pipe:
      return "pipe";
    case Stream::broken_pipe:
      return "pipe, reader gone";
    case Stream::closed:
      return "closed";
    case Stream::full:
      return "/dev/full";
    case Stream::stopped_terminal:
      return "terminal, non-blocking, output stopped";
    case Stream::nonblocking_terminal:
      return "terminal, non-blocking";
    case Stream::stalled_pipe:
      return "pipe, read late";
    case Stream::hung_up_terminal:
      return "another terminal, hung up";
  }
  return "?";
}

const char* name(Moment moment) {
  switch (moment) {
    case Moment::at_start:
      return "at start";
    case Moment::at_wait:
      return "at a wait";
    case Moment::at_random:
      return "at a random moment";
  }
  return "?";
}

const char* name(ActionKind kind) {
  switch (kind) {
    case ActionKind::keys:
      return "keys";
    case ActionKind::signal:
      return "signal";
    case ActionKind::stop:
      return "stop";
    case ActionKind::continue_then_stop:
      return "continue then stop";
    case ActionKind::resize:
      return "resize";
    case ActionKind::hang_up:
      return "hang-up";
    case ActionKind::resume_output:
      return "output resumed";
    case ActionKind::release_output:
      return "pipe read";
  }
  return "?";
}

std::string signal_name(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
#ifdef __GLIBC__
  const char* abbreviation = sigabbrev_np(sig);
  if (abbreviation != nullptr) return std::string("SIG") + abbreviation;
#endif
  return "signal " + std::to_string(sig);
}

namespace {

std::string signal_list(const std::vector<int>& signals) {
  std::string text;
  for (const int sig : signals) text += (text.empty() ? "" : " ") + signal_name(sig);
  return text.empty() ? "none" : text;
}

const char* limit_name(int resource) {
  switch (resource) {
    case RLIMIT_NOFILE:
      return "RLIMIT_NOFILE";
    case RLIMIT_AS:
      return "RLIMIT_AS";
    case RLIMIT_FSIZE:
      return "RLIMIT_FSIZE";
    default:
      return "limit";
  }
}

}  // namespace

std::string describe(const Environment& env) {
  std::ostringstream out;
  out << (env.terminal ? (env.foreground_job ? "terminal, as a shell's foreground job"
                                             : "terminal, leading its own session")
                       : "no terminal")
      << (env.terminal && !env.hang_up_signalled ? ", whose leader passes no SIGHUP on" : "")
      << "; input " << name(env.input) << ", output " << name(env.output) << "; ignored "
      << signal_list(env.ignored) << "; blocked " << signal_list(env.blocked) << "; limits";
  if (env.limits.empty()) out << " none";
  for (const auto& limit : env.limits)
    out << ' ' << limit_name(limit.resource) << '=' << limit.value;
  return out.str();
}

std::string describe(const Action& action) {
  std::ostringstream out;
  out << name(action.moment) << ": " << name(action.kind);
  if (action.kind == ActionKind::keys) {
    out << " (";
    for (std::size_t i = 0; i < action.key_classes.size(); ++i) {
      out << (i > 0 ? ", " : "") << name(action.key_classes[i]);
    }
    out << ") "
        << (action.bytes.size() > 60 ? e2e::escaped(action.bytes.substr(0, 60)) + "..."
                                     : e2e::escaped(action.bytes));
  }
  if (action.sig != 0) out << ' ' << signal_name(action.sig);
  return out.str();
}

}  // namespace campaign
