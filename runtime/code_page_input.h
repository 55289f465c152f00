// The console's input with its characters in the input code page: what the key wait reads.
#pragma once

#include <atomic>

#include "code_pages.h"
#include "platform.h"

namespace rt {

// Over a console input: each character it gives as Unicode comes out as its code in the input code
// page. That page is the console's own where the console converts characters itself; otherwise
// this holds it, from kDefaultInputCodePage on.
class CodePageInput final : public ConsoleInput {
 public:
  explicit CodePageInput(ConsoleInput& console);

  bool open() override { return console_.open(); }
  void begin_wait() override { console_.begin_wait(); }
  void end_wait() override { console_.end_wait(); }
  bool read(KeyEvent& event) override;
  void close() override { console_.close(); }

  // Selects the input code page, the console's own where it has one: true when it is taken, false,
  // and nothing changed, for a page there is no conversion for. May be called on any thread, during
  // a wait too, which gives its next character in the new page.
  bool select_page(unsigned page);

 private:
  ConsoleInput& console_;
  std::atomic<const CodePage*> page_;
};

}  // namespace rt
