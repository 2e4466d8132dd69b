// How vexor-ctl reaches the lists: through the program that owns the data
// folder it would use (platform/find_program.h), else the one of its own
// environment, else (when the user named no service and runs none) the
// system service, when it answers this user, or, with none running, under
// the offline edit's locks (platform/instance_lock.h). A data folder is
// never made here.
#pragma once

#include <string>
#include <vector>

#include "app/control_commands.h"

enum Reach {
  REACH_ANSWERED,  // a program answered: *answer is its answer
  REACH_LOCKED,    // none runs: the caller holds the edit locks and does the work
  REACH_FAILED,    // *answer says why
};

// One request to the running program, or the locks. needsFolder: the
// command works on the data folder's files, which must be there then
// (REACH_LOCKED leaves its path in dataFolder, 260 bytes, and the program
// log there); without it, one that is not there is no reason to fail. After
// REACH_LOCKED the caller calls EditLocksRelease.
Reach AskOrLock(const std::vector<std::string>& words, bool needsFolder, ControlAnswer* answer,
                char* dataFolder);

// Whether AskOrLock may go on to the system service (main: no service was
// named, by an option or by a unit's environment).
void AllowSystemService(bool allow);

// One request to the program of this process's folders, nothing else: 1
// answered (*answer), 0 none listens there, -1 one listens but did not
// answer (*answer says so). folder gets the run-time folder it asked in.
int AskProgram(const std::vector<std::string>& words, ControlAnswer* answer, std::string* folder);

// Where the last answer of AskOrLock came from, when that was a service's
// run-time folder ("" for the user's own program or none).
const std::string& ServiceAnswered();
