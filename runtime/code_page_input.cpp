#include "code_page_input.h"

namespace rt {

CodePageInput::CodePageInput(ConsoleInput& console)
    : console_(console), page_(find_code_page(kDefaultInputCodePage)) {}

bool CodePageInput::read(KeyEvent& event) {
  if (!console_.read(event)) return false;
  event.character = character_in(event, *page_.load());
  event.unicode = 0;
  return true;
}

bool CodePageInput::select_page(unsigned page) {
  if (const auto taken = console_.select_code_page(page)) return *taken;
  const CodePage* found = find_code_page(page);
  if (found == nullptr) return false;
  page_ = found;
  return true;
}

}  // namespace rt
