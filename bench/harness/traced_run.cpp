#include "traced_run.h"

#include <sys/wait.h>

#include "../reference/messages.h"
#include "pty_session.h"

namespace bench {

std::vector<std::string> traced(const std::string& strace, std::string_view filter,
                                const std::string& trace, const std::string& program) {
  std::vector<std::string> argv = {strace, "-f", "-qq"};
  if (!filter.empty()) {
    argv.emplace_back("-e");
    argv.emplace_back(filter);
  }
  for (const std::string& arg : {std::string("-o"), trace, std::string("--"), program}) {
    argv.push_back(arg);
  }
  return argv;
}

bool run_on_terminal(const std::vector<std::string>& argv, std::string_view key) {
  PtySession session;
  if (!session.start(argv)) return false;
  for (std::string_view message :
       {std::string_view(BENCH_HANDLER_MESSAGE), std::string_view(BENCH_ANNOUNCEMENT),
        std::string_view(BENCH_HANDLER_MESSAGE)}) {
    if (!session.read_back(session.as_delivered(message)) || !session.wait_for_key_mode()) {
      return false;
    }
    session.send(key);
  }
  const auto status = session.finish();
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool split_trace_line(std::string_view line, TraceLine& split) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  split.tid = line.substr(0, space);
  split.call = line.substr(space + 1);
  while (split.call.starts_with(' ')) split.call.remove_prefix(1);
  return true;
}

bool starts_a_call(std::string_view call) {
  return !call.empty() && !call.starts_with("<... ") && !call.starts_with("+++") &&
         !call.starts_with("---");
}

}  // namespace bench
