/*
 * Spawns a program in a session of its own and times it from just before the spawn until waitpid
 * has reaped it. The wait blocks, so an alarm bounds it: run_detached publishes the child's pid in
 * `running`, and the handler kills that pid. The alarm and `running` belong to the whole process,
 * so runs must not overlap.
 */
#include "detached_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "clock.h"

extern char** environ;

namespace bench {

namespace {

// A program without a terminal never waits for anything: one that runs this long is stuck, and is
// killed so that the benchmark still ends.
constexpr unsigned kPatienceSeconds = 10;

volatile sig_atomic_t running = 0;  // the program being waited for, for the alarm's handler

extern "C" void on_alarm(int) {
  // Zero means no child is being waited for; kill(0, ...) would signal the harness's own process
  // group.
  if (running > 0) kill(running, SIGKILL);
}

void arm_alarm() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGALRM, &action, nullptr) == 0;
  }();
  if (installed) alarm(kPatienceSeconds);
}

}  // namespace

Finished run_detached(const std::vector<std::string>& argv, int stdout_fd, int report_fd) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (report_fd >= 0) posix_spawn_file_actions_adddup2(&actions, report_fd, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  Finished finished;
  arm_alarm();
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a path.
  const int failed = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  if (failed == 0) {
    running = pid;
    int status = 0;
    // The handler is installed without SA_RESTART, so an alarm interrupts waitpid; the loop then
    // reaps the killed child, whose status shows SIGKILL.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished.seconds = seconds_between(start, Clock::now());
    running = 0;
    finished.started = true;
    finished.status = status;
  }
  alarm(0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return finished;
}

}  // namespace bench
