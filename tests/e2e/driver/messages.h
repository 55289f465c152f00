// The program's two messages as they reach a device: every line feed preceded by a carriage return.
#pragma once

#include <string>
#include <string_view>

namespace e2e {

inline constexpr std::string_view kHandlerMessage =
    "\r\n\rIn velmor! \r\n(Taste druecken)\r\n\r\n\r";
inline constexpr std::string_view kAnnouncement =
    "\r\n\rEreignis wird ausgeloest: \r\n(Taste druecken)\r\n\r\n";

// What an ordinary run writes: handler message, announcement, handler message.
inline std::string ordinary_output() {
  return std::string(kHandlerMessage).append(kAnnouncement).append(kHandlerMessage);
}

// Bytes as C escapes, for failure messages.
std::string escaped(std::string_view bytes);

}  // namespace e2e
