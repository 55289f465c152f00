// Standard output on Windows: the process's standard output handle, written with WriteFile.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "../platform.h"

namespace rt {
namespace {

class HandleOutput final : public OutputDevice {
 public:
  // A console window (or NUL) is a character device; a disk file or a pipe is not, and neither is a
  // missing handle, whose writes then fail unseen.
  bool is_character_device() override { return usable() && GetFileType(handle_) == FILE_TYPE_CHAR; }

  void write(const char* data, std::size_t size) override {
    while (usable() && size > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
        return;
      data += written;
      size -= written;
    }
  }

 private:
  bool usable() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  const HANDLE handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
};

}  // namespace

OutputDevice& platform::output() {
  static HandleOutput& device = *new HandleOutput;
  return device;
}

}  // namespace rt
