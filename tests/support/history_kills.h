// vexord killed (SIGKILL) at random moments while calls come in from the
// modem simulator, and what the history says afterwards: the whole-program
// test of the history's soundness and the soak in bench/ share it.
//
// One KillRounds per data folder, from one thread.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "support/modemsim_fixture.h"
#include "support/program_fixture.h"

struct KillCheck {
  std::string integrity;            // PRAGMA integrity_check's answer
  int lines = 0;                    // call-log lines (the file and its backup)
  int rows = 0;
  int unknown = 0;                  // rows taken from the call log at a start
  int repeated = 0;                 // moments the program published more calls of than it logged
  std::vector<std::string> faults;  // what is wrong, one text each; none when sound
};

class KillRounds {
 public:
  // The lists: one blocked number and one friend, so the rows have each
  // outcome. sim stays up across the rounds, as a modem does.
  KillRounds(VexorRun& run, ModemSim& sim, unsigned seed);

  // Starts vexord online, feeds it one to five calls and kills it at a
  // random moment during or after them; false (and why) when it did not
  // come online.
  bool Round(std::string* why);
  // Starts vexord once more and stops it as a service manager does, so
  // that the last start's catch-up has run; then reads the files.
  KillCheck Check(std::string* why);

  int Calls() const { return calls_; }

 private:
  pid_t StartOnline(std::string* why);

  VexorRun& run_;
  ModemSim& sim_;
  std::mt19937 random_;
  int calls_ = 0;
};
