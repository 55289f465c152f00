// Every place where the POSIX backend differs between the systems it is written for. The rest of
// runtime/posix uses POSIX.1-2008 interfaces (with the XSI option's setrlimit) and nothing else.
// Each switch says what it is for, which systems take which branch, and what the portable form
// is. A system this header does not name takes the portable form of every switch.
//
// The build option INTERRUPT_DEMO_PORTABLE_POSIX makes every switch take its portable form on
// Linux too, so that the branches macOS and the BSDs take are built and tested here.
//
// One switch lives in the build instead: static linking (INTERRUPT_DEMO_STATIC in the top
// CMakeLists.txt), which macOS does not support; it is off there and in the portable build.
#pragma once

#include <termios.h>

#include <cerrno>

// poll on the terminal: the key wait blocks until the terminal can be read, and a write to
// standard output that would block until it can be written (descriptor_wait.h). Linux and the BSDs
// poll them. macOS's poll does not support terminal devices (it reports /dev/tty as not valid),
// nor does its kqueue. Portable form: select, which works on terminals everywhere; it can watch
// only descriptors below FD_SETSIZE, so the runtime keeps the terminal's there (descriptors.h;
// standard output's is 1), and a read of 0 bytes tells it the terminal has gone, since select has
// no POLLHUP.
#if !defined(INTERRUPT_DEMO_PORTABLE_POSIX) &&                                                    \
    (defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || \
     defined(__DragonFly__))
#define RT_POSIX_POLL_TERMINAL 1
#else
#define RT_POSIX_POLL_TERMINAL 0
#endif

// prctl(PR_SET_DUMPABLE, 0): at a console break no core dump may be left behind. On Linux a core
// dump can be handed to a program (a core_pattern that begins with |), which RLIMIT_CORE of 0 does
// not stop; clearing the process's dumpable flag does. Portable form: RLIMIT_CORE of 0 alone,
// which stops every dump on macOS and the BSDs.
#if !defined(INTERRUPT_DEMO_PORTABLE_POSIX) && defined(__linux__)
#define RT_POSIX_PR_SET_DUMPABLE 1
#else
#define RT_POSIX_PR_SET_DUMPABLE 0
#endif

// signalfd: the signal thread watches the signals it takes through a descriptor that poll finds
// readable while one of them is pending, and so leaves a stop signal pending until the system
// carries it out: a continue that comes at any moment after the stop signal discards it, as it does
// for a process that does not block it. Linux has it. Portable form: sigwait, which takes the stop
// signal, and raise, which makes it pending again on the signal thread at once; a continue that
// comes in the instant between the two is lost, since raising a stop signal discards a pending
// SIGCONT.
#if !defined(INTERRUPT_DEMO_PORTABLE_POSIX) && defined(__linux__)
#define RT_POSIX_SIGNALFD 1
#else
#define RT_POSIX_SIGNALFD 0
#endif

// One call to set the terminal's mode: the key wait sets it twice per key. The GNU C library's
// tcsetattr on Linux reads the mode before and after it sets it, to compare the two: two calls more
// each time, which the runtime has no use for, as it sets only modes made from what the terminal
// reported. There the mode is set with the system's TCSETS itself, in the form the system takes,
// which is the same on x86, Arm and RISC-V (other processors lay it out otherwise). Portable
// form: tcsetattr, a single call in the other C libraries.
#if !defined(INTERRUPT_DEMO_PORTABLE_POSIX) && defined(__linux__) && defined(__GLIBC__) &&   \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || \
     defined(__riscv))
#define RT_POSIX_SET_MODE_IN_ONE_CALL 1
#else
#define RT_POSIX_SET_MODE_IN_ONE_CALL 0
#endif

namespace rt::posix {

// The control characters that would stop the process or make the system act on a key during a
// wait, where every key is the program's: each that the system defines is disabled then. Each
// entry is there where its constant is defined; the portable form is VSUSP alone.
//   VSUSP   POSIX: the suspend character (Ctrl+Z), SIGTSTP to the foreground job.
//   VDSUSP  macOS, the BSDs, Solaris: the delayed suspend (Ctrl+Y), SIGTSTP once it is read.
//   VSTATUS macOS, the BSDs: the status character (Ctrl+T), SIGINFO and a status line.
//   VSWTC   Linux, VSWTCH System V and Solaris: the switch character of a shell layer manager.
inline constexpr int kSuspendAndStatusCharacters[] = {
    VSUSP,
#ifdef VDSUSP
    VDSUSP,
#endif
#ifdef VSTATUS
    VSTATUS,
#endif
#ifdef VSWTC
    VSWTC,
#endif
#ifdef VSWTCH
    VSWTCH,
#endif
};

// Whether a read of the terminal that yielded `got` bytes, with `error` when it failed, found the
// terminal gone (the window closed, the other side of a pseudo-terminal closed, the session ended).
// The portable form: a read of 0 bytes, since after a disconnect POSIX has every read return 0 (the
// terminal is open without blocking, so no data is an error, EAGAIN, and not 0). Systems add their
// own errors: EIO on Linux once the other side of a pseudo-terminal has closed (and everywhere for
// a background read that cannot stop), ENXIO on FreeBSD, macOS and Solaris for a device that has
// gone.
inline bool terminal_gone_error(long got, int error) {
  return got == 0 || (got < 0 && (error == EIO || error == ENXIO));
}

}  // namespace rt::posix
