#include <sys/wait.h>

#include <cstdio>
#include <cstring>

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

void PrintTo(const ExitStatus& status, std::ostream* out) {
  if (!status.signaled) {
    *out << "exit status " << status.value;
  } else {
    // The real-time signals have no abbreviation.
    const char* name = sigabbrev_np(status.value);
    *out << "killed by ";
    if (name != nullptr) {
      *out << name;
    } else {
      *out << "signal " << status.value;
    }
    *out << (status.core ? " (core dumped)" : "");
  }
}

}  // namespace e2e
