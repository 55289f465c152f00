// interrupt-demo-keys: shows, for each key press, the codes the key wait yields for it, the codes
// the PC console reports for the same press, one line per press, with the key's name.
#include <array>
#include <span>
#include <string>

#include "key_names.h"
#include "runtime/runtime.h"

namespace {

// The code of the press that ends the viewer: Ctrl+D, which every terminal sends as it is.
constexpr int kEndCode = 4;

// One line for one press: its codes, then the key's name where it has one.
void show(std::span<const int> codes) {
  std::string line;
  for (const int code : codes) {
    if (!line.empty()) line += ' ';
    line += std::to_string(code);
  }
  const std::string name = viewer::key_name(codes);
  if (!name.empty()) line += "  " + name;
  rt::printf("%s\n", line.c_str());
}

}  // namespace

int main() {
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
    show({codes.data(), count});
    if (count == 1 && codes[0] == kEndCode) return 0;
  }
}
