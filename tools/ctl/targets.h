// Which program vexor-ctl talks to: the user's own (as always), or a
// service named by "--system" or "--line NAME" in front of the command, or
// by the unit vexor-ctl runs in (ExecStartPre: $STATE_DIRECTORY and
// $RUNTIME_DIRECTORY, platform/user_folders.h). With none named, a command
// goes to the user's own program, else to the system service when that runs
// and lets the user in (root, the service's group), else to the user's own
// files (find_program.h); `status` lists every program it can see.
//
// What a service answered is said with the service's name: in status's line,
// "vexord (system) on /run/vexor: ...", on standard error for the others.
// Main thread only.
#pragma once

#include <string>
#include <vector>

// Takes a leading "--system" or "--line NAME" off words and points this
// process at that service. false with *why on wrong use; *named says
// whether a service was named (so or by the unit).
bool TakeTarget(std::vector<std::string>* words, bool* named, std::string* why);

// "vexord (system) on FOLDER", "vexord (line NAME) on FOLDER", or for
// another service's folder "vexord on FOLDER".
std::string ServiceLabel(const std::string& folder);

// status with no service named: the user's own program alone as ever; with
// services answering too, one labelled line for each. The exit code.
int StatusOfAll();
