# The terminal key decoder's sources, listed once for every build of them: the runtime's library
# and the fuzzer, which compiles them with its own instrumentation. They are pure and portable (no
# operating-system header), and need runtime/ on the include path for ../key_event.h and the
# "terminal_keys/..." includes of their users.
set(TERMINAL_KEYS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_sequences.cpp
)
