#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

#include "host_features.h"

namespace e2e {

namespace {

// How often the driver looks for the child's end where it has no descriptor that tells it.
constexpr int kLookForEndMs = 5;

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> list;
  list.reserve(strings.size() + 1);
  for (const auto& s : strings) list.push_back(const_cast<char*>(s.c_str()));
  list.push_back(nullptr);
  return list;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// A pipe whose ends are close-on-exec.
void make_pipe(int ends[2]) {
  if (pipe(ends) != 0) fail("pipe");
  for (int i = 0; i < 2; ++i) {
    if (fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
  }
}

// The highest number of open files a process may have, which the portable form of closing every
// descriptor above some number goes up to.
int open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

// From here on, between fork and exec: async-signal-safe calls only.

// Closes every descriptor from `first` on.
void close_from(int first, int limit) {
#if E2E_CLOSE_RANGE
  static_cast<void>(limit);
  if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) != 0) _exit(126);
#else
  for (int fd = first; fd < limit; ++fd) close(fd);
#endif
}

// Opens `count` descriptors from 3 on, on /dev/null, left open across the exec.
void leave_open(int count) {
  if (count <= 0) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
  const rlim_t needed = static_cast<rlim_t>(count) + 3 + 64;  // and some for the program
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
  }
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) _exit(126);
  for (int i = null >= 3 ? 1 : 0; i < count; ++i) {
    if (fcntl(null, F_DUPFD, 3) < 0) _exit(126);
  }
  if (null < 3) close(null);
}

// Opens the terminal and makes it the controlling terminal of this new session's leader.
int take_terminal(const ChildSetup& setup) {
  if (setsid() < 0) _exit(126);
  if (setup.controlling_terminal.empty()) return -1;
  const int terminal = open(setup.controlling_terminal.c_str(), O_RDWR | O_NOCTTY);
  if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
  return terminal;
}

// The standard streams, nothing else of the test's, default dispositions but those to be ignored,
// the signals to be blocked blocked, the limits to be set set.
[[noreturn]] void exec_program(const ChildSetup& setup, int file_limit, char* const* argv,
                               char* const* envp) {
  int moved[3];  // out of the way of 0 to 2 first, then into place
  for (int i = 0; i < 3; ++i) {
    moved[i] = setup.stdio[i] < 0 ? -1 : fcntl(setup.stdio[i], F_DUPFD, 10);
    if (setup.stdio[i] >= 0 && moved[i] < 0) _exit(126);
  }
  for (int i = 0; i < 3; ++i) {
    if (moved[i] < 0) {
      close(i);
    } else if (dup2(moved[i], i) < 0) {
      _exit(126);
    }
  }
  close_from(3, file_limit);
  leave_open(setup.open_descriptors);
  if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
  rlimit core{};
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
  }

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    action.sa_handler = SIG_DFL;
    for (const int ignored : setup.ignored_signals) {
      if (ignored == sig) action.sa_handler = SIG_IGN;
    }
    sigaction(sig, &action, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP and beyond
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int sig : setup.blocked_signals) sigaddset(&blocked, sig);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  for (const ResourceLimit& limit : setup.limits) {
    const rlimit wanted{limit.value, limit.hard.value_or(limit.value)};
    if (setrlimit(limit.resource, &wanted) != 0) _exit(126);
  }

  execve(setup.program.c_str(), argv, envp);
  _exit(127);
}

// The stand-in shell's job, for its SIGHUP handler.
volatile sig_atomic_t the_job = 0;

void pass_hang_up_on(int) {
  kill(static_cast<pid_t>(the_job), SIGHUP);
}

// The stand-in shell's fg: SIGUSR1 with a continue, SIGUSR2 without.
void bring_job_to_foreground(int sig) {
  const int saved_errno = errno;
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0) {
    tcsetpgrp(terminal, static_cast<pid_t>(the_job));
    close(terminal);
  }
  if (sig == SIGUSR1) killpg(static_cast<pid_t>(the_job), SIGCONT);
  errno = saved_errno;
}

// The stand-in shell's own taking of the terminal from a job that runs, which it does not stop, as
// another process of the session may take the foreground: SIGURG.
void take_terminal_back(int) {
  const int saved_errno = errno;
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0) {
    tcsetpgrp(terminal, getpgrp());
    close(terminal);
  }
  errno = saved_errno;
}

// The stand-in shell: leads the session, runs the program as its foreground job in a process
// group of its own, and reports the job's pid and, once it has ended, its wait status.
[[noreturn]] void lead_session(const ChildSetup& setup, int file_limit, int report,
                               char* const* argv, char* const* envp) {
  const int terminal = take_terminal(setup);
  // Where none of the program's standard streams is: a fixed number might be one of them.
  const int report_fd = fcntl(report, F_DUPFD, 3);
  if (report_fd < 0) _exit(126);
  if (setup.leader_ignores_hangup) ::signal(SIGHUP, SIG_IGN);  // the job's own is set at its exec
  const pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    if (terminal >= 0 && !setup.background_job) {
      // Taking the terminal from the background: SIGTTOU would stop us.
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      if (tcsetpgrp(terminal, getpid()) != 0) _exit(126);
    }
    exec_program(setup, file_limit, argv, envp);
  }
  // Like an interactive shell, the leader takes no notice of the terminal's interrupt, quit and
  // stop characters, nor of its own background use of the terminal; and it gives the terminal to
  // the job itself before it reports the job, so that the test's first keys go to the job even
  // when the job has not yet taken the terminal.
  for (const int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
  setpgid(job, job);
  the_job = job;
  if (setup.background_job || setup.reports_stops) {
    ::signal(SIGUSR1, bring_job_to_foreground);
    ::signal(SIGUSR2, bring_job_to_foreground);
  }
  if (setup.reports_stops) ::signal(SIGURG, take_terminal_back);
  if (!setup.background_job && terminal >= 0) {
    tcsetpgrp(terminal, job);  // the job does so too: the first of the two wins
  }
  if (!setup.leader_ignores_hangup) {
    // A hang-up of the terminal signals the session's leader: like a shell, it passes SIGHUP on to
    // its job, and lives on to report the job's end.
    ::signal(SIGHUP, pass_hang_up_on);
  }
  // Nothing of the test's but the report pipe, which the program does not see: its exec closes
  // every descriptor above 2.
  for (int fd = 3; fd < report_fd; ++fd) close(fd);
  close_from(report_fd + 1, file_limit);
  if (!write_all(report_fd, &job, sizeof job)) _exit(126);
  int status = 0;
  for (;;) {
    if (waitpid(job, &status, setup.reports_stops ? WUNTRACED : 0) < 0) {
      if (errno != EINTR) _exit(126);
      continue;
    }
    if (!WIFSTOPPED(status)) break;
    // A stopped job leaves the terminal to the shell, in whatever mode it has.
    if (terminal >= 0) take_terminal_back(0);
  }
  write_all(report_fd, &status, sizeof status);
  _exit(0);
}

}  // namespace

ChildProcess::ChildProcess(const ChildSetup& setup) : foreground_job_(setup.foreground_job) {
  const auto argv = pointers(setup.arguments);
  const auto envp = pointers(setup.environment);
  const int file_limit = open_file_limit();
  int ends[2] = {-1, -1};
  if (foreground_job_) make_pipe(ends);
  report_.reset(ends[0]);
  UniqueFd report_writer(ends[1]);

  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    if (foreground_job_) {
      lead_session(setup, file_limit, report_writer.get(), argv.data(), envp.data());
    }
    take_terminal(setup);
    exec_program(setup, file_limit, argv.data(), envp.data());
  }
  report_writer.reset();
  if (!foreground_job_) {
    pid_ = child;
  } else {
    leader_ = child;
    pollfd readable{report_.get(), POLLIN, 0};
    poll(&readable, 1, milliseconds_left(deadline()));
    if (read(report_.get(), &pid_, sizeof pid_) != sizeof pid_) {
      kill(leader_, SIGKILL);
      waitpid(leader_, nullptr, 0);
      throw std::runtime_error("the stand-in shell did not start the program");
    }
  }
#if E2E_PIDFD
  pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
  // A job that has ended already, reaped by its stand-in shell, has no pid left to open; the
  // shell's report tells its end.
  if (!pidfd_ && !(foreground_job_ && errno == ESRCH)) {
    const int error = errno;
    kill(pid_, SIGKILL);
    if (leader_ > 0) kill(leader_, SIGKILL);
    waitpid(child, nullptr, 0);
    throw std::system_error(error, std::generic_category(), "pidfd_open");
  }
#endif
}

int ChildProcess::exit_wait(int timeout_ms) const {
  return exit_descriptor() >= 0 ? timeout_ms : std::min(timeout_ms, kLookForEndMs);
}

ChildProcess::~ChildProcess() {
  if (!ended()) kill(pid_, SIGKILL);
  const pid_t child = foreground_job_ ? leader_ : pid_;
  if (foreground_job_ || !end_) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void ChildProcess::signal(int sig) const {
  kill(pid_, sig);
}

void ChildProcess::signal_leader(int sig) const {
  if (leader_ > 0) kill(leader_, sig);
}

std::optional<ExitStatus> ChildProcess::wait_end(Clock::time_point until) {
  while (!ended()) {
    const int left = milliseconds_left(until);
    if (left == 0) return std::nullopt;
    pollfd exit{exit_descriptor(), POLLIN, 0};
    poll(&exit, 1, exit_wait(left));
  }
  return end_;
}

bool ChildProcess::take_report() {
  pollfd readable{report_.get(), POLLIN, 0};
  if (poll(&readable, 1, 0) != 1) return false;
  int status = 0;
  if (read(report_.get(), &status, sizeof status) != sizeof status) {
    end_ = ExitStatus{false, -1, false};  // the stand-in shell went without a word
  } else {
    end_ = from_wait_status(status);
  }
  return true;
}

bool ChildProcess::ended() {
  if (end_) return true;
  if (foreground_job_) return take_report();
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != pid_) return false;
  end_ = from_wait_status(status);
  return true;
}

}  // namespace e2e
