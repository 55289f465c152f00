// Standard output on POSIX: file descriptor 1.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "../platform.h"
#include "console_events.h"
#include "descriptor_wait.h"
#include "job_control.h"
#include "process_signals.h"
#include "terminal.h"

namespace rt {

namespace {

// A reader that has gone, or a file size limit, makes a write fail, as on a console, instead of
// ending the process: SIGPIPE and SIGXFSZ are ignored (process_signals.h).
class DescriptorOutput final : public OutputDevice {
 public:
  // A terminal or /dev/null is a character device; a closed descriptor counts as a file.
  bool is_character_device() override {
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 && S_ISCHR(status.st_mode);
  }

  // All of it, unless the device refuses. A device left in non-blocking mode by another program
  // that cannot take the bytes now (a terminal whose output is stopped, a full pipe) is waited
  // for, as a blocking write would wait: nothing is dropped.
  void write(const char* data, std::size_t size) override {
    // In the background, with the terminal's TOSTOP, the job stops first, unless the process
    // started with SIGTTOU ignored, which lets a background job write.
    if (size > 0 && !ttou_ignored_ && !posix::terminal_write_may_go_on(STDOUT_FILENO)) return;
    while (size > 0) {
      const ssize_t written = ::write(STDOUT_FILENO, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (posix::wait_writable(STDOUT_FILENO) == posix::Readiness::failed) return;
        continue;
      }
      if (written <= 0) {
        // The terminal of the waits that has hung up is a window that closes: the close event
        // has its chance to end the run before the program goes on without its output. Another
        // terminal that has hung up is a device that refuses the write.
        const int error = errno;
        if (written < 0 && is_character_device() &&
            posix::terminal_gone(STDOUT_FILENO, written, error) &&
            posix::controlling_terminal_gone()) {
          posix::await_close_event();
        }
        return;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

 private:
  const bool ttou_ignored_ = posix::ignored_at_start(SIGTTOU);
};

}  // namespace

OutputDevice& platform::output() {
  static DescriptorOutput& device = *new DescriptorOutput;
  return device;
}

}  // namespace rt
