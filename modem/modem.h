// Modem control: finding the modem at start-up, initialising it, sending
// single commands, re-initialising, closing the link. Everything runs on the
// UI thread and speaks the Hayes text protocol: a command is its text and CR;
// a confirmed command waits for a reply line that begins with "OK", passing
// over echo lines that begin with "AT". Replies arrive through the line queue.
//
// writeEvent and readEvent are made by createDllResources and released by
// freeDllResources only after CloseSerialPort has joined the receive thread,
// on every path (Modem_Close, and Modem_Open's failure exits, which close a
// port still open before releasing them).
#pragma once

#include <cstdint>

#include "modem/line_queue.h"

struct AppContext;

// The results of Modem_Open, an unsigned 16-bit number.
enum ModemOpenResult : uint16_t {
  MODEM_OPEN_OK = 0,            // a modem answered and every init command was confirmed
  MODEM_OPEN_SYSTEM_ERROR = 1,  // no events, an init command failed, or none to send
  MODEM_OPEN_NO_MODEM = 3,      // no port answered "AT"
};

// Waits below are the UI thread's: each awaited reply polls the line queue
// every 50 ms, at most 200 times (about 10 s), and every line taken from the
// queue while waiting is the reply's, a caller-ID line included, so it never
// reaches the tick. A line queued before the command was sent counts too.

constexpr int kReplyTries = 200;
constexpr int kModemReplyPollMs = 50;

// How a confirmed command went.
enum ModemReply {
  MODEM_REPLY_OK,        // a line beginning "OK"
  MODEM_REPLY_REFUSED,   // another line ("ERROR", a short line, any other text)
  MODEM_REPLY_SILENT,    // no line within the allowance
  MODEM_REPLY_NOT_SENT,  // the write failed
};
// Where a confirmed command takes its reply lines from: QueGet, or the
// reconnect's own lines while it talks to a modem that came back.
using ModemReplySource = int (*)(char* buffer);

// What a line is within the answer to a command that answers with text
// ("ATI0"): passed over (the echo, a line beginning "AT", or a "RING" of a
// call that came meanwhile), the result ("OK" or "ERROR" at its start, any
// case) or a line of the answer's text.
enum ModemAnswerLine {
  MODEM_ANSWER_PASSED_OVER,
  MODEM_ANSWER_OK,
  MODEM_ANSWER_ERROR,
  MODEM_ANSWER_TEXT,
};
ModemAnswerLine ModemClassifyAnswerLine(const char* line);

// A command's text answer: its lines before the result, the first
// kModemAnswerLinesMax of them, and whether the result was "OK".
constexpr int kModemAnswerLinesMax = 8;
struct ModemAnswer {
  int count;
  int ok;
  char lines[kModemAnswerLinesMax][kQueueLineMax + 1];
};
// Adds one line of an answer being gathered: 1 once it was the result.
int ModemAnswerAdd(ModemAnswer* answer, const char* line);
// 1 when both have the same lines and the same result.
int ModemAnswersSame(const ModemAnswer& a, const ModemAnswer& b);

// Tries the set port, or searches COM1..10 (from COM2 for -1) for 0 and
// below; on OK the port stays open with its receive thread running. Blocks
// for up to about 20 s on each port that opens but does not answer (its trace
// is logged and it is closed before the next), and up to 10 s per init
// command. On the other results no port is open and the events are released.
// comPort is then the port found; after a search without a modem, the last
// port that could be opened (unchanged when none could).
ModemOpenResult Modem_Open(AppContext* app, int portSetting);
// Always 0. Closes the port (joining the receive thread, some 0.3 s), then
// releases the events and logs the trace; takes no queued line.
int Modem_Close(AppContext* app);
// 1 when every non-empty init command was confirmed; 0 at the first that was
// not (the rest are not sent), and 0 when all five are empty. Waits as above
// for each command.
int ModemReinit(AppContext* app);
// 1 when "AT" is confirmed at the first try or, 50 ms later, the second;
// up to about 20 s with no modem.
int TestSerialDevice(AppContext* app);
// Sends command and CR and reads replies from source, polling every 50 ms at
// most tries times per awaited line; echo lines are dropped. Failures are
// logged as ModemCmdRsp logs them; a silent modem or a failed write also
// marks the link lost (modem/reconnect.h), which matters only once it is up.
// With answer, the command's text lines are gathered there (each a fresh
// allowance) up to its result: MODEM_REPLY_OK for "OK", REFUSED for "ERROR".
ModemReply ModemAsk(AppContext* app, const char* command, ModemReplySource source, int tries,
                    ModemAnswer* answer = nullptr);
// Sends the non-empty init commands in order through ModemAsk, the run's
// caller-ID command in place of the configured one (modem/caller_id_command.h).
// A refused caller-ID command is followed by its other spellings, in turn;
// the first the modem takes is the run's from then on, logged "Caller ID
// switched on with %s.". 1 when all were confirmed, 0 at the first that was
// not (the rest are not sent), -1 when all five are empty.
int ModemSendInit(AppContext* app, ModemReplySource source, int tries);
// Nothing is sent while the link is away (lost, being reconnected): then
// ModemCmdRsp, ModemCommand and ModemReinit give 0 at once, without a line.
//
// Sends command and CR and waits for the reply: 1 for a line beginning "OK"
// (any case), 0 for any other line, a line shorter than 2 characters, a send
// that failed, or no line within the allowance. An echo (a line beginning
// "AT") is dropped and starts a fresh allowance. Every failure but a refused
// send after a lost modem is logged.
int ModemCmdRsp(AppContext* app, const char* command);
// Sends command and CR without waiting for a reply: 1 when every byte was
// written (within the write's 5 s bound), else 0 (and the link is lost).
// Takes no queued line; the modem's reply reaches the tick like any other
// line, and a modem that sends no line at all after it is taken for silent
// (see ModemExpectReply).
int ModemCommand(AppContext* app, const char* command);
// 0 when both events exist; 1, logged, (a failure flag, base/result.h) when one could not be made (the first
// stays, for freeDllResources).
uint16_t createDllResources(AppContext* app);
// Releases whichever events exist; only once CloseSerialPort has run.
void freeDllResources(AppContext* app);
