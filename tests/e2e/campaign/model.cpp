#include "model.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace campaign {

bool ends_by_default(int sig) {
  switch (sig) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return false;
    default:
      return true;
  }
}

bool dumps_core_by_default(int sig) {
  switch (sig) {
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGSYS:
      return true;
    default:
      return false;
  }
}

bool ignored_at_start(const Plan& plan, int sig) {
  const auto& ignored = plan.environment.ignored;
  return std::find(ignored.begin(), ignored.end(), sig) != ignored.end();
}

int interrupts_sent(const Plan& plan, const Observation& seen) {
  if (ignored_at_start(plan, SIGINT)) return 0;
  return static_cast<int>(std::count_if(seen.sent.begin(), seen.sent.end(),
                                        [](const Sent& s) { return s.sig == SIGINT; }));
}

std::vector<AllowedEnd> allowed_ends(const Plan& plan, const Observation& seen) {
  std::vector<AllowedEnd> allowed;
  const auto allow = [&](const e2e::ExitStatus& status, std::string why,
                         const OutOfReach* reach = nullptr) {
    for (auto& known : allowed) {
      if (known.status != status) continue;
      if (known.reach != nullptr && reach == nullptr) known = {status, std::move(why), nullptr};
      return;
    }
    allowed.push_back({status, std::move(why), reach});
  };

  bool ordinary = true;
  for (const Sent& sent : seen.sent) {
    // Before the exec even, where it is not yet ignored.
    if (sent.before_runtime && ends_by_default(sent.sig)) {
      allow(e2e::killed_by(sent.sig),
            signal_name(sent.sig) + " may have come before the runtime's start-up",
            &kBeforeTheRuntime);
    }
    // Signals that end nothing: caught and ignored by the runtime, or harmless by default.
    if (ignored_at_start(plan, sent.sig) || sent.sig == SIGPIPE || sent.sig == SIGXFSZ ||
        !ends_by_default(sent.sig)) {
      continue;
    }
    if (sent.sig == SIGINT) {
      allow(e2e::exited(3), "an interrupt event ran the handler, and the raise found the default");
      allow(e2e::killed_by(SIGINT), "an interrupt event found the default");
    } else {
      allow(e2e::killed_by(sent.sig), signal_name(sent.sig) + " was sent");
    }
    if (sent.before_exit) ordinary = false;
  }
  if (ordinary) allow(e2e::exited(0), "the ordinary exit");
  for (const auto& limit : plan.environment.limits) {
    if ((limit.resource == RLIMIT_NOFILE && limit.value <= 4) || limit.resource == RLIMIT_AS) {
      allow(e2e::exited(13), "the console callback cannot be set up under this limit");
    }
  }
  return allowed;
}

}  // namespace campaign
