// How vexor-ctl reaches the lists: through the program that owns the data
// folder it would use (platform/find_program.h), else the one of its own
// environment, or, with none running, under the offline edit's locks
// (platform/instance_lock.h). A data folder is never made here.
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
// (REACH_LOCKED leaves it in gApp.dataFolder); without it, one that is not
// there is no reason to fail. After REACH_LOCKED the caller calls
// EditLocksRelease.
Reach AskOrLock(const std::vector<std::string>& words, bool needsFolder, ControlAnswer* answer);
