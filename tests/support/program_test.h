// The GoogleTest fixture of the end-to-end tests: a TempDir and a VexorRun in
// it (see program_fixture.h), with the two small lists most cases start from.
// Each case gets folders and ports of its own, so CTest runs cases side by
// side.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // StartOnline, then waits for the modem's "OK" to the identification
  // request, so nothing of the start-up mixes with what the case does next.
  ::testing::AssertionResult StartOnlineIdentified(const ModemSim& sim, pid_t* pid) {
    ::testing::AssertionResult online = StartOnline(sim, pid);
    if (!online) return online;
    if (run_.WaitForLog("] OK\r\n", 10000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no reply to ATI0\n" << run_.Log() << run_.Errors();
  }

  // Has sim send text as a line and waits until the program has logged it.
  // The program takes lines one by one and has written what it sends the
  // modem for a line before it takes the next, so once the mark is logged,
  // all it was going to send for the lines before it is written; a Barrier
  // then puts it in sim's transcript. Mark only after the call in question
  // is complete (its call-log line written): a call still waiting for its
  // late name takes the mark as that line and is screened after it.
  ::testing::AssertionResult MarkThrough(ModemSim& sim, const std::string& text) const {
    std::string answer = sim.Command("send " + text);
    if (answer.rfind("ok", 0) != 0) {
      return ::testing::AssertionFailure() << "send " << text << ": " << answer;
    }
    if (!run_.WaitForLog("] " + text + "\r\n", 20000)) {
      return ::testing::AssertionFailure() << text << " not logged\n" << run_.Log();
    }
    return ::testing::AssertionSuccess();
  }

  // The boxes the runs of this case showed, in order: the lines of standard
  // error that begin with "box: ", without their line end.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    std::string errors = run_.Errors();
    size_t at = 0;
    while (at < errors.size()) {
      size_t end = errors.find('\n', at);
      if (end == std::string::npos) end = errors.size();
      if (errors.compare(at, 5, "box: ") == 0) boxes.push_back(errors.substr(at, end - at));
      at = end + 1;
    }
    return boxes;
  }
  // The exit status of a start that failed: the window's is 0 on every
  // path, vexord's 1, so that a service manager starts it again.
  static int FailedStartStatus() {
    std::string program = VexorRun::Program();
    return program.size() >= 7 && program.compare(program.size() - 7, 7, "/vexord") == 0 ? 1 : 0;
  }
  // The command lines the simulator received, in order.
  static std::vector<std::string> HostLines(const ModemSim& sim) {
    std::vector<std::string> lines;
    for (const SimRecord& r : sim.Find("host")) lines.push_back(r.text);
    return lines;
  }

  TempDir dir_;
  VexorRun run_{dir_.path()};
};
