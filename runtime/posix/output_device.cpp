// Standard output on POSIX: file descriptor 1.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "../platform.h"
#include "signal_actions.h"

namespace rt {

namespace {

class DescriptorOutput final : public OutputDevice {
 public:
  // A reader that has gone makes a write fail, as on a console, instead of ending the process.
  DescriptorOutput() { posix::ignore_signal(SIGPIPE); }

  // A terminal or /dev/null is a character device; a closed descriptor counts as a file.
  bool is_character_device() override {
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 && S_ISCHR(status.st_mode);
  }

  void write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t written = ::write(STDOUT_FILENO, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
};

}  // namespace

OutputDevice& platform::output() {
  static DescriptorOutput& device = *new DescriptorOutput;
  return device;
}

}  // namespace rt
