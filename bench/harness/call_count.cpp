// The system calls of one key: from the second message written to standard output until the third,
// that written included, every call of every thread, as strace sees them. That is the key's wait
// (the terminal switched, read and set back) and the answer, of a wait after the first, which
// opens the terminal; the same-work reference makes the least calls that work takes.
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string_view>

#include "figures.h"
#include "traced_run.h"

namespace bench {

namespace {

// The calls begun after the second write to standard output up to the third, that one included;
// nothing when the trace has not three.
std::optional<int> calls_of_second_key(const std::string& trace) {
  std::ifstream in(trace);
  int writes = 0;
  int calls = 0;
  for (std::string text; std::getline(in, text);) {
    TraceLine line;
    if (!split_trace_line(text, line) || !starts_a_call(line.call)) continue;
    if (writes == 2) ++calls;
    if (line.call.starts_with("write(1,") && ++writes == 3) return calls;
  }
  return std::nullopt;
}

// The count for `program`, or why there is none.
std::optional<int> calls_per_key(const Setup& setup, const std::string& program,
                                 const std::string& name, std::string& failure,
                                 std::string_view key = "x") {
  const std::string trace = setup.work_dir + "/calls-" + name + ".trace";
  unlink(trace.c_str());
  if (!run_on_terminal(traced(setup.strace, "", trace, program), key)) {
    failure = "the traced " + name + " did not run through its waits";
    return std::nullopt;
  }
  const auto calls = calls_of_second_key(trace);
  if (!calls) failure = "the trace of the " + name + " holds no three writes to standard output";
  return calls;
}

}  // namespace

std::vector<Row> calls_per_key_rows(const Setup& setup) {
  const std::string figure = "System calls per key (strace: a key's wait and its answer)";
  if (setup.strace.empty()) return {{figure, "", "", "", "", "not measured: no strace"}};
  std::string failure;
  const auto program = calls_per_key(setup, setup.program, "program", failure);
  const auto reference =
      program ? calls_per_key(setup, setup.key_reply, "reference", failure) : std::nullopt;
  if (!program || !reference) return {{figure, "", "", "", "", "not measured: " + failure}};
  std::vector<Row> rows = {{figure, std::to_string(*program), std::to_string(*reference),
                            std::to_string(*program), "<= " + std::to_string(*reference),
                            verdict(*program <= *reference)}};
  // The libraries' references beside it, for comparison: the same work through each library.
  const std::pair<const std::string*, const char*> libraries[] = {
      {&setup.key_termkey, "libtermkey"}, {&setup.key_ncurses, "ncurses"}};
  for (const auto& [path, library] : libraries) {
    const std::string row_figure = figure + ", " + library + " per wait";
    if (path->empty()) {
      rows.push_back(
          {row_figure, "", "", "", "", std::string("not measured: no ") + library + " reference"});
      continue;
    }
    const auto calls = calls_per_key(setup, *path, library, failure);
    rows.push_back(calls ? Row{row_figure, "", std::to_string(*calls), std::to_string(*calls), "",
                               "for comparison"}
                         : Row{row_figure, "", "", "", "", "not measured: " + failure});
  }
  // A key of several bytes: the wait takes no byte of a key that follows, so it reads the first
  // byte, then as many as the key still needs at the least, without waiting where they are there
  // (the rest of a UTF-8 character at once, an escape sequence a byte at a time). The reference
  // reads a byte per wait, so it has no count of the same work to set beside this one.
  const std::string wide_figure =
      "System calls per key of three bytes (strace: a UTF-8 character's wait and its answer)";
  const auto wide = calls_per_key(setup, setup.program, "program-wide", failure, "\xe2\x82\xac");
  rows.push_back(wide ? Row{wide_figure, std::to_string(*wide), "", std::to_string(*wide), "",
                            "for comparison"}
                      : Row{wide_figure, "", "", "", "", "not measured: " + failure});
  return rows;
}

}  // namespace bench
