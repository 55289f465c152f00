#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "exit_status.h"
#include "messages.h"
#include "patience.h"

namespace e2e {

int milliseconds_left(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (const unsigned char c : bytes) {
    switch (c) {
      case '\r':
        text += "\\r";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\\':
        text += "\\\\";
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          text += static_cast<char>(c);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          text += hex;
        }
    }
  }
  return '"' + text + '"';
}

ExitStatus from_wait_status(int status) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status), WCOREDUMP(status) != 0};
  return {false, WEXITSTATUS(status), false};
}

namespace {

// The names of the signals that the tests send or expect, for failure messages.
std::string signal_name(int sig) {
  struct Name {
    int sig;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGQUIT, "QUIT"}, {SIGILL, "ILL"},
      {SIGABRT, "ABRT"}, {SIGFPE, "FPE"},   {SIGKILL, "KILL"}, {SIGSEGV, "SEGV"},
      {SIGPIPE, "PIPE"}, {SIGALRM, "ALRM"}, {SIGTERM, "TERM"}, {SIGBUS, "BUS"},
      {SIGCONT, "CONT"}, {SIGSTOP, "STOP"}, {SIGTSTP, "TSTP"}, {SIGWINCH, "WINCH"},
  };
  for (const Name& name : kNames) {
    if (name.sig == sig) return std::string("SIG") + name.name;
  }
  return "signal " + std::to_string(sig);
}

}  // namespace

void PrintTo(const ExitStatus& status, std::ostream* out) {
  if (!status.signaled) {
    *out << "exit status " << status.value;
  } else {
    *out << "killed by " << signal_name(status.value) << (status.core ? " (core dumped)" : "");
  }
}

}  // namespace e2e
