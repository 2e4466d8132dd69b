// Screening end to end: the lists, area codes and settings that the
// screening and caller-ID cases start from, the call-log line as the writer
// lays it out, and a fixture that plays one call through the simulator on
// COM1 and checks what a user could check afterwards: the program log
// between two marker lines, the call log, the boxes, and whether the answer
// command and, ten ticks later, the hang-up command reached the simulator.
//
// Every case owns its folders, its simulator and its program, so CTest runs
// the cases side by side. Use a fixture from its test thread only.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/program_test.h"

// The global blocks and the area-code file of one run, and the blocks of
// callers without a number (their section is written only when one is on).
struct ScreenSettings {
  int hang800 = 1;
  int hang900 = 1;
  int nameEqNumber = 1;
  enum AreaCodes { kFile, kNone, kMissingFile } areaCodes = kFile;
  int blockPrivate = 0;
  int blockUnavailable = 0;
};

// The last two digits of the clock's year: what the writer puts in the line.
std::string YearNow();

// The call-log line (without its CR LF) of a call whose date and time are
// the usual four digits: number, the date with the clock's year at column
// 26, the time at column 36, the name at column 43.
std::string CallLogLine(const std::string& number, const std::string& date,
                        const std::string& time, const std::string& name);

// One call played online. The simulator is set to date 0321, time 1405 and a
// single RING before the commands run.
struct OnlineCall {
  std::string name;                   // the CTest case's name
  ScreenSettings settings;
  std::vector<std::string> commands;  // simulator control commands, in order
  // Every program-log text from the first line the call brings to the
  // screening's own lines; for a blocked call "Answering phone...", the
  // replies and "Hanging up." follow and are checked by the fixture.
  std::vector<std::string> logged;
  std::vector<std::string> callLines;  // the whole call log afterwards
  bool blocked = false;
  // For a blocked call: the block's lines that the tick took after it
  // answered, logged between "Answering phone..." and the modem's "OK".
  std::vector<std::string> afterAnswer;
};

// Test names show the call's name.
void PrintTo(const OnlineCall& call, std::ostream* os);

class ScreeningTest : public ProgramTest {
 protected:
  // The three lists and the area-code file every case starts from.
  void WriteLists() const;
  std::string AreaCodePath() const { return dir_.File("areacodes.txt"); }
  // A settings file with the port and the settings.
  void WriteSettings(int com, const ScreenSettings& settings) const;

  // Starts online with sim_ on COM1 and waits until the answer to "ATI0" has
  // been logged, so nothing of the start-up mixes with the call.
  ::testing::AssertionResult StartScreening(const ScreenSettings& settings, pid_t* pid);
  // MarkThrough with sim_.
  ::testing::AssertionResult Mark(const std::string& text);
  // Waits until call_log.txt holds exactly these lines (each with CR LF).
  ::testing::AssertionResult WaitForCallLog(const std::vector<std::string>& lines,
                                            int timeoutMs) const;
  // Log texts after the last line equal to from, up to the first line equal
  // to to after it (neither included).
  std::vector<std::string> LogBetween(const std::string& from, const std::string& to) const;

  // The answer command reached the simulator, and the hang-up command ten
  // ticks after it (the first "ATH0" was the init command's).
  void ExpectHeldTenTicks() const;

  // Plays call: start, the commands, then the log between the markers, the
  // modem's side, the call log, no box, and a clean exit.
  void PlayOnline(const OnlineCall& call);

  // The modem of the case; an offline case keeps it on COM1 to show that
  // nothing reaches it.
  ModemSim sim_{dir_.path()};
};
