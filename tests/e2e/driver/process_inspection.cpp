#include "process_inspection.h"

#ifdef __linux__

#include <dirent.h>
#include <elf.h>
#include <sys/syscall.h>

#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace {

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

std::string proc(pid_t pid) {
  return "/proc/" + std::to_string(pid);
}

std::optional<std::vector<std::string>> threads(pid_t pid) {
  DIR* dir = opendir((proc(pid) + "/task").c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> tids;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') tids.emplace_back(entry->d_name);
  }
  closedir(dir);
  return tids;
}

// The fields of /proc/PID/stat after the command name, which may itself hold blanks.
std::optional<std::vector<std::string>> stat_fields(pid_t pid) {
  const auto text = read_text(proc(pid) + "/stat");
  if (!text) return std::nullopt;
  const auto end_of_name = text->rfind(')');
  if (end_of_name == std::string::npos) return std::nullopt;
  std::istringstream rest(text->substr(end_of_name + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;  // fields[0] is the state, the third field of the file
}

// A system call in which a process waits for input, and which of its arguments is the timeout:
// without one when it is a null pointer or, for poll, a negative number of milliseconds.
struct WaitCall {
  long number;
  std::size_t timeout_argument;
  bool milliseconds;
};

// The calls that wait for input in one system call table, and the number of restart_syscall
// there, as which a wait that a stop interrupted goes on (-1 where the table has none).
struct WaitCalls {
  std::span<const WaitCall> waits;
  long restart;
};

// The calls of the driver's own system call table. A program under an emulator (qemu-user) is a
// process of the host's, blocked in the host's calls that carry out its own: these too.
constexpr WaitCall kNativeWaits[] = {
#ifdef SYS_poll
    {SYS_poll, 2, true},
#endif
    {SYS_ppoll, 2, false},
#ifdef SYS_select
    {SYS_select, 4, false},
#endif
    {SYS_pselect6, 4, false},
};

#if defined(__x86_64__)
// A 32-bit x86 program on a 64-bit kernel shows the numbers of the kernel's i386 table: poll,
// ppoll, ppoll_time64, _newselect, pselect6, pselect6_time64.
constexpr WaitCall kI386Waits[] = {{168, 2, true},  {309, 2, false}, {414, 2, false},
                                   {142, 4, false}, {308, 4, false}, {413, 4, false}};
constexpr long kI386RestartSyscall = 0;

bool runs_i386(pid_t pid) {
  std::ifstream exe(proc(pid) + "/exe", std::ios::binary);
  unsigned char header[EI_NIDENT + 4] = {};
  if (!exe.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  Elf32_Half machine = 0;
  std::memcpy(&machine, header + EI_NIDENT + 2, sizeof machine);  // after e_ident and e_type
  return header[EI_CLASS] == ELFCLASS32 && machine == EM_386;
}
#endif

WaitCalls wait_calls(pid_t pid) {
#if defined(__x86_64__)
  if (runs_i386(pid)) return {kI386Waits, kI386RestartSyscall};
#endif
  static_cast<void>(pid);
#ifdef SYS_restart_syscall
  return {kNativeWaits, SYS_restart_syscall};
#else
  return {kNativeWaits, -1};
#endif
}

// The system call `number` with `args` waits for input without a timeout.
bool untimed_wait(std::span<const WaitCall> calls, long number,
                  const std::vector<unsigned long long>& args) {
  for (const WaitCall& call : calls) {
    if (call.number != number || call.timeout_argument >= args.size()) continue;
    const unsigned long long timeout = args[call.timeout_argument];
    return call.milliseconds ? static_cast<int>(timeout & 0xFFFFFFFFU) < 0 : timeout == 0;
  }
  return false;
}

struct ThreadState {
  std::string tid;
  std::string syscall;   // "running", or the system call's number, its arguments and place
  std::string switches;  // voluntary and involuntary context switches so far
  bool blocked = false;
  bool untimed_wait = false;

  friend bool operator==(const ThreadState& a, const ThreadState& b) {
    return a.tid == b.tid && a.syscall == b.syscall && a.switches == b.switches;
  }
};

// In this order: a thread being woken still shows its system call, but no longer the state of
// sleeping in it.
std::optional<ThreadState> thread_state(pid_t pid, const std::string& tid, const WaitCalls& calls) {
  const std::string task = proc(pid) + "/task/" + tid;
  ThreadState state;
  state.tid = tid;
  const auto syscall = read_text(task + "/syscall");
  const auto stat = read_text(task + "/stat");
  const auto status = read_text(task + "/status");
  if (!syscall || !stat || !status) return std::nullopt;
  const auto end_of_name = stat->rfind(')');
  const bool sleeping = end_of_name != std::string::npos && end_of_name + 2 < stat->size() &&
                        (*stat)[end_of_name + 2] == 'S';
  state.syscall = *syscall;
  std::istringstream lines(*status);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) state.switches += line;
  }
  std::istringstream fields(*syscall);
  long number = -1;
  if (!(fields >> number) || number < 0 || !sleeping) return state;  // running, or waking
  state.blocked = true;
  std::vector<unsigned long long> args;
  for (std::string arg; args.size() < 6 && fields >> arg;) {
    args.push_back(std::stoull(arg, nullptr, 16));
  }
  // A wait that a stop interrupted, with no handler run, goes on as restart_syscall, which no
  // longer shows the call's arguments; a timed one among them ends by itself.
  state.untimed_wait = untimed_wait(calls.waits, number, args) || number == calls.restart;
  return state;
}

std::optional<std::vector<ThreadState>> thread_states(pid_t pid) {
  const auto tids = threads(pid);
  if (!tids || tids->empty()) return std::nullopt;
  const auto calls = wait_calls(pid);
  std::vector<ThreadState> states;
  for (const auto& tid : *tids) {
    auto state = thread_state(pid, tid, calls);
    if (!state) {  // a thread that just ended: not blocked
      state.emplace();
      state->tid = tid;
    }
    states.push_back(*state);
  }
  return states;
}

// Each thread's state twice: when no thread has run between its two looks (asleep in the same
// system call at the same place both times, no context switch between), there was one moment,
// between the two rounds, at which all of them were blocked at once. `also` is asked of the first
// look as a whole.
template <typename Condition>
std::optional<bool> all_blocked_at_once(pid_t pid, Condition also) {
  const auto first = thread_states(pid);
  if (!first) return std::nullopt;
  for (const auto& thread : *first) {
    if (!thread.blocked) return false;
  }
  if (!also(*first)) return false;
  const auto second = thread_states(pid);
  if (!second) return std::nullopt;
  return *first == *second;
}

}  // namespace

std::optional<bool> blocked_in_untimed_wait(pid_t pid) {
  return all_blocked_at_once(pid, [](const std::vector<ThreadState>& threads) {
    for (const auto& thread : threads) {
      if (thread.untimed_wait) return true;
    }
    return false;
  });
}

std::optional<bool> blocked(pid_t pid) {
  return all_blocked_at_once(pid, [](const std::vector<ThreadState>&) { return true; });
}

std::optional<unsigned long long> bytes_read(pid_t pid) {
  const auto text = read_text(proc(pid) + "/io");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  for (std::string name; lines >> name;) {
    unsigned long long value = 0;
    if (!(lines >> value)) break;
    if (name == "rchar:") return value;
  }
  return std::nullopt;
}

std::optional<unsigned long long> cpu_ticks(pid_t pid) {
  const auto fields = stat_fields(pid);
  if (!fields || fields->size() < 13) return std::nullopt;
  return std::stoull((*fields)[11]) + std::stoull((*fields)[12]);  // utime, stime
}

std::optional<bool> stopped(pid_t pid) {
  const auto fields = stat_fields(pid);
  if (!fields || fields->empty()) return std::nullopt;
  return (*fields)[0] == "T";
}

std::optional<bool> every_thread_stopped(pid_t pid) {
  const auto tids = threads(pid);
  if (!tids || tids->empty()) return std::nullopt;
  for (const auto& tid : *tids) {
    const auto stat = read_text(proc(pid) + "/task/" + tid + "/stat");
    if (!stat) return std::nullopt;
    const auto end_of_name = stat->rfind(')');
    if (end_of_name == std::string::npos || end_of_name + 2 >= stat->size()) return std::nullopt;
    const char state = (*stat)[end_of_name + 2];
    if (state != 'T' && state != 't') return false;
  }
  return true;
}

std::optional<bool> ignores(pid_t pid, int sig) {
  const auto text = read_text(proc(pid) + "/status");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("SigIgn:")) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return ((mask >> (sig - 1)) & 1U) != 0;
  }
  return std::nullopt;
}

}  // namespace e2e

#else  // no /proc to read: nothing can be told

namespace e2e {

std::optional<bool> blocked_in_untimed_wait(pid_t) {
  return std::nullopt;
}
std::optional<unsigned long long> bytes_read(pid_t) {
  return std::nullopt;
}
std::optional<unsigned long long> cpu_ticks(pid_t) {
  return std::nullopt;
}
std::optional<bool> stopped(pid_t) {
  return std::nullopt;
}
std::optional<bool> blocked(pid_t) {
  return std::nullopt;
}
std::optional<bool> every_thread_stopped(pid_t) {
  return std::nullopt;
}
std::optional<bool> ignores(pid_t, int) {
  return std::nullopt;
}

}  // namespace e2e

#endif
