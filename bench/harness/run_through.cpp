// The run without a terminal: every key wait yields at once and the program runs straight through,
// its 125 bytes going to a file in one write at the end.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../reference/messages.h"
#include "clock.h"
#include "detached_run.h"
#include "figures.h"
#include "median.h"

namespace bench {

namespace {

constexpr std::string_view kRunOutput = BENCH_RUN_OUTPUT;
constexpr int kWarmUpPairs = 20;
constexpr int kMemoryRuns = 21;  // each program's peak hardly varies: a few runs give its median
constexpr double kGoal = 1.3;

// A file that one program at a time writes its output to, emptied before each run.
class RunFile {
 public:
  explicit RunFile(const std::string& path)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;
  ~RunFile() {
    if (fd_ >= 0) close(fd_);
  }

  int fd() const { return fd_; }

  bool empty_it() { return fd_ >= 0 && ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0; }

  std::string contents() const {
    char text[256];
    const ssize_t size = pread(fd_, text, sizeof text, 0);
    return std::string(text, size > 0 ? static_cast<std::size_t>(size) : 0);
  }

 private:
  int fd_;
};

// Runs a program on its own output file and checks each run: exit status 0 and the 125 bytes.
class Runner {
 public:
  Runner(const std::string& path, const std::string& output) : path_(path), output_(output) {}

  bool usable() const { return output_.fd() >= 0; }

  Finished run() {
    if (!output_.empty_it()) return {};
    return checked(run_detached({path_}, output_.fd()));
  }

  // Runs it under the launcher that reports its peak memory; yields the peak in KiB, or -1.
  long peak_memory(const std::string& launcher, RunFile& report) {
    if (!output_.empty_it() || !report.empty_it()) return -1;
    const Finished finished = checked(run_detached({launcher, path_}, output_.fd(), report.fd()));
    const std::string text = report.contents();
    return finished.started && !text.empty() ? std::atol(text.c_str()) : -1;
  }

  int bad_runs() const { return bad_runs_; }

 private:
  Finished checked(const Finished& finished) {
    const bool as_expected = finished.started && WIFEXITED(finished.status) &&
                             WEXITSTATUS(finished.status) == 0 && output_.contents() == kRunOutput;
    if (!as_expected) ++bad_runs_;
    return finished;
  }

  std::string path_;
  RunFile output_;
  int bad_runs_ = 0;
};

struct Paired {
  std::vector<double> ratios;
  std::vector<double> program_seconds, reference_seconds;
  std::vector<long> program_kib, reference_kib;
  int bad_program_runs = 0;
  int bad_reference_runs = 0;
};

// Runs `first` then `second` for even `i`, the other way round for odd `i`, so that neither of two
// alternating programs always runs second.
template <typename First, typename Second>
void in_turn(int i, First&& first, Second&& second) {
  if (i % 2 == 0) {
    first();
    second();
  } else {
    second();
    first();
  }
}

Paired run_pairs(const std::string& program, const std::string& reference, const Setup& setup,
                 bool with_memory) {
  Paired paired;
  Runner a(program, setup.work_dir + "/run-through.out");
  Runner b(reference, setup.work_dir + "/run-through-reference.out");
  if (!a.usable() || !b.usable()) return paired;
  for (int i = -kWarmUpPairs; i < setup.pairs; ++i) {
    Finished from_a, from_b;
    in_turn(
        i, [&] { from_a = a.run(); }, [&] { from_b = b.run(); });
    if (a.bad_runs() + b.bad_runs() > 0) break;  // no figure comes of it: stop at once
    if (i < 0 || !from_a.started || !from_b.started) continue;
    paired.ratios.push_back(from_a.seconds / from_b.seconds);
    paired.program_seconds.push_back(from_a.seconds);
    paired.reference_seconds.push_back(from_b.seconds);
  }
  if (with_memory) {
    RunFile report(setup.work_dir + "/peak-memory.report");
    for (int i = 0; i < kMemoryRuns && report.fd() >= 0 && a.bad_runs() + b.bad_runs() == 0; ++i) {
      long from_a = -1, from_b = -1;
      in_turn(
          i, [&] { from_a = a.peak_memory(setup.peak_rss, report); },
          [&] { from_b = b.peak_memory(setup.peak_rss, report); });
      if (from_a < 0 || from_b < 0) continue;
      paired.program_kib.push_back(from_a);
      paired.reference_kib.push_back(from_b);
    }
  }
  paired.bad_program_runs = a.bad_runs();
  paired.bad_reference_runs = b.bad_runs();
  return paired;
}

std::string not_measured(const Paired& paired) {
  if (paired.bad_program_runs > 0) {
    return "not measured: a run without exit status 0 and the 125 bytes";
  }
  if (paired.bad_reference_runs > 0) return "not measured: the reference misbehaved";
  if (paired.ratios.empty()) return "not measured: the programs could not be run";
  return "";
}

Row time_row(const std::string& figure, const Paired& paired, bool with_goal) {
  Row row{figure, "", "", "", with_goal ? "<= " + format_ratio(kGoal) : "", ""};
  row.result = not_measured(paired);
  if (!row.result.empty()) return row;
  row.program = format_seconds(median(paired.program_seconds));
  row.reference = format_seconds(median(paired.reference_seconds));
  const double ratio = median(paired.ratios);
  row.value = format_ratio(ratio);
  row.result = with_goal ? verdict(ratio <= kGoal) : "for comparison";
  return row;
}

Row memory_row(const Paired& paired) {
  Row row{"Peak resident memory in the run-through (ru_maxrss)", "", "", "", "", ""};
  row.result = not_measured(paired);
  if (!row.result.empty()) return row;
  if (paired.program_kib.empty()) {
    row.result = "not measured: the launcher reported nothing";
    return row;
  }
  const double program = median(paired.program_kib);
  const double reference = median(paired.reference_kib);
  row.program = std::to_string(static_cast<long>(program)) + " KiB";
  row.reference = std::to_string(static_cast<long>(reference)) + " KiB";
  row.value = format_ratio(program / reference);
  row.result = "no goal";
  return row;
}

}  // namespace

std::vector<Row> run_through_rows(const Setup& setup) {
  const Paired paired = run_pairs(setup.program, setup.write_once, setup, true);
  std::vector<Row> rows{
      time_row("Run-through, no terminal, stdout to a file (wall time)", paired, true)};
  if (!setup.dynamic_program.empty()) {
    const Paired dynamic = run_pairs(setup.dynamic_program, setup.write_once, setup, false);
    rows.push_back(
        time_row("Run-through, the program linked dynamically (wall time)", dynamic, false));
  }
  rows.push_back(memory_row(paired));
  return rows;
}

}  // namespace bench
