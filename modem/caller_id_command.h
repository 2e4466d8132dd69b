// The caller-ID command of this run. Modems switch caller-ID reporting on
// with one of three spellings, "AT#CID=n", "AT+VCID=n" (the voice command
// set) or "AT%CCID=n"; the init commands name one. When the modem refuses it,
// or takes it without ever reporting caller ID, another spelling with the
// same value is tried, and the one that works replaces the configured one for
// the rest of the run: the re-initialisation and the reconnect send it.
// The spelling found is handed to the learned handler (the settings keep it
// for the next start, where CallerIdUseLearned puts it in place at once).
//
// UI thread only; the state lives for the run (CallerIdCommandReset at
// start-up, and when the user changes the init commands).
#pragma once

#include <functional>

struct AppContext;

constexpr int kCallerIdSpellings = 3;

// 0, 1 or 2 for a command that begins with "AT#CID=", "AT+VCID=" or
// "AT%CCID=" (any letter case); -1 for any other command.
int CallerIdSpelling(const char* command);
// The command of spelling with the value (everything after the "=") of
// command, a caller-ID command; at most 63 characters.
void CallerIdRespell(const char* command, int spelling, char destination[64]);

// What to send for init command slot text: the run's caller-ID command when
// text is a caller-ID command and another spelling was taken, else text.
const char* CallerIdInitCommand(const char* text);
// The modem took command, another spelling than the configured one (logged
// "Caller ID switched on with %s." when confirmed is 1, else kept as a try
// until a call brings caller ID: see CallerIdConfirmed).
void CallerIdTaken(const char* command, int confirmed);
// Marks a spelling tried this run (the configured one, when the modem took it).
void CallerIdMarkTried(int spelling);

// For calls that ring without caller ID: sends, with ModemCmdRsp, the next
// spelling not yet tried this run (the value of the first caller-ID command
// among initCmds), and on a refusal the next after it. 1 when the modem took
// one (the run's command from now on, logged once a call brings caller ID);
// 0 when none was left, none was taken, or no init command is a caller-ID
// command. Blocks up to 10 s per spelling sent.
int CallerIdTryNext(AppContext* app);
// A call brought caller ID: a spelling taken on a try is logged as switched on.
void CallerIdConfirmed();

void CallerIdCommandReset();

// Called with the command each time a spelling is confirmed as working
// ("Caller ID switched on with %s."); nullptr: nobody is told. Kept across
// CallerIdCommandReset.
void CallerIdOnLearned(std::function<void(const char* command)> handler);
// A spelling learned by an earlier run (app->callerIdCmd, a caller-ID
// command): the configured caller-ID command is sent in that spelling, with
// its own value, from the first initialisation on, as if taken and
// confirmed this run. Nothing when callerIdCmd is empty or not a caller-ID
// command, or no init command is one.
void CallerIdUseLearned(const AppContext* app);
