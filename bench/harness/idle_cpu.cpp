// What a key wait costs while nobody types: the CPU time and the wake-ups of every thread of the
// program during two seconds of its first wait, read from /proc.
#include <dirent.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "../reference/messages.h"
#include "figures.h"
#include "pty_session.h"

namespace bench {

namespace {

constexpr auto kIdle = std::chrono::seconds(2);
constexpr auto kQuiet = std::chrono::milliseconds(100);

struct ThreadUse {
  long long cpu_ns = 0;    // time on a CPU, from schedstat
  long long switches = 0;  // voluntary and involuntary context switches: each is a wake-up
};

std::map<int, ThreadUse> threads_of(pid_t pid) {
  std::map<int, ThreadUse> threads;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return threads;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    ThreadUse use;
    std::ifstream(task + "/schedstat") >> use.cpu_ns;
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);) {
      std::istringstream fields(line);
      std::string key;
      long long count = 0;
      if (fields >> key >> count &&
          (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")) {
        use.switches += count;
      }
    }
    threads[std::stoi(entry->d_name)] = use;
  }
  closedir(dir);
  return threads;
}

struct Idle {
  ThreadUse used;
  std::size_t threads = 0;
  bool same_threads = false;
};

// Starts `path`, lets it settle in its first wait, measures two seconds of it, then ends its waits
// one by one so that it leaves as usual.
std::optional<Idle> measure_idle(const std::string& path) {
  PtySession session;
  if (!session.start({path}) || !session.read_back(session.as_delivered(BENCH_HANDLER_MESSAGE)) ||
      !session.wait_for_key_mode()) {
    return std::nullopt;
  }
  std::this_thread::sleep_for(kQuiet);
  const auto before = threads_of(session.pid());
  std::this_thread::sleep_for(kIdle);
  const auto after = threads_of(session.pid());
  if (before.empty() || after.empty()) return std::nullopt;
  Idle idle;
  for (const auto& [tid, now] : after) {
    const auto then = before.find(tid);
    const ThreadUse start = then == before.end() ? ThreadUse{} : then->second;
    idle.used.cpu_ns += now.cpu_ns - start.cpu_ns;
    idle.used.switches += now.switches - start.switches;
  }
  idle.threads = after.size();
  idle.same_threads = before.size() == after.size();

  for (std::string_view next :
       {std::string_view(BENCH_ANNOUNCEMENT), std::string_view(BENCH_HANDLER_MESSAGE)}) {
    session.send("x");
    if (!session.read_back(session.as_delivered(next)) || !session.wait_for_key_mode()) break;
  }
  session.send("x");
  session.finish();
  return idle;
}

std::string describe(const Idle& idle) {
  return format_seconds(static_cast<double>(idle.used.cpu_ns) * 1e-9) + ", " +
         std::to_string(idle.used.switches) + " wake-ups, " + std::to_string(idle.threads) +
         (idle.threads == 1 ? " thread" : " threads");
}

}  // namespace

Row idle_cpu_row(const Setup& setup) {
  Row row{"CPU used during 2 s of waiting for a key", "", "", "", "none", ""};
  const auto program = measure_idle(setup.program);
  if (!program) {
    row.result = "not measured: the program did not come to its first wait";
    return row;
  }
  row.program = describe(*program);
  if (const auto reference = measure_idle(setup.key_reply)) row.reference = describe(*reference);
  row.value = format_seconds(static_cast<double>(program->used.cpu_ns) * 1e-9);
  row.result =
      verdict(program->used.cpu_ns == 0 && program->used.switches == 0 && program->same_threads);
  return row;
}

}  // namespace bench
