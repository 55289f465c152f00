// The randomized campaign: runs the real program many times, each run drawn from the campaign's
// seed and its own number (environment, keys, signals, hang-ups, limits, at random moments), and
// judges each by the invariants of judge.h. Bounded in runs and in time; each run is logged as it
// begins and ends, every failing run with its transcript and the line that replays it alone.
//   CAMPAIGN_SEED           the seed (default: a fresh one, printed)
//   CAMPAIGN_RUNS           how many runs at most, from run 0 on (default 150)
//   CAMPAIGN_SECONDS        no run begins after this many seconds (default 50)
//   CAMPAIGN_JOBS           runs at once (default: up to 4, no more than the processors)
//   CAMPAIGN_RECORDED_RUNS  runs of the seed that once found a fault, run first, blanks between
//   CAMPAIGN_RUN            replays that one run of the seed, with its transcript
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "address_space.h"
#include "execution.h"
#include "judge.h"
#include "model.h"
#include "plan.h"
#include "program_run.h"

namespace campaign {
namespace {

std::optional<unsigned long long> number_from(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::strtoull(text, nullptr, 0);
}

struct Result {
  Plan plan;
  Observation seen;
  std::vector<Verdict> verdicts;
  bool failed() const {
    return std::any_of(verdicts.begin(), verdicts.end(),
                       [](const Verdict& v) { return v.kind == Verdict::Kind::broken; });
  }
};

Result one_run(std::uint64_t seed, int run, const Drawing& drawing) {
  Result result;
  result.plan = draw_plan(seed, run, drawing);
  result.seen = execute(result.plan);
  result.verdicts = judge(result.plan, result.seen);
  return result;
}

std::string replay_command(std::uint64_t seed, int run, const char* program) {
  return "CAMPAIGN_SEED=" + std::to_string(seed) + " CAMPAIGN_RUN=" + std::to_string(run) + " " +
         program;
}

void print_run(const Result& result, const char* program) {
  std::printf("---- run %d of seed %llu\n", result.plan.run,
              static_cast<unsigned long long>(result.plan.seed));
  for (const auto& line : result.seen.transcript) std::printf("  %s\n", line.c_str());
  for (const Verdict& verdict : result.verdicts) {
    const char* kind = verdict.kind == Verdict::Kind::held     ? "held  "
                       : verdict.kind == Verdict::Kind::broken ? "BROKEN"
                                                               : "out of reach";
    std::printf("  %s  %s%s%s\n", kind, verdict.invariant, verdict.detail.empty() ? "" : ": ",
                verdict.detail.c_str());
  }
  std::printf("  replay: %s\n", replay_command(result.plan.seed, result.plan.run, program).c_str());
}

// The run numbers of a list such as "85 148", each once.
std::vector<int> run_list(const char* text) {
  std::vector<int> runs;
  for (const char* at = text; at != nullptr && *at != '\0';) {
    char* end = nullptr;
    const long run = std::strtol(at, &end, 10);
    if (end == at) break;
    if (std::find(runs.begin(), runs.end(), static_cast<int>(run)) == runs.end()) {
      runs.push_back(static_cast<int>(run));
    }
    at = end;
  }
  return runs;
}

// The runs' numbers in the order they are run: the recorded ones, then 0 to `runs` - 1 without
// them.
std::vector<int> run_order(const std::vector<int>& recorded, int runs) {
  std::vector<int> order = recorded;
  for (int run = 0; run < runs; ++run) {
    if (std::find(recorded.begin(), recorded.end(), run) == recorded.end()) order.push_back(run);
  }
  return order;
}

// How often each class of hostile input came, and how the runs ended.
class Tally {
 public:
  void count(const Result& result) {
    const Environment& env = result.plan.environment;
    add("standard output", name(env.output));
    add("standard input", name(env.input));
    add("terminal", !env.terminal ? "none" : env.foreground_job ? "foreground job" : "own session");
    for (const int sig : env.ignored) add("ignored at start", signal_name(sig));
    for (const int sig : env.blocked) add("blocked at start", signal_name(sig));
    for (const auto& limit : env.limits) {
      add("resource limit", limit.resource == RLIMIT_NOFILE ? "RLIMIT_NOFILE"
                            : limit.resource == RLIMIT_AS   ? "RLIMIT_AS"
                                                            : "RLIMIT_FSIZE");
    }
    for (const Action& action : result.plan.actions) {
      add("action", std::string(name(action.kind)) + ", " + name(action.moment));
      for (const KeyClass keys : action.key_classes) add("key", name(keys));
      if (action.kind == ActionKind::keys && action.key_classes.size() > 1) add("key", "burst");
      if (action.sig != 0) add("signal from outside", signal_name(action.sig));
      if (action.kind == ActionKind::continue_then_stop) add("signal from outside", "SIGCONT");
    }
    if (result.seen.end) {
      std::string end = result.seen.end->signaled
                            ? "killed by " + signal_name(result.seen.end->value)
                            : "exit status " + std::to_string(result.seen.end->value);
      add("end", end + (result.seen.end->core ? " (core)" : ""));
    } else {
      add("end", result.seen.start_error.empty() ? "none" : "not started");
    }
    for (const Verdict& verdict : result.verdicts) {
      if (verdict.kind == Verdict::Kind::broken) add("invariant broken", verdict.invariant);
      if (verdict.kind == Verdict::Kind::out_of_reach) add("out of reach", verdict.reach->name);
    }
  }

  void print() const {
    for (const auto& [category, names] : counts_) {
      std::printf("%s:\n", category.c_str());
      for (const auto& [what, n] : names) std::printf("  %6d  %s\n", n, what.c_str());
    }
  }

 private:
  void add(const std::string& category, const std::string& what) { ++counts_[category][what]; }
  std::map<std::string, std::map<std::string, int>> counts_;
};

// The runs' files, a core among them, go to a directory of the campaign's own.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string path = std::filesystem::temp_directory_path() / "campaign-XXXXXX";
    if (mkdtemp(path.data()) != nullptr) {
      path_ = path;
      setenv("TMPDIR", path_.c_str(), 1);
    }
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
};

int run_campaign(const char* program) {
#ifndef __linux__
  // Every observation of a run is read from /proc.
  std::printf("campaign: skipped, it watches the program through /proc\n");
  return 77;  // CTest's SKIP_RETURN_CODE for it
#endif
  const ScratchDirectory scratch;
  const std::uint64_t seed =
      number_from("CAMPAIGN_SEED")
          .value_or(std::random_device{}() * 65536ULL + std::random_device{}());
  Drawing drawing;
  drawing.small_limits = !e2e::program_is_sanitized();
  if (drawing.small_limits) {
    drawing.smallest_address_space = e2e::smallest_address_space_to_wait().value_or(0);
  }

  if (const auto replay = number_from("CAMPAIGN_RUN")) {
    const Result result = one_run(seed, static_cast<int>(*replay), drawing);
    print_run(result, program);
    return result.failed() ? 1 : 0;
  }

  const int runs = static_cast<int>(number_from("CAMPAIGN_RUNS").value_or(150));
  const auto seconds = std::chrono::seconds(number_from("CAMPAIGN_SECONDS").value_or(50));
  const int processors = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  const int jobs = static_cast<int>(number_from("CAMPAIGN_JOBS").value_or(std::min(4, processors)));
  const std::vector<int> recorded = run_list(std::getenv("CAMPAIGN_RECORDED_RUNS"));
  const std::vector<int> order = run_order(recorded, runs);
  std::string recorded_text;
  for (const int run : recorded) recorded_text += " " + std::to_string(run);
  const std::string first =
      recorded.empty() ? "" : "recorded runs" + recorded_text + " first, then ";
  std::printf(
      "campaign: seed %llu, %sup to %d runs from run 0, none begun after %lld s, %d at once\n",
      static_cast<unsigned long long>(seed), first.c_str(), runs,
      static_cast<long long>(seconds.count()), jobs);
  std::printf("  replay one run alone: CAMPAIGN_SEED=%llu CAMPAIGN_RUN=<run> %s\n",
              static_cast<unsigned long long>(seed), program);
  std::fflush(stdout);

  // Each run is logged as it begins and as it ends, so that a log cut short (by a test's timeout)
  // still tells which runs were under way.
  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::vector<Result> results;
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      for (;;) {
        if (std::chrono::steady_clock::now() - start >= seconds) return;
        const std::size_t index = next.fetch_add(1);
        if (index >= order.size()) return;
        const int run = order[index];
        {
          std::lock_guard guard(lock);
          std::printf("  run %d begins: %s\n", run, replay_command(seed, run, program).c_str());
          std::fflush(stdout);
        }
        const auto began = std::chrono::steady_clock::now();
        Result result = one_run(seed, run, drawing);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        std::lock_guard guard(lock);
        if (result.failed()) {
          print_run(result, program);
        } else {
          std::printf("  run %d passed in %.1f s\n", run, took.count());
        }
        std::fflush(stdout);
        results.push_back(std::move(result));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  std::sort(results.begin(), results.end(),
            [](const Result& a, const Result& b) { return a.plan.run < b.plan.run; });

  Tally tally;
  std::vector<int> failed;
  for (const Result& result : results) {
    tally.count(result);
    if (result.failed()) failed.push_back(result.plan.run);
  }
  tally.print();
  std::printf("out of reach of any program, counted, not failed:\n");
  for (const OutOfReach* reach : kOutOfReach) std::printf("  %s: %s\n", reach->name, reach->reason);
  std::printf("campaign: seed %llu, %zu runs in %.1f s\n", static_cast<unsigned long long>(seed),
              results.size(), took.count());
  if (results.size() < order.size()) {
    std::printf("campaign: the time bound of %lld s left %zu runs unbegun, from run %d on\n",
                static_cast<long long>(seconds.count()), order.size() - results.size(),
                order[results.size()]);
  }
  for (const int run : failed) {
    std::printf("campaign: run %d failed; replay: %s\n", run,
                replay_command(seed, run, program).c_str());
  }
  std::printf("campaign: %zu passed, %zu failed\n", results.size() - failed.size(), failed.size());
  return failed.empty() ? 0 : 1;
}

}  // namespace
}  // namespace campaign

int main(int, char** argv) {
  return campaign::run_campaign(argv[0]);
}
