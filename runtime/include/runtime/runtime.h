// The runtime's calls, on a signal facility, an output stream and a key wait of this project's own,
// so that a run behaves the same on every platform: the four the demonstration makes, and those the
// key-code viewer adds.
#pragma once

#include <csignal>  // SIGINT, SIG_DFL, SIG_IGN, SIG_ERR: the same values on every platform we build for

// The console's break signal. POSIX has no such signal; its number here only names a disposition.
#ifndef SIGBREAK
#define SIGBREAK 21
#endif

namespace rt {

using Handler = void (*)(int);

// Binds `sig` (SIGINT or SIGBREAK) to `handler` for one delivery and yields the previous
// disposition, or SIG_ERR for any other signal. The first registration installs the console
// callback.
Handler signal(int sig, Handler handler);

// Delivers `sig` on the calling thread. Yields 0 after a handler has returned or when the signal is
// ignored; ends the process with status 3 when the disposition is the default.
int raise(int sig);

// Formats like std::printf and writes to standard output, every line feed as CR LF. Yields the
// number of characters formatted, or -1 when the format cannot be formatted.
int printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Waits for one key press on the console itself, without echo. Yields a code from 0 to 255; a key
// with two codes yields the second one at the next call. Yields -1 at once when there is no
// console.
int wait_for_key();

// Opens the console that the key wait reads, as the first wait would: nonzero when it is there, 0
// when every wait would yield -1 at once. A program that must say so before its first wait asks
// this first.
int open_console();

// Whether the last key wait left a second code pending, which the next wait yields at once: true
// after the lead code of a two-code key, false after a key's only code, which may have the same
// value (a character 224 and the lead code 224 are both 224).
bool key_code_pending();

// Selects the console's input code page, the page in which the key wait yields a typed character:
// 437, 850 or 1252 (on Windows, any page the console has). Yields nonzero when the page is taken,
// 0, with nothing changed, for any other. Until it is called, the page is the console's: 850 in a
// POSIX terminal, whose UTF-8 the runtime converts; a character the page has no code for yields
// "?" (63).
int SetConsoleCP(unsigned page);

}  // namespace rt
