// How fast a program answers keys on a terminal: from the key typed until the whole next message is
// read back. The program and the reference both write a first message and then answer two keys with
// the announcement and the handler message; a third key ends them.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <string_view>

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
constexpr double kLatencyGoal = 1.2;
constexpr double kEscapeGoalSeconds = 0.050;

using AnswerTimes = std::array<double, 2>;

// One session: the first message, two keys answered and timed, a third key, exit status 0. Yields
// nothing when the program does not behave so, with the reason in `failure`.
std::optional<AnswerTimes> answer_keys(const std::string& path, std::string_view key,
                                       std::string& failure) {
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

Row latency_row(const Setup& setup) {
  Row row{"Key latency on a terminal (key -> whole next message)",
          "",
          "",
          "",
          "<= " + format_ratio(kLatencyGoal),
          ""};
  std::vector<double> ratios, program_seconds, reference_seconds;
  std::string failure;
  // Alternates the two programs, A B then B A, so that neither always runs second.
  for (int i = -kWarmUpSessions; i < setup.sessions; ++i) {
    std::optional<AnswerTimes> a, b;
    if (i % 2 == 0) {
      a = answer_keys(setup.program, kKey, failure);
      b = answer_keys(setup.key_reply, kKey, failure);
    } else {
      b = answer_keys(setup.key_reply, kKey, failure);
      a = answer_keys(setup.program, kKey, failure);
    }
    if (!a || !b) {
      row.result =
          "not measured: " + std::string(!a ? "the program: " : "the reference: ") + failure;
      return row;
    }
    if (i < 0) continue;
    for (std::size_t k = 0; k < kAnswers.size(); ++k) {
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
  row.result = verdict(ratio <= kLatencyGoal);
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
    const auto times = answer_keys(setup.program, kEscape, failure);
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
  return {latency_row(setup), escape_row(setup)};
}

}  // namespace bench
