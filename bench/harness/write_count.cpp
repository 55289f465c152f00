// The writes to standard output, as strace records them: on a terminal one for each message, to a
// file one of all 125 bytes at the end.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <string_view>

#include "../reference/messages.h"
#include "detached_run.h"
#include "figures.h"
#include "traced_run.h"

namespace bench {

namespace {

constexpr const char* kWriteCalls = "trace=write,writev,pwrite64,pwritev,pwritev2";

bool starts_with_write_to_stdout(std::string_view call) {
  for (std::string_view name :
       {"write(1,", "writev(1,", "pwrite64(1,", "pwritev(1,", "pwritev2(1,"}) {
    if (call.starts_with(name)) return true;
  }
  return false;
}

// The result of a finished call line: the number after the last " = ".
std::optional<long> result_of(std::string_view line) {
  const std::size_t equals = line.rfind(" = ");
  if (equals == std::string_view::npos) return std::nullopt;
  try {
    return std::stol(std::string(line.substr(equals + 3)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Reads a trace written with -f: each line begins with the thread id; a call that another thread
// interrupts is split into an "<unfinished ...>" line and a "<... resumed>" line of the same
// thread.
std::vector<long> stdout_writes(const std::string& trace) {
  std::vector<long> sizes;
  std::map<std::string, bool> unfinished;  // by thread id: a write to stdout awaits its result
  std::ifstream in(trace);
  for (std::string text; std::getline(in, text);) {
    TraceLine line;
    if (!split_trace_line(text, line)) continue;
    const std::string tid(line.tid);
    const std::string_view call = line.call;
    const bool resumed =
        call.starts_with("<... ") && call.find(" resumed>") != std::string_view::npos;
    if (resumed) {
      if (!unfinished[tid]) continue;
      unfinished[tid] = false;
    } else if (!starts_with_write_to_stdout(call)) {
      continue;
    } else if (call.ends_with("<unfinished ...>")) {
      unfinished[tid] = true;
      continue;
    }
    if (const auto size = result_of(call)) sizes.push_back(*size);
  }
  return sizes;
}

std::string list(const std::vector<long>& sizes) {
  if (sizes.empty()) return "none";
  std::string text;
  for (long size : sizes) text += (text.empty() ? "" : ", ") + std::to_string(size);
  return text;
}

std::vector<std::string> traced(const Setup& setup, const std::string& trace) {
  return bench::traced(setup.strace, kWriteCalls, trace, setup.program);
}

Row row_for(std::string figure, const std::vector<long>& sizes, const std::vector<long>& expected) {
  return {std::move(figure), list(sizes),    "",
          list(sizes),       list(expected), verdict(sizes == expected)};
}

}  // namespace

std::vector<Row> write_count_rows(const Setup& setup) {
  const std::string terminal_figure = "Writes to stdout on a terminal (strace, bytes each)";
  const std::string file_figure = "Writes to stdout to a file (strace, bytes each)";
  const std::vector<long> on_terminal = {37, 51, 37};
  const std::vector<long> to_file = {125};
  if (setup.strace.empty()) {
    return {{terminal_figure, "", "", "", list(on_terminal), "not measured: no strace"},
            {file_figure, "", "", "", list(to_file), "not measured: no strace"}};
  }
  std::vector<Row> rows;

  const std::string terminal_trace = setup.work_dir + "/writes-terminal.trace";
  unlink(terminal_trace.c_str());
  if (run_on_terminal(traced(setup, terminal_trace))) {
    rows.push_back(row_for(terminal_figure, stdout_writes(terminal_trace), on_terminal));
  } else {
    rows.push_back({terminal_figure, "", "", "", list(on_terminal),
                    "not measured: the traced program did not run through its waits"});
  }

  const std::string file_trace = setup.work_dir + "/writes-file.trace";
  unlink(file_trace.c_str());
  const std::string output = setup.work_dir + "/writes-file.out";
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const Finished finished = fd >= 0 ? run_detached(traced(setup, file_trace), fd) : Finished{};
  if (fd >= 0) close(fd);
  if (finished.started && WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == 0) {
    rows.push_back(row_for(file_figure, stdout_writes(file_trace), to_file));
  } else {
    rows.push_back({file_figure, "", "", "", list(to_file), "not measured: the traced run failed"});
  }
  return rows;
}

}  // namespace bench
