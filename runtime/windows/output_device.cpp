// Standard output on Windows: the process's standard output handle. The runtime's text is UTF-8: a
// console is written it as wide characters (WriteConsoleW), which it shows whatever its output code
// page; a file, a pipe or NUL gets its bytes as they are (WriteFile).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "../platform.h"
#include "../utf8_text.h"

namespace rt {
namespace {

class HandleOutput final : public OutputDevice {
 public:
  // A console window (or NUL) is a character device; a disk file or a pipe is not, and neither is a
  // missing handle, whose writes then fail unseen.
  bool is_character_device() override { return usable() && GetFileType(handle_) == FILE_TYPE_CHAR; }

  void write(const char* data, std::size_t size) override {
    if (console_) {
      write_console({data, size});
    } else {
      write_bytes(data, size);
    }
  }

 private:
  bool usable() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  void write_bytes(const char* data, std::size_t size) {
    while (usable() && size > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
        return;
      data += written;
      size -= written;
    }
  }

  // The text's characters; the first bytes of one it ends in the middle of wait for the next write,
  // which the caller's lock orders after this one.
  void write_console(std::string_view text) {
    pending_.append(text);
    const std::size_t complete = complete_utf8_length(pending_);
    if (complete > 0) {
      const int length = static_cast<int>(complete);
      std::vector<wchar_t> wide(complete);  // a UTF-8 text has no more UTF-16 units than bytes
      const int units =
          MultiByteToWideChar(CP_UTF8, 0, pending_.data(), length, wide.data(), length);
      const wchar_t* rest = wide.data();
      DWORD left = units > 0 ? static_cast<DWORD>(units) : 0;
      while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(handle_, rest, left, &written, nullptr) || written == 0) break;
        rest += written;
        left -= written;
      }
    }
    pending_.erase(0, complete);
  }

  const HANDLE handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
  // A console's screen buffer has a console mode; nothing else has.
  const bool console_ = [this] {
    DWORD mode = 0;
    return usable() && GetConsoleMode(handle_, &mode) != FALSE;
  }();
  std::string pending_;
};

}  // namespace

OutputDevice& platform::output() {
  static HandleOutput& device = *new HandleOutput;
  return device;
}

}  // namespace rt
