#include "process_inspection.h"

#ifdef __linux__

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// The device number of /dev/tty: a descriptor opened by that name shows it, whichever terminal
// is the controlling one it reads.
const dev_t kControllingTerminalDevice = makedev(5, 0);

// How a system call that can wait for a key names the descriptors it waits on.
enum class Form { read, poll, select };

// A system call that can wait for a key, and which of its arguments is the timeout (for poll and
// select): none when it is a null pointer or, for poll's own, a negative number of milliseconds.
struct WaitCall {
  long number;
  Form form;
  std::size_t timeout_argument = 0;
  bool milliseconds = false;
};

// The calls that can wait for a key in one system call table; the number of restart_syscall there,
// as which a wait that a stop interrupted may go on (-1 where the table has none); and the size of
// the table's long, the word of an fd_set.
struct WaitCalls {
  std::span<const WaitCall> waits;
  long restart;
  std::size_t long_size;
};

// The calls of the driver's own system call table. A program under an emulator (qemu-user) is a
// process of the host's, blocked in the host's calls (read, ppoll, pselect6) that carry out its
// own, with the host's pointers: these too.
constexpr WaitCall kNativeWaits[] = {
    {SYS_read, Form::read},
#ifdef SYS_poll
    {SYS_poll, Form::poll, 2, true},
#endif
    {SYS_ppoll, Form::poll, 2, false},
#ifdef SYS_select
    {SYS_select, Form::select, 4, false},
#endif
    {SYS_pselect6, Form::select, 4, false},
};

// A restart_syscall is taken for a poll's (ufds, nfds, timeout) when it names no more descriptors
// than this: the waits for input that a stop turns into restart_syscall are poll's own, whose
// arguments stay in the registers, and the program's poll watches one or two. Measured on x86-64
// (Linux 6.18, both the 64-bit and the i386 table), a stop and a continue with no handler run turn
// these into restart_syscall with the original call's arguments still shown: poll(fds, 1, -1) as
// (fds, 1, -1); a timed poll as (fds, n, its milliseconds), rejected by the timeout; glibc's
// nanosleep, which is clock_nanosleep(CLOCK_REALTIME, 0, req, rem), as (0, 0, req, rem), and
// ThreadSanitizer's own nanosleep(ts, ts) as (ts, ts), rejected by the count, which is 0 or a
// pointer; a timed futex wait as (word, op, value), whose op is 0 or at least FUTEX_WAIT_BITSET
// (9), private ones 128 and up. clock_nanosleep with TIMER_ABSTIME, ppoll, select and pselect6
// restart as themselves. On arm64 (by its kernel's code, not measured here) the registers keep
// the arguments too, and its table has no poll of its own, so a restart_syscall is never a wait
// for input there.
constexpr unsigned long long kMostRestartedDescriptors = 8;
constexpr WaitCall kRestartedPoll = {-1, Form::poll, 2, true};

// More descriptors than a poll of the program's ever watches: such a poll is no key wait.
constexpr unsigned long long kMostPolledDescriptors = 4096;

#if defined(__x86_64__)
// A 32-bit x86 program on a 64-bit kernel shows the numbers of the kernel's i386 table, its
// pointers and longs 32 bits wide: read, poll, ppoll, ppoll_time64, _newselect, pselect6,
// pselect6_time64. Its struct pollfd is laid out as the driver's.
constexpr WaitCall kI386Waits[] = {{3, Form::read},
                                   {168, Form::poll, 2, true},
                                   {309, Form::poll, 2, false},
                                   {414, Form::poll, 2, false},
                                   {142, Form::select, 4, false},
                                   {308, Form::select, 4, false},
                                   {413, Form::select, 4, false}};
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
  if (runs_i386(pid)) return {kI386Waits, kI386RestartSyscall, 4};
#endif
  static_cast<void>(pid);
#ifdef SYS_restart_syscall
  return {kNativeWaits, SYS_restart_syscall, sizeof(long)};
#else
  return {kNativeWaits, -1, sizeof(long)};
#endif
}

// The controlling terminal's device number, decoded from the kernel's encoding in
// /proc/PID/stat; nothing when the process has none.
std::optional<dev_t> controlling_device(pid_t pid) {
  const auto fields = stat_fields(pid);
  if (!fields || fields->size() < 5) return std::nullopt;
  const unsigned long long number = std::stoull((*fields)[4]);  // tty_nr, the seventh field
  if (number == 0) return std::nullopt;
  return makedev(static_cast<unsigned>((number >> 8) & 0xFFFU),
                 static_cast<unsigned>((number & 0xFFU) | ((number >> 12) & 0xFFF00U)));
}

// What one look at the process needs to tell a key wait from other waits: which of its
// descriptors are the terminal, the terminal's mode, and the process's memory, where a poll's and
// a select's sets of descriptors are. Each is read once, when first asked for.
class KeyWaitProbe {
 public:
  KeyWaitProbe(pid_t pid, const KeyTerminal& terminal) : pid_(pid), terminal_(terminal) {}
  KeyWaitProbe(const KeyWaitProbe&) = delete;
  KeyWaitProbe& operator=(const KeyWaitProbe&) = delete;
  ~KeyWaitProbe() {
    if (memory_ >= 0) close(memory_);
  }

  // The system call `number` with `args`, from the table `calls`, waits for a key without a
  // deadline.
  bool key_wait(const WaitCalls& calls, long number, const std::vector<unsigned long long>& args) {
    if (args.size() < 6) return false;
    if (number == calls.restart) {
      return args[1] > 0 && args[1] <= kMostRestartedDescriptors &&
             waits_on_terminal(kRestartedPoll, calls, args);
    }
    for (const WaitCall& call : calls.waits) {
      if (call.number == number) return waits_on_terminal(call, calls, args);
    }
    return false;
  }

 private:
  bool waits_on_terminal(const WaitCall& call, const WaitCalls& calls,
                         const std::vector<unsigned long long>& args) {
    if (call.form == Form::read) return is_terminal(args[0]) && read_has_no_timer();
    const unsigned long long timeout = args[call.timeout_argument];
    const bool untimed =
        call.milliseconds ? static_cast<int>(timeout & 0xFFFFFFFFU) < 0 : timeout == 0;
    if (!untimed) return false;
    return call.form == Form::poll ? polls_terminal(args[0], args[1])
                                   : selects_terminal(args[0], args[1], calls.long_size);
  }

  bool polls_terminal(unsigned long long address, unsigned long long count) {
    if (count == 0 || count > kMostPolledDescriptors) return false;
    std::vector<pollfd> watched(static_cast<std::size_t>(count));
    if (!read_memory(address, watched.data(), watched.size() * sizeof(pollfd))) return false;
    for (const pollfd& entry : watched) {
      if ((entry.events & (POLLIN | POLLRDNORM)) != 0 && is_terminal(entry.fd)) return true;
    }
    return false;
  }

  // `count` is select's first argument, one more than the highest descriptor in the sets; `set`
  // the set read for input, of words of `long_size` bytes in the host's byte order.
  bool selects_terminal(unsigned long long count, unsigned long long set, std::size_t long_size) {
    if (set == 0) return false;
    const long highest = static_cast<long>(static_cast<int>(count & 0xFFFFFFFFU)) - 1;
    const std::size_t bits = long_size * 8;
    for (const long fd : terminal_descriptors()) {
      if (fd > highest) continue;
      const auto index = static_cast<std::size_t>(fd);
      const unsigned long long word_address = set + index / bits * long_size;
      std::uint64_t word = 0;
      if (long_size == 4) {
        std::uint32_t narrow = 0;
        if (!read_memory(word_address, &narrow, sizeof narrow)) return false;
        word = narrow;
      } else if (!read_memory(word_address, &word, sizeof word)) {
        return false;
      }
      if (((word >> (index % bits)) & 1U) != 0) return true;
    }
    return false;
  }

  bool is_terminal(unsigned long long fd) {
    const auto& found = terminal_descriptors();
    return std::find(found.begin(), found.end(), static_cast<long>(fd)) != found.end();
  }

  // The process's descriptors that are the terminal: its own device file, or /dev/tty while the
  // terminal is the process's controlling terminal.
  const std::vector<long>& terminal_descriptors() {
    if (descriptors_) return *descriptors_;
    descriptors_.emplace();
    const std::string dir_path = proc(pid_) + "/fd";
    DIR* dir = opendir(dir_path.c_str());
    if (dir == nullptr) return *descriptors_;
    std::optional<std::optional<dev_t>> controlling;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      struct stat file {};
      if (stat((dir_path + "/" + entry->d_name).c_str(), &file) != 0 || !S_ISCHR(file.st_mode)) {
        continue;
      }
      bool terminal = file.st_rdev == terminal_.device &&
                      (!terminal_.file_system || *terminal_.file_system == file.st_dev);
      if (!terminal && file.st_rdev == kControllingTerminalDevice) {
        if (!controlling) controlling = controlling_device(pid_);
        terminal = *controlling == terminal_.device;
      }
      if (terminal) descriptors_->push_back(std::atol(entry->d_name));
    }
    closedir(dir);
    return *descriptors_;
  }

  // A read of the terminal waits for a key without a deadline unless its mode has a read timer
  // and asks for no byte (non-canonical, VMIN 0, VTIME set); with VMIN and VTIME both 0 it does
  // not wait at all. Where the driver has no descriptor of the terminal, its mode is taken to have
  // no timer.
  bool read_has_no_timer() const {
    if (terminal_.descriptor < 0) return true;
    termios mode{};
    if (tcgetattr(terminal_.descriptor, &mode) != 0) return false;
    return (mode.c_lflag & ICANON) != 0 || mode.c_cc[VMIN] > 0;
  }

  // Reads the process's memory through /proc/PID/mem, as the driver may (it runs as root, or as
  // the program's parent); false where it may not, or nothing is mapped there.
  bool read_memory(unsigned long long address, void* into, std::size_t size) {
    if (memory_ == -2) memory_ = open((proc(pid_) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (memory_ < 0 || address > static_cast<unsigned long long>(INT64_MAX)) return false;
    const ssize_t got = pread(memory_, into, size, static_cast<off_t>(address));
    return got == static_cast<ssize_t>(size);
  }

  pid_t pid_;
  const KeyTerminal& terminal_;
  std::optional<std::vector<long>> descriptors_;
  int memory_ = -2;  // not opened yet
};

struct ThreadState {
  std::string tid;
  std::string syscall;   // "running", or the system call's number, its arguments and place
  std::string switches;  // voluntary and involuntary context switches so far
  bool blocked = false;
  bool key_wait = false;

  friend bool operator==(const ThreadState& a, const ThreadState& b) {
    return a.tid == b.tid && a.syscall == b.syscall && a.switches == b.switches;
  }
};

// In this order: a thread being woken still shows its system call, but no longer the state of
// sleeping in it. Whether it waits for a key only when a probe is given.
std::optional<ThreadState> thread_state(pid_t pid, const std::string& tid, const WaitCalls& calls,
                                        KeyWaitProbe* probe) {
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
  if (probe == nullptr) return state;
  std::vector<unsigned long long> args;
  for (std::string arg; args.size() < 6 && fields >> arg;) {
    args.push_back(std::stoull(arg, nullptr, 16));
  }
  state.key_wait = probe->key_wait(calls, number, args);
  return state;
}

std::optional<std::vector<ThreadState>> thread_states(pid_t pid, KeyWaitProbe* probe) {
  const auto tids = threads(pid);
  if (!tids || tids->empty()) return std::nullopt;
  const auto calls = wait_calls(pid);
  std::vector<ThreadState> states;
  for (const auto& tid : *tids) {
    auto state = thread_state(pid, tid, calls, probe);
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
// look as a whole, which `probe`, when given, has looked at for key waits.
template <typename Condition>
std::optional<bool> all_blocked_at_once(pid_t pid, KeyWaitProbe* probe, Condition also) {
  const auto first = thread_states(pid, probe);
  if (!first) return std::nullopt;
  for (const auto& thread : *first) {
    if (!thread.blocked) return false;
  }
  if (!also(*first)) return false;
  const auto second = thread_states(pid, nullptr);
  if (!second) return std::nullopt;
  return *first == *second;
}

}  // namespace

std::optional<bool> blocked_in_key_wait(pid_t pid, const KeyTerminal& terminal) {
  KeyWaitProbe probe(pid, terminal);
  return all_blocked_at_once(pid, &probe, [](const std::vector<ThreadState>& threads) {
    for (const auto& thread : threads) {
      if (thread.key_wait) return true;
    }
    return false;
  });
}

std::optional<KeyTerminal> controlling_terminal(pid_t pid) {
  const auto device = controlling_device(pid);
  if (!device) return std::nullopt;
  return KeyTerminal{.device = *device, .file_system = std::nullopt, .descriptor = -1};
}

std::optional<bool> blocked(pid_t pid) {
  return all_blocked_at_once(pid, nullptr, [](const std::vector<ThreadState>&) { return true; });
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

std::optional<bool> blocked_in_key_wait(pid_t, const KeyTerminal&) {
  return std::nullopt;
}
std::optional<KeyTerminal> controlling_terminal(pid_t) {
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
