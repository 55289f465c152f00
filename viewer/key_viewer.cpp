// interrupt-demo-keys: shows, for each key press, the codes the key wait yields for it, the codes
// the PC console reports for the same press, one line per press, with the key's name.
#include <array>
#include <charconv>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "key_names.h"
#include "runtime/runtime.h"

namespace {

// The code of the press that ends the viewer: Ctrl+D, which every terminal sends as it is.
constexpr int kEndCode = 4;

// The input code page the run asks for: the default, or N of "--code-page N" where the console
// takes it. Null, after a message on standard error, for other arguments or a page there is none
// of.
const rt::CodePage* code_page_option(int argc, char** argv) {
  if (argc <= 1) return rt::find_code_page(rt::kDefaultInputCodePage);
  const std::string_view value = argc == 3 ? argv[2] : "";
  unsigned number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  const rt::CodePage* page = nullptr;
  if (argc == 3 && std::string_view(argv[1]) == "--code-page" && error == std::errc() &&
      end == value.data() + value.size()) {
    page = rt::find_code_page(number);
  }
  if (page == nullptr) {
    std::fprintf(stderr, "usage: %s [--code-page 437|850|1252]\n", argv[0]);
    return nullptr;
  }
  if (rt::SetConsoleCP(number) == 0) {
    std::fprintf(stderr, "%s: the console has no code page %u\n", argv[0], number);
    return nullptr;
  }
  return page;
}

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

}  // namespace

int main(int argc, char** argv) {
  const rt::CodePage* page = code_page_option(argc, argv);
  if (page == nullptr) return 2;
  rt::printf(
      "Press keys to see the codes each press yields, as the PC console reports them. Ctrl+D "
      "ends.\n");
  for (;;) {
    std::array<int, 2> codes{rt::wait_for_key()};
    if (codes[0] < 0) {
      rt::printf("No console to read keys from.\n");
      return 1;
    }
    // A lead code leaves the second code pending, which the next wait yields at once.
    std::size_t count = 1;
    if (rt::key_code_pending()) codes[count++] = rt::wait_for_key();
    show({codes.data(), count}, *page);
    if (count == 1 && codes[0] == kEndCode) return 0;
  }
}
