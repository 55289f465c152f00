// The terminal's mode as the runtime sets it reads back exactly as the C library's tcsetattr
// leaves it, field for field, on a pseudo-terminal of the test's own.
#include "terminal_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace rt::posix {
namespace {

class TerminalModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0) << std::strerror(errno);
    ASSERT_EQ(tcgetattr(slave_, &initial_), 0);
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  // The mode the terminal reports after `mode` was set from the initial one by `set`.
  termios after(const termios& mode, const std::function<int(const termios&)>& set) {
    termios read_back{};
    EXPECT_EQ(tcsetattr(slave_, TCSANOW, &initial_), 0);
    EXPECT_EQ(set(mode), 0) << std::strerror(errno);
    EXPECT_EQ(tcgetattr(slave_, &read_back), 0);
    return read_back;
  }

  int master_ = -1;
  int slave_ = -1;
  termios initial_{};
};

struct Change {
  const char* name;
  void (*apply)(termios&);
};

const Change kChanges[] = {
    {"unchanged", [](termios&) {}},
    {"a key wait's mode",
     [](termios& m) {
       m.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
       m.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
       m.c_cc[VMIN] = 1;
       m.c_cc[VTIME] = 0;
       m.c_cc[VINTR] = _POSIX_VDISABLE;
       m.c_cc[VSUSP] = _POSIX_VDISABLE;
     }},
    {"every control character its own",
     [](termios& m) {
       for (int i = 0; i < NCCS; ++i) m.c_cc[i] = static_cast<cc_t>(i + 1);
     }},
    {"output and control flags",
     [](termios& m) {
       m.c_oflag &= ~static_cast<tcflag_t>(OPOST);
       m.c_cflag |= PARENB;
       m.c_lflag |= TOSTOP;
     }},
    {"other speeds",
     [](termios& m) {
       cfsetispeed(&m, B9600);
       cfsetospeed(&m, B2400);
     }},
};

TEST_F(TerminalModeTest, ReadsBackAsTheLibrarysOwnSetting) {
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    termios mode = initial_;
    change.apply(mode);
    const termios by_library =
        after(mode, [&](const termios& m) { return tcsetattr(slave_, TCSANOW, &m); });
    const termios by_runtime =
        after(mode, [&](const termios& m) { return set_terminal_mode(slave_, m); });
    EXPECT_EQ(by_runtime.c_iflag, by_library.c_iflag);
    EXPECT_EQ(by_runtime.c_oflag, by_library.c_oflag);
    EXPECT_EQ(by_runtime.c_cflag, by_library.c_cflag);
    EXPECT_EQ(by_runtime.c_lflag, by_library.c_lflag);
    EXPECT_EQ(cfgetispeed(&by_runtime), cfgetispeed(&by_library));
    EXPECT_EQ(cfgetospeed(&by_runtime), cfgetospeed(&by_library));
    for (int i = 0; i < NCCS; ++i) {
      EXPECT_EQ(by_runtime.c_cc[i], by_library.c_cc[i]) << "control character " << i;
    }
  }
}

TEST_F(TerminalModeTest, FailsWithTheSystemsErrorOnWhatIsNoTerminal) {
  const int file = open("/dev/null", O_RDWR);
  ASSERT_GE(file, 0);
  errno = 0;
  EXPECT_EQ(set_terminal_mode(file, initial_), -1);
  EXPECT_EQ(errno, ENOTTY);
  close(file);
  errno = 0;
  EXPECT_EQ(set_terminal_mode(file, initial_), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace rt::posix
