#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <system_error>

namespace e2e {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_.reset(posix_openpt(O_RDWR | O_NOCTTY));
  if (!master_) fail("posix_openpt");
  if (fcntl(master_.get(), F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
  if (grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0) fail("unlockpt");
  {
    // ptsname's answer lies in storage the C library shares between threads, and the campaign
    // opens terminals on several at once: a name read while another thread asks for its own would
    // give this run another run's terminal.
    static std::mutex naming;
    const std::lock_guard<std::mutex> named(naming);
    const char* name = ptsname(master_.get());
    if (name == nullptr) fail("ptsname");
    path_ = name;
  }
  slave_.reset(open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_) fail("open pseudo-terminal");
  if (fcntl(master_.get(), F_SETFL, O_NONBLOCK) != 0) fail("fcntl");

  // The program's bytes arrive as written: no output processing turns its CR LF into CR CR LF.
  termios initial = mode();
  initial.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  set_mode(initial);
  resize(24, 80);
}

termios PseudoTerminal::mode() const {
  termios mode{};
  if (tcgetattr(slave_.get(), &mode) != 0) fail("tcgetattr");
  return mode;
}

void PseudoTerminal::set_mode(const termios& mode) {
  if (tcsetattr(slave_.get(), TCSANOW, &mode) != 0) fail("tcsetattr");
}

void PseudoTerminal::resize(unsigned short rows, unsigned short columns) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  if (ioctl(master_.get(), TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

pid_t PseudoTerminal::foreground_group() const {
  // The keyboard side may ask, not being the terminal of the test's session.
  return master_ ? tcgetpgrp(master_.get()) : -1;
}

void PseudoTerminal::stop_output() {
  if (tcflow(slave_.get(), TCOOFF) != 0) fail("tcflow");
}

void PseudoTerminal::resume_output() {
  if (tcflow(slave_.get(), TCOON) != 0) fail("tcflow");
}

void PseudoTerminal::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd writable{master_.get(), POLLOUT, 0};
      poll(&writable, 1, 100);
      continue;
    }
    if (written < 0) fail("write to the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::size_t PseudoTerminal::type_some(std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(master_.get(), bytes.data(), bytes.size());
    if (written >= 0) return static_cast<std::size_t>(written);
    if (errno == EAGAIN) return 0;
    if (errno != EINTR) fail("write to the terminal");
  }
}

bool PseudoTerminal::read_available(std::string& received) {
  if (!master_) return false;
  for (;;) {
    char buffer[4096];
    const ssize_t got = ::read(master_.get(), buffer, sizeof buffer);
    if (got > 0) {
      received.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

std::string PseudoTerminal::take_unread() {
  // Through the program's side, for a moment in a mode in which a read takes what is there, a line
  // or not, and never waits.
  const termios before = mode();
  termios at_once = before;
  at_once.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  at_once.c_cc[VMIN] = 0;
  at_once.c_cc[VTIME] = 0;
  set_mode(at_once);
  std::string unread;
  char buffer[256];
  for (ssize_t got; (got = ::read(slave_.get(), buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    unread.append(buffer, static_cast<std::size_t>(got));
  }
  set_mode(before);
  return unread;
}

void PseudoTerminal::wait_readable(int exit, int timeout_ms) const {
  pollfd watched[2] = {{master_.get(), POLLIN, 0}, {exit, POLLIN, 0}};
  poll(watched, 2, timeout_ms);
}

void PseudoTerminal::hang_up() {
  master_.reset();
}

bool operator==(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe(const termios& mode) {
  std::ostringstream out;
  out << std::hex << "{iflag 0x" << mode.c_iflag << ", oflag 0x" << mode.c_oflag << ", cflag 0x"
      << mode.c_cflag << ", lflag 0x" << mode.c_lflag << ", cc";
  for (const cc_t c : mode.c_cc) out << ' ' << static_cast<unsigned>(c);
  out << '}';
  return out.str();
}

}  // namespace e2e
