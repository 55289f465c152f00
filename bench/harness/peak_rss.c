/* Runs a program and reports its peak resident memory, the ru_maxrss of wait4, in KiB on file
 * descriptor 3, ending with the program's exit status.
 *
 * The kernel counts in a child's ru_maxrss the memory of the process it was before exec: a child
 * spawned by the harness itself would report the harness's size. This launcher is linked statically
 * and touches almost nothing, so what its child reports is the program's own peak. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    close(3);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  char report[32];
  const int length = snprintf(report, sizeof report, "%ld\n", usage.ru_maxrss);
  if (length <= 0 || write(3, report, (size_t)length) != length) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
