// The GoogleTest fixture of the end-to-end tests: a TempDir and a VexorRun in
// it (see program_fixture.h), with the two small lists most cases start from.
// Each case gets folders and ports of its own, so CTest runs cases side by
// side.
#pragma once

#include <gtest/gtest.h>

#include "support/modemsim_fixture.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"

class ProgramTest : public ::testing::Test {
 protected:
  // A blocked number and a friend, as the program itself writes list lines.
  void Lists() const {
    run_.WriteData("block_numbers.txt", "6135550199  03/21/24  SPAM CALLER\r\n");
    run_.WriteData("friend_numbers.txt", "4165550100  03/21/24  MOM\r\n");
  }
  // Starts vexor with the simulator on COM1 and waits for "Running Online";
  // false (with the log and boxes reported) when it did not get there.
  ::testing::AssertionResult StartOnline(const ModemSim& sim, pid_t* pid) {
    run_.MapPorts({{1, sim.Device()}});
    run_.Settings(1);
    *pid = run_.Start();
    if (run_.WaitForLog("Running Online", 20000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not online\n" << run_.Log() << run_.Errors();
  }

  TempDir dir_;
  VexorRun run_{dir_.path()};
};
