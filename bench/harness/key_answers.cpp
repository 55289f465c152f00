// How fast a program answers keys on a terminal: from the key typed until the whole next message is
// read back. The program and the reference both write a first message and then answer two keys with
// the announcement and the handler message; a third key ends them. Warm keys come as soon as the
// wait has begun; the first key of a session comes after the terminal has been idle a while, as a
// person types it.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <thread>

#include "../reference/messages.h"
#include "clock.h"
#include "figures.h"
#include "median.h"
#include "pty_session.h"
#include "terminal_keys/key_decoder.h"

namespace bench {

namespace {

constexpr std::string_view kHandlerMessage = BENCH_HANDLER_MESSAGE;
constexpr std::string_view kAnnouncement = BENCH_ANNOUNCEMENT;
constexpr std::array<std::string_view, 2> kAnswers = {kAnnouncement, kHandlerMessage};
constexpr std::string_view kKey = "x";
constexpr std::string_view kEscape = "\x1b";
constexpr int kWarmUpSessions = 5;
// Over the same-work reference, and over libtermkey used per wait for the first key.
constexpr double kLatencyGoal = 1.05;
constexpr double kLibraryLatencyGoal = 1.02;
constexpr double kEscapeGoalSeconds = 0.050;
// How long the terminal is idle before the first key of a session in the first-key row.
constexpr auto kIdleBeforeFirstKey = std::chrono::milliseconds(100);

using AnswerTimes = std::array<double, 2>;

// One session: the first message, two keys answered and timed, a third key, exit status 0; the
// first key after `idle` more once the wait has begun. Yields nothing when the program does not
// behave so, with the reason in `failure`.
std::optional<AnswerTimes> answer_keys(const std::string& path, std::string_view key,
                                       std::chrono::milliseconds idle, std::string& failure) {
  PtySession session;
  if (!session.start({path})) {
    failure = "no pseudo-terminal";
    return std::nullopt;
  }
  if (!session.read_back(session.as_delivered(kHandlerMessage))) {
    failure = "the first message did not come";
    return std::nullopt;
  }
  AnswerTimes times{};
  for (std::size_t k = 0; k < kAnswers.size(); ++k) {
    if (!session.wait_for_key_mode()) {
      failure = "the terminal was never switched to single keys";
      return std::nullopt;
    }
    if (k == 0) std::this_thread::sleep_for(idle);
    const Clock::time_point sent = session.send(key);
    const auto answered = session.read_back(session.as_delivered(kAnswers[k]));
    if (!answered) {
      failure = "a key was not answered with the next message";
      return std::nullopt;
    }
    times[k] = seconds_between(sent, *answered);
  }
  if (!session.wait_for_key_mode()) {
    failure = "the last wait did not come";
    return std::nullopt;
  }
  session.send(kKey);
  const auto status = session.finish();
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    failure = "it did not end with exit status 0 after the last key";
    return std::nullopt;
  }
  return times;
}

// A reference to measure the program against, and the goal of the ratio (none when 0).
struct Reference {
  std::string path;
  double goal;
  std::string missing;  // why there is no such program, when `path` is empty
};

// The program against `reference` over `sessions` paired sessions, the first key after `idle`;
// the two keys of each session timed, or only the first.
Row latency_row(const Setup& setup, const Reference& reference, std::string figure, int sessions,
                std::chrono::milliseconds idle, bool first_key_only) {
  Row row{std::move(figure),
          "",
          "",
          "",
          reference.goal > 0 ? "<= " + format_ratio(reference.goal) : "",
          ""};
  if (reference.path.empty()) {
    row.result = "not measured: " + reference.missing;
    return row;
  }
  const std::size_t keys = first_key_only ? 1 : kAnswers.size();
  std::vector<double> ratios, program_seconds, reference_seconds;
  std::string failure;
  // Alternates the two programs, A B then B A, so that neither always runs second.
  for (int i = -kWarmUpSessions; i < sessions; ++i) {
    std::optional<AnswerTimes> a, b;
    if (i % 2 == 0) {
      a = answer_keys(setup.program, kKey, idle, failure);
      b = answer_keys(reference.path, kKey, idle, failure);
    } else {
      b = answer_keys(reference.path, kKey, idle, failure);
      a = answer_keys(setup.program, kKey, idle, failure);
    }
    if (!a || !b) {
      row.result =
          "not measured: " + std::string(!a ? "the program: " : "the reference: ") + failure;
      return row;
    }
    if (i < 0) continue;
    for (std::size_t k = 0; k < keys; ++k) {
      ratios.push_back((*a)[k] / (*b)[k]);
      program_seconds.push_back((*a)[k]);
      reference_seconds.push_back((*b)[k]);
    }
  }
  if (ratios.empty()) {
    row.result = "not measured: no sessions";
    return row;
  }
  row.program = format_seconds(median(program_seconds));
  row.reference = format_seconds(median(reference_seconds));
  const double ratio = median(ratios);
  row.value = format_ratio(ratio);
  row.result = reference.goal > 0 ? verdict(ratio <= reference.goal) : "for comparison";
  return row;
}

Row escape_row(const Setup& setup) {
  Row row{"Lone ESC until its wait ends (deadline " +
              std::to_string(rt::terminal_keys::kEscapeDeadlineMs) + " ms)",
          "",
          "",
          "",
          "<= " + format_seconds(kEscapeGoalSeconds),
          ""};
  std::vector<double> seconds;
  std::string failure;
  for (int i = 0; i < setup.escape_sessions; ++i) {
    const auto times = answer_keys(setup.program, kEscape, std::chrono::milliseconds(0), failure);
    if (!times) {
      row.result = "not measured: " + failure;
      return row;
    }
    seconds.insert(seconds.end(), times->begin(), times->end());
  }
  if (seconds.empty()) {
    row.result = "not measured: no sessions";
    return row;
  }
  const double typical = median(seconds);
  row.program = format_seconds(typical) + " (max " +
                format_seconds(*std::max_element(seconds.begin(), seconds.end())) + ")";
  row.value = format_seconds(typical);
  row.result = verdict(typical <= kEscapeGoalSeconds);
  // Sooner than the deadline means the wait did not wait for the rest of a sequence at all.
  if (typical < rt::terminal_keys::kEscapeDeadlineMs * 1e-3)
    row.result += ", but sooner than the deadline";
  return row;
}

}  // namespace

std::vector<Row> key_rows(const Setup& setup) {
  const Reference same_work{setup.key_reply, kLatencyGoal, ""};
  const Reference termkey{setup.key_termkey, kLibraryLatencyGoal,
                          "no libtermkey reference (apt-get install libtermkey-dev)"};
  const Reference ncurses{setup.key_ncurses, 0,
                          "no ncurses reference (apt-get install libncurses-dev)"};
  const std::string first_key = "Key latency, the first key after " +
                                std::to_string(kIdleBeforeFirstKey.count()) + " ms idle";
  return {latency_row(setup, same_work,
                      "Key latency on a terminal, warm keys (key -> whole next message)",
                      setup.sessions, std::chrono::milliseconds(0), false),
          latency_row(setup, same_work, first_key, setup.idle_sessions, kIdleBeforeFirstKey, true),
          latency_row(setup, termkey, first_key + ", over libtermkey per wait", setup.idle_sessions,
                      kIdleBeforeFirstKey, true),
          latency_row(setup, ncurses, first_key + ", over ncurses per wait", setup.idle_sessions,
                      kIdleBeforeFirstKey, true),
          escape_row(setup)};
}

}  // namespace bench
