// vexor-ctl's commands, one row each: the running program's control server
// dispatches by it (RunControlCommand, app/control_commands.h), and vexor-ctl
// takes its usage text and its argument counts from it and chooses by it
// where a command runs. A new command is a new row.
//
// Any thread: the table is constant.
#pragma once

#include <string>
#include <vector>

struct ControlAnswer;
struct Session;

// Where a command is carried out.
enum class ControlPlace {
  kProgram,  // a question only the running program answers
  kLists,    // a list change: the running program, or vexor-ctl itself under
             // the single-instance lock when none runs
  kFiles,    // vexor-ctl prints a file of the data folder the program names
  kSettings, // a setting: the running program, or vexor-ctl itself on the
             // settings file under the same locks when none runs
};

struct ControlCommand {
  const char* name;
  const char* arguments;  // as the usage shows them: "NUMBER [NAME]"; "" for none
  size_t minArgs;
  size_t maxArgs;
  // The usage line's description ("" for none); nullptr for a command of
  // vexor-ctl's own making, which it neither offers nor takes from its
  // command line (folder).
  const char* help;
  ControlPlace place;
  // A change asked for from outside, which goes into the program log with
  // its answer (LogControlCommand); a question does not.
  bool change;
  // kProgram, kLists, kSettings: runs the command on the session's lists
  // and settings (words[0] is its name, the count of the rest within
  // minArgs and maxArgs, no control byte). nullptr for kFiles.
  ControlAnswer (*run)(Session& session, const std::vector<std::string>& words);
};

const std::vector<ControlCommand>& ControlCommands();
// The row of name taking args arguments, or nullptr.
const ControlCommand* FindControlCommand(const std::string& name, size_t args);
// vexor-ctl's usage: one line for each command it offers, with its help,
// then more (lines vexor-ctl adds of its own, each ending in LF), then
// "--help | --version"; every line ends in LF.
std::string ControlUsage(const char* more = "");
