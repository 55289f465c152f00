#include "text_output.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fakes.h"

namespace rt {
namespace {

using testing::FakeOutput;

constexpr char kHandlerMessage[] = "\n\rIn velmor! \n(Taste druecken)\n\n\r";
constexpr char kAnnouncement[] = "\n\rEreignis wird ausgeloest: \n(Taste druecken)\n\n";
const std::string kHandlerBytes = "\r\n\rIn velmor! \r\n(Taste druecken)\r\n\r\n\r";
const std::string kAnnouncementBytes =
    "\r\n\rEreignis wird ausgeloest: \r\n(Taste druecken)\r\n\r\n";

int print(TextStream& stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int length = stream.vprintf(format, args);
  va_end(args);
  return length;
}

TEST(TextStreamTest, ACharacterDeviceGetsEachMessageWholeInOneWriteBeforeTheCallReturns) {
  FakeOutput device(true);
  TextStream stream(device);
  EXPECT_EQ(print(stream, kHandlerMessage), 33);
  EXPECT_EQ(device.writes(), std::vector<std::string>{kHandlerBytes});
  EXPECT_EQ(print(stream, kAnnouncement), 47);
  EXPECT_EQ(print(stream, kHandlerMessage), 33);
  EXPECT_EQ(device.writes(),
            (std::vector<std::string>{kHandlerBytes, kAnnouncementBytes, kHandlerBytes}));
  EXPECT_EQ(kHandlerBytes.size(), 37u);
  EXPECT_EQ(kAnnouncementBytes.size(), 51u);
  stream.flush();
  EXPECT_EQ(device.writes().size(), 3u);
}

TEST(TextStreamTest, AFileGetsNothingUntilTheFlushAndThenOneWrite) {
  FakeOutput device(false);
  TextStream stream(device);
  print(stream, kHandlerMessage);
  print(stream, kAnnouncement);
  print(stream, kHandlerMessage);
  EXPECT_TRUE(device.writes().empty());
  stream.flush();
  ASSERT_EQ(device.writes().size(), 1u);
  EXPECT_EQ(device.writes()[0], kHandlerBytes + kAnnouncementBytes + kHandlerBytes);
  EXPECT_EQ(device.writes()[0].size(), 125u);
}

TEST(TextStreamTest, OnlyLineFeedsChange) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"plain", "plain"}, {"\n", "\r\n"},           {"\r\n", "\r\r\n"},
      {"\r", "\r"},       {"a\n\nb", "a\r\n\r\nb"}, {"\x7f\xff\x01", "\x7f\xff\x01"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakeOutput device(true);
    TextStream stream(device);
    EXPECT_EQ(print(stream, c.text), static_cast<int>(std::string(c.text).size()));
    stream.flush();
    std::string written;
    for (const auto& w : device.writes()) written += w;
    EXPECT_EQ(written, c.bytes);
  }
}

TEST(TextStreamTest, FormatsItsArgumentsAndCountsCharactersNotBytes) {
  FakeOutput device(true);
  TextStream stream(device);
  EXPECT_EQ(print(stream, "%d %s\n", 42, "keys"), 8);
  EXPECT_EQ(device.writes(), std::vector<std::string>{"42 keys\r\n"});
  const std::string long_text(3000, 'x');
  EXPECT_EQ(print(stream, "%s\n", long_text.c_str()), 3001);
  EXPECT_EQ(device.writes().back(), long_text + "\r\n");
}

// The buffer holds 4096 bytes: a file is written each time it fills, a line feed's CR and LF
// landing on either side of the boundary.
TEST(TextStreamTest, AFullBufferIsWrittenAt4096Bytes) {
  FakeOutput device(false);
  TextStream stream(device);
  const std::string text(TextStream::kBufferSize - 1, 'a');
  print(stream, "%s\n", text.c_str());  // 4095 + CR fill the buffer, the LF starts the next
  ASSERT_EQ(device.writes().size(), 1u);
  EXPECT_EQ(device.writes()[0], text + "\r");
  print(stream, "%s", std::string(TextStream::kBufferSize - 1, 'b').c_str());
  EXPECT_EQ(device.writes().size(), 1u);
  print(stream, "c");
  ASSERT_EQ(device.writes().size(), 2u);
  EXPECT_EQ(device.writes()[1], "\n" + std::string(TextStream::kBufferSize - 1, 'b'));
  stream.flush();
  EXPECT_EQ(device.writes().back(), "c");

  FakeOutput console(true);
  TextStream unbuffered(console);
  print(unbuffered, "%s", std::string(2 * TextStream::kBufferSize + 1, 'd').c_str());
  EXPECT_EQ(console.writes().size(), 3u);
}

TEST(TextStreamTest, CallsFromTwoThreadsNeverInterleaveWithinAMessage) {
  for (bool character_device : {true, false}) {
    SCOPED_TRACE(character_device);
    FakeOutput device(character_device);
    TextStream stream(device);
    constexpr int kCalls = 2000;
    auto writer = [&](const char* message) {
      for (int i = 0; i < kCalls; ++i) print(stream, message);
    };
    std::thread first(writer, kHandlerMessage);
    std::thread second(writer, kAnnouncement);
    first.join();
    second.join();
    stream.flush();
    std::string all;
    for (const auto& w : device.writes()) all += w;
    ASSERT_EQ(all.size(), kCalls * (kHandlerBytes.size() + kAnnouncementBytes.size()));
    for (std::size_t at = 0; at < all.size();) {
      if (all.compare(at, kHandlerBytes.size(), kHandlerBytes) == 0) {
        at += kHandlerBytes.size();
      } else {
        ASSERT_EQ(all.compare(at, kAnnouncementBytes.size(), kAnnouncementBytes), 0) << "at " << at;
        at += kAnnouncementBytes.size();
      }
    }
  }
}

}  // namespace
}  // namespace rt
