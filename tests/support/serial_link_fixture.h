// The fixture of the serial-link tests (the port, modem control, the modem
// simulator through the port): a fresh AppContext whose data folder is a
// TempDir, an empty line queue and no line left half assembled. TearDown
// closes the port (joining its receive thread), releases the events, puts the
// system-call table and the sleep seam back, and ends the queue.
//
// Tests derive from it and add the far end they need (a PtyPair or a
// ModemSim, both built on dir), mapping COM ports in their own SetUp after
// calling this one's. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/session.h"
#include "support/temp_dir.h"

class SerialLinkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The link as Modem_Open leaves it, without the detection: both events,
  // port open, its receive thread running.
  void OpenLink(int port);
  // The program log's texts, without their time stamps.
  std::vector<std::string> Log() const;
  // The trace lines of the log for one direction ("Tx" or "Rx"), their bytes
  // joined in order.
  std::string TraceOf(const char* direction) const;
  // Takes every line queued now, oldest first.
  static std::vector<std::string> Queued();

  // The test's own session, zeroed: its context holds the link.
  Session session{};
  TempDir dir;
};
