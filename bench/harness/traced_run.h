// A program run under strace on a terminal of its own, answering each of its waits with a key, for
// the rows that count system calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The command line that runs `program` under `strace`, every thread followed, the trace written to
// `trace`; only the calls of `filter` (strace's -e) when it is not empty.
std::vector<std::string> traced(const std::string& strace, std::string_view filter,
                                const std::string& trace, const std::string& program);

// Runs `argv` on a terminal, answering each of the three waits with `key` (its bytes, sent at
// once) once its message has come. False when it does not come through its three waits with exit
// status 0.
bool run_on_terminal(const std::vector<std::string>& argv, std::string_view key = "x");

// One line of a trace written with -f: the thread's id and the rest, which begins with the call's
// name, with "<... name resumed>" for the end of a call that another thread interrupted, or with
// "+++" or "---" for an exit or a signal.
struct TraceLine {
  std::string_view tid;
  std::string_view call;
};

// Splits `line`; false when it is no such line.
bool split_trace_line(std::string_view line, TraceLine& split);

// Whether the call part of a line is the start of a call (not the end of an interrupted one, not
// an exit or a signal).
bool starts_a_call(std::string_view call);

}  // namespace bench
