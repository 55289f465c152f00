// interrupt-demo-keys: shows, for each key press, the codes the key wait yields for it, the codes
// the PC console reports for the same press, one line per press, with the key's name.
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code_pages.h"
#include "command_line.h"
#include "key_names.h"
#include "runtime/runtime.h"

namespace {

// The code of the press that ends the viewer: Ctrl+D, which every terminal sends as it is.
constexpr int kEndCode = 4;

// Exit statuses: as a Unix tool's, 2 for a command line it cannot use.
constexpr int kEnded = 0;
constexpr int kNoConsole = 1;
constexpr int kMisuse = 2;

// One line for one press: its codes, then the key's name where it has one.
void show(std::span<const int> codes, const rt::CodePage& page) {
  std::string line;
  for (const int code : codes) {
    if (!line.empty()) line += ' ';
    line += std::to_string(code);
  }
  const std::string name = viewer::key_name(codes, page);
  if (!name.empty()) line += "  " + name;
  rt::printf("%s\n", line.c_str());
}

int no_console() {
  std::fputs("interrupt-demo-keys: no terminal to read keys from\n", stderr);
  return kNoConsole;
}

int show_keys(const rt::CodePage& page) {
  // Without a terminal the viewer writes nothing to standard output: it looks before its banner.
  if (rt::open_console() == 0) return no_console();
  rt::printf("Press keys to see their codes, as the PC console reports them. Ctrl+D ends.\n");
  for (;;) {
    std::array<int, 2> codes{rt::wait_for_key()};
    if (codes[0] < 0) return no_console();
    // A lead code leaves the second code pending, which the next wait yields at once.
    std::size_t count = 1;
    if (rt::key_code_pending()) codes[count++] = rt::wait_for_key();
    show({codes.data(), count}, page);
    if (count == 1 && codes[0] == kEndCode) return kEnded;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const viewer::CommandLine line = viewer::read_command_line(arguments);
  switch (line.action) {
    case viewer::CommandLine::Action::help:
      std::fputs(viewer::usage().c_str(), stdout);
      return kEnded;
    case viewer::CommandLine::Action::version:
      std::fputs("interrupt-demo-keys " INTERRUPT_DEMO_VERSION "\n", stdout);
      return kEnded;
    case viewer::CommandLine::Action::misuse:
      std::fprintf(stderr, "interrupt-demo-keys: %s\n%s", line.error.c_str(),
                   viewer::usage().c_str());
      return kMisuse;
    case viewer::CommandLine::Action::show_keys:
      break;
  }
  if (rt::SetConsoleCP(line.code_page) == 0) {
    std::fprintf(stderr, "interrupt-demo-keys: the console has no code page %u\n", line.code_page);
    return kMisuse;
  }
  return show_keys(*rt::find_code_page(line.code_page));
}
