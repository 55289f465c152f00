// One run of a program in a process of its own session, with the standard streams, the controlling
// terminal, the signal dispositions and the environment the test chooses.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "patience.h"
#include "unique_fd.h"

namespace e2e {

// A resource limit the program starts under, soft and hard alike, so that it cannot raise it.
struct ResourceLimit {
  int resource;  // RLIMIT_NOFILE, RLIMIT_AS, RLIMIT_FSIZE, ...
  rlim_t value;  // the soft limit, and the hard one unless `hard` is given
  std::optional<rlim_t> hard = {};
};

struct ChildSetup {
  std::string program;
  std::vector<std::string> arguments;    // argv, argv[0] included
  std::vector<std::string> environment;  // NAME=value each
  std::array<int, 3> stdio{-1, -1, -1};  // what becomes descriptors 0, 1 and 2; -1 leaves it closed
  std::string controlling_terminal;      // a terminal to make the session's own, or none
  std::string directory;                 // where it runs
  std::vector<int> ignored_signals;      // ignored at exec, as nohup and background jobs do
  // Descriptors 3 and up, this many, open on /dev/null at exec, as a parent that leaks descriptors
  // leaves them.
  int open_descriptors = 0;
  // Run as the foreground job of a stand-in shell that leads the session, rather than as the
  // session's leader: only a process group with a parent in the session can be stopped by SIGTSTP.
  bool foreground_job = false;
  // The same job started in the background: the stand-in shell keeps the terminal until it gets
  // SIGUSR1, when it gives the terminal to the job and continues it, or SIGUSR2, when it gives the
  // terminal only, as bash's and zsh's fg does for a job that runs.
  bool background_job = false;
  // The stand-in shell reports the job's stops as a shell with job control does: when the job
  // stops it takes the terminal back (tcsetpgrp), leaving the terminal's mode as the job left it,
  // as dash does, and its fg (SIGUSR1, SIGUSR2) gives it to the job again, foreground job or not;
  // SIGURG makes it take the terminal from the job without a stop.
  bool reports_stops = false;
  // Signals blocked at exec, as some process managers leave them.
  std::vector<int> blocked_signals;
  std::vector<ResourceLimit> limits;
  // The stand-in shell of a foreground job ignores SIGHUP, so that a hang-up of the terminal sends
  // the job none: the kernel signals only a session's leader when its terminal hangs up, and the
  // job's process group only when that leader then ends.
  bool leader_ignores_hangup = false;
};

class ChildProcess {
 public:
  // Starts the program: a new session, every other signal at its default and no other blocked, no
  // descriptor of the test's but the three given, core dumps as large as the system allows (so that
  // a run that dumps core shows it). Throws std::system_error when it cannot.
  explicit ChildProcess(const ChildSetup& setup);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // a child still running is killed

  pid_t pid() const { return pid_; }
  // The stand-in shell of a job, which leads the session and its own process group; -1 for none.
  pid_t leader() const { return leader_; }

  // Becomes readable when the child has ended; -1 where the system has no such descriptor
  // (host_features.h), in which case a wait for it lasts no longer than `exit_wait` says.
  int exit_descriptor() const { return foreground_job_ ? report_.get() : pidfd_.get(); }
  // How long a wait that watches exit_descriptor() may last of `timeout_ms`.
  int exit_wait(int timeout_ms) const;

  void signal(int sig) const;
  // Signals the stand-in shell of a job.
  void signal_leader(int sig) const;

  // The end, once the child has ended; waits until `until` at most.
  std::optional<ExitStatus> wait_end(Clock::time_point until);
  bool ended();

 private:
  bool take_report();

  bool foreground_job_ = false;
  pid_t pid_ = -1;
  pid_t leader_ = -1;  // the stand-in shell of a foreground job, whose child the program is
  UniqueFd pidfd_;
  UniqueFd report_;  // from the stand-in shell: the program's pid, then its wait status
  std::optional<ExitStatus> end_;
};

}  // namespace e2e
