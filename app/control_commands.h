// The commands of vexor-ctl, carried out on the running program's lists (by
// the control socket, app/control_service.h) or, when no program runs, by
// vexor-ctl itself on the list files it opened under the single-instance
// lock. Either way each edit is the window's own action (lists/list_edit.h:
// the same checks, duplicate refusals, file layout and order, and the write
// back at once), its box's text the answer; a removal is lists/list_remove.h.
//
//   status                 online or offline, the port, calls this run, the modem,
//                          the line when one is named
//   folder                 the data folder (vexor-ctl reads lists and calls there)
//   get KEY                a setting's value (app/settings.h: SettingValue)
//   set KEY VALUE          a setting stored as Options' OK stores it, then saved
//   block NUMBER [NAME]    without NAME: the newest call of NUMBER in the call log
//   block-name NAME        a name or name pattern, as the File menu's entry
//   friend NUMBER NAME
//   unblock NUMBER, unblock-name NAME, unfriend NUMBER
//
// A request is one line: the words joined by TAB. An answer is one line: the
// exit code vexor-ctl gives (0 done, 1 refused, 2 wrong use), a blank, the
// text. No word may hold a control byte (base/text.h), so nothing a request
// names can split or join the lines of a list, a log or the answer.
//
// UI thread only (the lists' thread). While a command runs, the front end is
// a recorder of its boxes that hands every other call (the list's lines of
// other threads among them) to the front end that was installed.
#pragma once

#include <string>
#include <vector>

struct ControlAnswer {
  int code = 2;
  std::string text;
};

// Longest request line taken, LF included.
constexpr int kControlRequestMax = 512;

// Refuses, as wrong use, words holding a control byte before anything runs.
ControlAnswer RunControlCommand(const std::vector<std::string>& words, void* window);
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
