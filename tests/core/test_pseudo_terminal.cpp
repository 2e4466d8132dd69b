#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/pseudo_terminal.h"
#include "platform/readiness.h"

namespace {

// What fd has within waitMs, up to want bytes.
std::string ReadFar(int fd, size_t want, int waitMs = 1000) {
  std::string got;
  while (got.size() < want) {
    PlatReadiness entry{fd, 0};
    if (PlatWaitReadable(&entry, 1, waitMs) <= 0) break;
    char buffer[64];
    long long n = PlatReadReady(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// The simulator's device must carry a modem's bytes untouched both ways: no
// echo, no CR/LF translation, no line editing, at 9600 baud.
TEST(PseudoTerminal, CarriesBytesUntouchedBothWays) {
  PlatPseudoTerminal* terminal = PlatPseudoTerminalOpen();
  ASSERT_NE(terminal, nullptr) << PlatLastError();
  std::string path = PlatPseudoTerminalPath(terminal);
  int far = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  ASSERT_GE(far, 0);

  struct termios settings;
  ASSERT_EQ(tcgetattr(far, &settings), 0);
  EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B9600));
  EXPECT_EQ(settings.c_lflag & (ECHO | ICANON), 0u);

  const std::string toHost = "\r\nRING\r\n\x7f\x03\x1a";
  EXPECT_EQ(PlatPseudoTerminalWrite(terminal, toHost.data(), toHost.size()),
            static_cast<long long>(toHost.size()));
  EXPECT_EQ(ReadFar(far, toHost.size()), toHost);

  const std::string toModem = "ATH1\r\x15\x08";
  ASSERT_EQ(write(far, toModem.data(), toModem.size()), static_cast<ssize_t>(toModem.size()));
  EXPECT_EQ(ReadFar(PlatPseudoTerminalFd(terminal), toModem.size()), toModem);
  EXPECT_EQ(ReadFar(far, 1, 50), "") << "nothing echoed";

  // The near end stays usable while the program closes and reopens its port.
  close(far);
  far = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  ASSERT_GE(far, 0);
  EXPECT_EQ(PlatPseudoTerminalWrite(terminal, "OK\r\n", 4), 4);
  EXPECT_EQ(ReadFar(far, 4), "OK\r\n");
  close(far);

  PlatPseudoTerminalClose(terminal);
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0) << "the device goes with the terminal";
}

// A full terminal takes what fits and then says so instead of blocking.
TEST(PseudoTerminal, AFullTerminalRefusesInsteadOfBlocking) {
  PlatPseudoTerminal* terminal = PlatPseudoTerminalOpen();
  ASSERT_NE(terminal, nullptr);
  std::string chunk(4096, 'x');
  long long n = 0;
  for (int i = 0; i < 1024 && (n = PlatPseudoTerminalWrite(terminal, chunk.data(), chunk.size())) > 0;
       i++) {
  }
  EXPECT_EQ(n, -1);
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(EAGAIN));
  PlatPseudoTerminalClose(terminal);
}

}  // namespace
