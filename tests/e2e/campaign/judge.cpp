#include "judge.h"

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <sstream>
#include <string_view>

#include "messages.h"
#include "model.h"

namespace campaign {

namespace {

using Kind = Verdict::Kind;

Verdict held(const char* invariant) {
  return {invariant, Kind::held, {}};
}
Verdict broken(const char* invariant, std::string detail) {
  return {invariant, Kind::broken, std::move(detail)};
}
Verdict out_of_reach(const char* invariant, const OutOfReach& reach, std::string detail) {
  return {invariant, Kind::out_of_reach, std::move(detail), &reach};
}

bool was_sent(const Observation& seen, int sig) {
  for (const Sent& sent : seen.sent) {
    if (sent.sig == sig) return true;
  }
  return false;
}

bool sent_before_runtime(const Observation& seen, int sig) {
  for (const Sent& sent : seen.sent) {
    if (sent.sig == sig && sent.before_runtime) return true;
  }
  return false;
}

bool has_limit(const Plan& plan, int resource) {
  for (const auto& limit : plan.environment.limits) {
    if (limit.resource == resource) return true;
  }
  return false;
}

// The messages a run wrote, in order: 'H' for the handler's, 'A' for the announcement; nothing
// when the bytes are not whole messages one after the other.
std::optional<std::string> messages_in(std::string_view bytes) {
  std::string order;
  while (!bytes.empty()) {
    if (bytes.starts_with(e2e::kHandlerMessage)) {
      order += 'H';
      bytes.remove_prefix(e2e::kHandlerMessage.size());
    } else if (bytes.starts_with(e2e::kAnnouncement)) {
      order += 'A';
      bytes.remove_prefix(e2e::kAnnouncement.size());
    } else {
      return std::nullopt;
    }
  }
  return order;
}

// The orders of messages the program may write: the direct call's and the event handlers' before
// the announcement, then the raise's and the event handlers'; an ordinary exit writes three, one
// of them the announcement (an event between the registrations stands in for the direct call, and
// its message may come after the announcement).
bool order_allowed(const std::string& order, int interrupts, const e2e::ExitStatus& end) {
  const auto announcement = order.find('A');
  if (announcement != std::string::npos && order.find('A', announcement + 1) != std::string::npos) {
    return false;
  }
  const auto before =
      static_cast<int>(announcement == std::string::npos ? order.size() : announcement);
  const int after = static_cast<int>(order.size()) - before - (announcement != std::string::npos);
  if (before > 1 + interrupts || after > 1 + interrupts) return false;
  if (end == e2e::exited(0)) return order == "HAH" || order == "AHH";
  if (end == e2e::exited(3)) return announcement != std::string::npos;
  return true;
}

std::string describe_end(const e2e::ExitStatus& end) {
  std::ostringstream out;
  e2e::PrintTo(end, &out);
  return out.str();
}

// It ends once enough keys are given: after the plan, a key at each wait, a continue for each
// stop, the output let go; within a bounded number of keys and time.
Verdict ends_once_enough_keys_are_given(const Plan&, const Observation& seen) {
  const char* name = "ends once enough keys are given";
  if (seen.end) return held(name);
  return broken(name, "still running after " + std::to_string(seen.keys_to_end) + " keys");
}

// Its exit status is one that docs/signals.md allows for what was sent.
Verdict exit_status_is_allowed(const Plan& plan, const Observation& seen) {
  const char* name = "exit status allowed for what was sent";
  if (!seen.end) return held(name);
  e2e::ExitStatus status = *seen.end;
  status.core = false;
  if (has_limit(plan, RLIMIT_AS) && status == e2e::exited(127)) {
    return out_of_reach(name, kBeforeTheRuntime, "the program could not be loaded");
  }
  std::string allowed;
  for (const AllowedEnd& end : allowed_ends(plan, seen)) {
    if (end.status == status && end.reach != nullptr) {
      return out_of_reach(name, *end.reach, end.why);
    }
    if (end.status == status) return held(name);
    allowed += "\n    " + describe_end(end.status) + ": " + end.why;
  }
  return broken(name, describe_end(*seen.end) + "; allowed:" + allowed);
}

// No core, but from a signal whose default leaves one sent from outside (not the break).
Verdict leaves_no_core(const Plan&, const Observation& seen) {
  const char* name = "no core";
  if (!seen.end || !seen.end->core) return held(name);
  const int sig = seen.end->value;
  if (sent_before_runtime(seen, sig)) {
    return out_of_reach(name, kBeforeTheRuntime,
                        signal_name(sig) + " may have come before the runtime's start-up");
  }
  if (sig != SIGQUIT && dumps_core_by_default(sig) && was_sent(seen, sig)) return held(name);
  return broken(name, describe_end(*seen.end));
}

// The terminal's mode afterwards is the mode from before.
Verdict mode_after_is_mode_before(const Plan&, const Observation& seen) {
  const char* name = "terminal mode afterwards as before";
  if (!seen.mode_after_as_before || *seen.mode_after_as_before) return held(name);
  if (seen.end && *seen.end == e2e::killed_by(SIGKILL)) {
    return out_of_reach(name, kKilled, "left in " + seen.mode_after);
  }
  return broken(name, "left in " + seen.mode_after);
}

// During a stop the terminal's mode is the mode from before.
Verdict mode_during_stops_is_mode_before(const Plan&, const Observation& seen) {
  const char* name = "terminal mode during a stop as before";
  for (const StopSeen& stop : seen.stops) {
    if (stop.mode_as_before) continue;
    if (stop.cause == SIGSTOP) {
      return out_of_reach(name, kStoppedUncaught, "stopped in " + stop.mode);
    }
    return broken(name, "stopped by " + signal_name(stop.cause) + " in " + stop.mode);
  }
  return held(name);
}

// The terminal shows whole messages only, in an allowed order.
Verdict screen_shows_whole_messages_in_order(const Plan& plan, const Observation& seen) {
  const char* name = "the terminal shows whole messages in an allowed order";
  if (!seen.screen_seen || !seen.end) return held(name);
  const auto order = messages_in(seen.screen);
  if (!order) return broken(name, "showed " + e2e::escaped(seen.screen));
  if (!order_allowed(*order, interrupts_sent(plan, seen), *seen.end)) {
    return broken(name,
                  "showed the messages " + *order + " and ended with " + describe_end(*seen.end));
  }
  return held(name);
}

// A file or pipe holds the 125 bytes after exit 0 (as many as the file size limit lets it) and
// nothing otherwise.
Verdict output_holds_everything_or_nothing(const Plan& plan, const Observation& seen) {
  const char* name = "a file or pipe holds 125 bytes after exit 0, else nothing";
  if (!seen.output_seen || !seen.end) return held(name);
  if (!(*seen.end == e2e::exited(0))) {
    if (seen.output.empty()) return held(name);
    if (*seen.end == e2e::killed_by(SIGKILL)) {
      return out_of_reach(name, kKilled, "holds " + std::to_string(seen.output.size()) + " bytes");
    }
    return broken(name, "holds " + e2e::escaped(seen.output) + " after " + describe_end(*seen.end));
  }
  std::size_t room = std::string::npos;
  for (const auto& limit : plan.environment.limits) {
    if (limit.resource == RLIMIT_FSIZE) room = limit.value;
  }
  const std::string handler(e2e::kHandlerMessage);
  const std::string announcement(e2e::kAnnouncement);
  for (const std::string& whole :
       {handler + announcement + handler, announcement + handler + handler}) {
    if (seen.output == whole.substr(0, room)) return held(name);
  }
  return broken(name, "holds " + e2e::escaped(seen.output) + " after exit status 0");
}

// Nothing of the run is left running once it has ended.
Verdict nothing_left_running(const Plan&, const Observation& seen) {
  const char* name = "nothing left running";
  if (seen.left_running.empty()) return held(name);
  std::string pids;
  for (const pid_t pid : seen.left_running) pids += " " + std::to_string(pid);
  return broken(name, "still running:" + pids);
}

}  // namespace

std::vector<Verdict> judge(const Plan& plan, const Observation& seen) {
  using Invariant = Verdict (*)(const Plan&, const Observation&);
  static constexpr Invariant kInvariants[] = {
      ends_once_enough_keys_are_given,
      exit_status_is_allowed,
      leaves_no_core,
      mode_after_is_mode_before,
      mode_during_stops_is_mode_before,
      screen_shows_whole_messages_in_order,
      output_holds_everything_or_nothing,
      nothing_left_running,
  };
  std::vector<Verdict> verdicts;
  if (!seen.start_error.empty()) {
    verdicts.push_back(broken("the run starts", seen.start_error));
    return verdicts;
  }
  if (!seen.driver_error.empty()) {
    verdicts.push_back(broken("the driver carries out the plan (a test error, not the program's)",
                              seen.driver_error));
    return verdicts;
  }
  for (const Invariant invariant : kInvariants) verdicts.push_back(invariant(plan, seen));
  return verdicts;
}

}  // namespace campaign
