// The commands of vexor-ctl (their table: app/control_table.h), carried out
// on the running program's lists (by the control socket,
// app/control_service.h) or, when no program runs, by vexor-ctl itself on
// the list files it opened under the single-instance lock. Either way each
// edit is the window's own (lists/list_edit.h: the same checks, duplicate
// refusals, file layout and order, and the write back at once) without its
// boxes: the edit's EditResult is the answer, its text the box's text; a
// removal is lists/list_remove.h.
//
// A request is one line: the words joined by TAB. An answer is one line: the
// exit code vexor-ctl gives (ControlCode), a blank, the text. No word may
// hold a control byte (base/text.h), so nothing a request names can split or
// join the lines of a list, a log or the answer.
//
// UI thread only (the lists' thread). A command shows nothing in the
// window: the front end is not asked for anything.
#pragma once

#include <string>
#include <vector>

struct Session;

// vexor-ctl's exit codes, which the answer carries.
enum ControlCode {
  kControlDone = 0,      // the answer on standard output
  kControlRefused = 1,   // the reason on standard error
  kControlWrongUse = 2,  // the usage too
};

struct ControlAnswer {
  ControlCode code = kControlWrongUse;
  std::string text;
};

// Longest request line taken, LF included.
constexpr int kControlRequestMax = 512;

// Refuses, as wrong use, words holding a control byte before anything runs.
ControlAnswer RunControlCommand(Session& session, const std::vector<std::string>& words);
// "" when no word holds a control byte, else the refusal, which names the
// first such word as vexor-ctl counts its arguments (the command is 1) and
// the byte: "Argument 3 holds the control byte 0x0d.". vexor-ctl says the
// same before it sends anything.
std::string ControlByteRefusal(const std::vector<std::string>& words);
// A change asked for from outside goes into the program log, with its
// answer (the window's own edits are on its screen); questions do not.
void LogControlCommand(const std::vector<std::string>& words, const ControlAnswer& answer);

// The wire forms. DecodeRequest takes the line without its LF (a CR before
// the LF is dropped) and gives no words for an empty line.
std::string EncodeRequest(const std::vector<std::string>& words);
std::vector<std::string> DecodeRequest(const std::string& line);
std::string EncodeAnswer(const ControlAnswer& answer);
ControlAnswer DecodeAnswer(const std::string& line);

// The commands' handlers, named by the table's rows, on the session they
// are given. words[0] is the command; the table has checked the count of
// the rest.
ControlAnswer ControlStatus(Session& session, const std::vector<std::string>& words);
ControlAnswer ControlFolder(Session& session, const std::vector<std::string>& words);
// block, friend
ControlAnswer ControlBlock(Session& session, const std::vector<std::string>& words);
ControlAnswer ControlBlockName(Session& session, const std::vector<std::string>& words);
// unblock, unfriend
ControlAnswer ControlUnblock(Session& session, const std::vector<std::string>& words);
ControlAnswer ControlUnblockName(Session& session, const std::vector<std::string>& words);
ControlAnswer ControlReload(Session& session, const std::vector<std::string>& words);
// A setting by its key (app/settings.h: SettingValue, SetSetting); set
// stores it as Options' OK does, then saves. The status ends with the line
// when one is named (the context's lineName).
ControlAnswer ControlGet(Session& session, const std::vector<std::string>& words);
ControlAnswer ControlSet(Session& session, const std::vector<std::string>& words);
