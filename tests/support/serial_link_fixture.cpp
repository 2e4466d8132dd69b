/*
 * Sets up and takes down a serial link around one session, and reads back its log and queued
 * lines. The resets take no session, so what they clear lives outside it and could carry over
 * between tests. TearDown closes the link only when a port or receive thread remains.
 */
#include "support/serial_link_fixture.h"

#include "base/session.h"
#include "modem/caller_id_command.h"
#include "modem/line_queue.h"
#include "modem/modem.h"
#include "modem/reconnect.h"
#include "modem/serial_port.h"
#include "platform/clock.h"
#include "platform/syscalls.h"
#include "support/modemsim_fixture.h"

void SerialLinkTest::SetUp() {
  UseDataFolder(session, dir.path());
  SerialRxLineReset();
  ModemReconnectReset();
  CallerIdCommandReset();
  ASSERT_EQ(QueueInit(), 1);
}

void SerialLinkTest::TearDown() {
  PlatSleepAdvancesClock(false);
  ModemReconnectReset();
  if (session.app.port || session.app.rxThread.load()) CloseSerialPort(&session.app);
  freeDllResources(&session.app);
  PlatSysReset();
  QueTerm();
}

void SerialLinkTest::OpenLink(int port) {
  // A failed ASSERT returns from this function only, so the calling test goes on unless it checks
  // for a fatal failure.
  ASSERT_EQ(createDllResources(&session.app), 0);
  ASSERT_EQ(OpenSerialPort(&session.app, port), 1);
  StartRxThread(&session.app);
}

std::vector<std::string> SerialLinkTest::Log() const { return ProgramLogLines(dir.path()); }

std::string SerialLinkTest::TraceOf(const char* direction) const {
  std::string prefix = std::string("TraceTableDump: ") + direction + " = ";
  std::string joined;
  for (const std::string& line : Log()) {
    if (line.rfind(prefix, 0) == 0) joined += line.substr(prefix.size());
  }
  return joined;
}

std::vector<std::string> SerialLinkTest::Queued() {
  std::vector<std::string> lines;
  char line[kQueueLineMax + 1];
  while (QueGet(line)) lines.push_back(line);
  return lines;
}
