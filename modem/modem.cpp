/*
 * Finds the modem, sends it commands and judges the replies. Modem_Open makes the events, opens a
 * port, starts the receive thread, probes with "AT" and then sends the init commands; Modem_Close
 * takes this down again. A command that awaits its reply goes through ModemAsk, which writes the
 * text and then takes lines from the given source until one decides the result, while ModemCommand
 * only writes. A failed write or a silence is reported through ModemLinkLost. The events must
 * outlive the receive thread, so the port is closed before freeDllResources runs.
 */
#include "modem/modem.h"

#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "base/log.h"
#include "base/result.h"
#include "base/text.h"
#include "modem/caller_id_command.h"
#include "modem/line_queue.h"
#include "modem/reconnect.h"
#include "modem/serial_port.h"
#include "modem/serial_trace.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/event.h"

namespace {

constexpr int kReplyPollMs = kModemReplyPollMs;

// Command text, CR and NUL in the 128-byte command buffer.
int BuildCommand(const char* command, char (&text)[128]) {
  // The precision cuts the command and not the CR: 126 characters, CR and NUL fill the 128 bytes
  // exactly.
  int n = std::snprintf(text, sizeof text, "%.126s\r", command);
  return n < 0 ? 0 : (n > 127 ? 127 : n);
}

}  // namespace

int ModemSendInit(AppContext* app, ModemReplySource source, int tries) {
  int sent = 0;
  for (int i = 0; i < kInitCmdCount; i++) {
    const char* configured = app->initCmds[i];
    // An empty slot is skipped without counting as sent, which is how five empty slots end in -1
    // and not in 1.
    if (configured[0] == '\0') continue;
    const char* command = CallerIdInitCommand(configured);
    ModemReply reply = ModemAsk(app, command, source, tries);
    int spelling = CallerIdSpelling(command);
    if (reply == MODEM_REPLY_OK) {
      CallerIdMarkTried(spelling);
      sent++;
      continue;
    }
    // Only a refusal of a caller-ID command is worth another spelling. A silent modem, a failed
    // write or any other refused command ends the init here.
    if (reply != MODEM_REPLY_REFUSED || spelling < 0) return 0;
    // A caller-ID command the modem does not know: the same value in the
    // other spellings, in turn, before the init counts as failed.
    bool taken = false;
    for (int step = 1; step < kCallerIdSpellings && !taken; step++) {
      char other[64];
      // For a refused spelling 1 the steps try 2 and then 0, each with the value of the refused
      // command.
      CallerIdRespell(command, (spelling + step) % kCallerIdSpellings, other);
      reply = ModemAsk(app, other, source, tries);
      if (reply == MODEM_REPLY_OK) {
        // Passing 1 confirms the spelling on the modem's OK alone, without waiting for a call as
        // CallerIdTryNext does.
        CallerIdTaken(other, 1);
        taken = true;
      } else if (reply != MODEM_REPLY_REFUSED) {
        return 0;
      }
    }
    if (!taken) return 0;
    sent++;
  }
  return sent > 0 ? 1 : -1;
}


uint16_t createDllResources(AppContext* app) {
  app->writeEvent = PlatEventCreate();
  if (!app->writeEvent) {
    LogPrintf(kLogFile, "%s: CreateEvent failed (3), return code %u", "createDllResources",
              PlatLastError());
    return kFlagFailed;
  }
  app->readEvent = PlatEventCreate();
  if (!app->readEvent) {
    LogPrintf(kLogFile, "%s: CreateEvent failed (4), return code %u", "createDllResources",
              PlatLastError());
    return kFlagFailed;
  }
  return kFlagDone;
}

// Each handle is cleared after its release, so a second call, or one after createDllResources made
// only the first event, skips what is not there.
void freeDllResources(AppContext* app) {
  if (app->writeEvent) {
    PlatEventDestroy(app->writeEvent);
    app->writeEvent = nullptr;
  }
  if (app->readEvent) {
    PlatEventDestroy(app->readEvent);
    app->readEvent = nullptr;
  }
}

ModemAnswerLine ModemClassifyAnswerLine(const char* line) {
  size_t length = std::strlen(line);
  if (SameIgnoringCase(line, 2, "AT")) return MODEM_ANSWER_PASSED_OVER;
  // The length test makes this match the bare word only: "RING" is passed over, while a longer
  // line that starts with it counts as text.
  if (length == 4 && SameIgnoringCase(line, 4, "RING")) return MODEM_ANSWER_PASSED_OVER;
  if (SameIgnoringCase(line, 2, "OK")) return MODEM_ANSWER_OK;
  if (SameIgnoringCase(line, 5, "ERROR")) return MODEM_ANSWER_ERROR;
  return MODEM_ANSWER_TEXT;
}

int ModemAnswerAdd(ModemAnswer* answer, const char* line) {
  switch (ModemClassifyAnswerLine(line)) {
    case MODEM_ANSWER_PASSED_OVER:
      return 0;
    case MODEM_ANSWER_OK:
      answer->ok = 1;
      return 1;
    case MODEM_ANSWER_ERROR:
      answer->ok = 0;
      return 1;
    case MODEM_ANSWER_TEXT:
      break;
  }
  // Lines past the eighth are dropped, but reading goes on, so the result that follows them is
  // still recognised.
  if (answer->count < kModemAnswerLinesMax) {
    std::snprintf(answer->lines[answer->count], sizeof answer->lines[0], "%s", line);
    answer->count++;
  }
  return 0;
}

int ModemAnswersSame(const ModemAnswer& a, const ModemAnswer& b) {
  // The counts are compared first, so the loop reads only lines that both answers have filled in.
  if (a.count != b.count || a.ok != b.ok) return 0;
  for (int i = 0; i < a.count; i++) {
    if (std::strcmp(a.lines[i], b.lines[i]) != 0) return 0;
  }
  return 1;
}

ModemReply ModemAsk(AppContext* app, const char* command, ModemReplySource source, int tries,
                    ModemAnswer* answer) {
  char text[128];
  int length = BuildCommand(command, text);
  if (CommSendData(text, static_cast<uint32_t>(length), app, "ModemCmdRsp") != kFlagDone) {
    ModemLinkLost(app);
    return MODEM_REPLY_NOT_SENT;
  }

  char reply[kQueueLineMax + 1];
  // Cleared only once the command is written, so after MODEM_REPLY_NOT_SENT the caller's answer
  // still holds what it held before.
  if (answer) *answer = ModemAnswer{};
  for (;;) {
    // The count restarts for every awaited line, so an echo or a text line gives the modem the
    // full allowance again.
    int waited = 0;
    while (!source(reply)) {
      // With tries at 200 the source is asked 200 times with 199 waits of up to 50 ms between,
      // just under 10 s.
      if (++waited >= tries) {
        LogPrintf(kLogFile, "%s: Timed out waiting for OK response", "ModemCmdRsp");
        ModemLinkLost(app);  // a modem that answers nothing is as good as gone
        return MODEM_REPLY_SILENT;
      }
      SerialAwaitBytes(app, kReplyPollMs);
    }
    ModemLineSeen();
    if (answer) {
      if (!ModemAnswerAdd(answer, reply)) continue;
      if (answer->ok) return MODEM_REPLY_OK;
      LogPrintf(kLogFile, "%s: %s response not recognized, %s.", "ModemCmdRsp", command, reply);
      return MODEM_REPLY_REFUSED;
    }
    size_t replyLength = std::strlen(reply);
    // Without an answer to gather, the first line that is not an echo decides, so even a
    // one-character line ends the wait as a refusal.
    if (replyLength < 2) {
      LogPrintf(kLogFile, "%s: The %s command response length is invalid: %u; expecting 2 bytes.",
                "ModemCmdRsp", command, static_cast<unsigned>(replyLength));
      return MODEM_REPLY_REFUSED;
    }
    if (SameIgnoringCase(reply, 2, "AT")) continue;  // the echo: a fresh allowance
    if (SameIgnoringCase(reply, 2, "OK")) return MODEM_REPLY_OK;
    LogPrintf(kLogFile, "%s: %s response not recognized, %s.", "ModemCmdRsp", command, reply);
    return MODEM_REPLY_REFUSED;
  }
}

int ModemCmdRsp(AppContext* app, const char* command) {
  if (ModemLinkAway()) return 0;  // nothing to send it to until the reconnect
  return ModemAsk(app, command, QueGet, kReplyTries) == MODEM_REPLY_OK ? 1 : 0;
}

int ModemCommand(AppContext* app, const char* command) {
  if (ModemLinkAway()) return 0;
  char text[128];
  int length = BuildCommand(command, text);
  if (CommSendData(text, static_cast<uint32_t>(length), app, "ModemCommand") != kFlagDone) {
    ModemLinkLost(app);
    return 0;
  }
  // Reached only when the write succeeded, so no reply is expected to a command that never went
  // out.
  ModemExpectReply();
  return 1;
}

int TestSerialDevice(AppContext* app) {
  // A stray line already in the queue is taken as the reply and fails the first try, so one
  // failure does not yet rule the modem out.
  if (!ModemCmdRsp(app, "AT")) {
    PlatSleepMs(50);
    if (!ModemCmdRsp(app, "AT")) return 0;
  }
  LogPrintf(kLogFile, "%s: A modem has been detected.", "TestSerialDevice");
  return 1;
}

int ModemReinit(AppContext* app) {
  // With every command empty nothing can be confirmed: the caller reports a
  // failure, as Modem_Open does for the same settings.
  if (ModemLinkAway()) return 0;
  // ModemSendInit gives -1 when there was nothing to send; comparing with 1 turns that into 0 as
  // well.
  return ModemSendInit(app, QueGet, kReplyTries) == 1 ? 1 : 0;
}

ModemOpenResult Modem_Open(AppContext* app, int portSetting) {
  LogPrintf(kLogFile, "%s: Entry", "Modem_Open");
  ModemOpenResult result = MODEM_OPEN_SYSTEM_ERROR;
  bool detected = false;

  if (createDllResources(app) == kFlagDone) {
    result = MODEM_OPEN_NO_MODEM;
    if (portSetting > 0) {
      LogPrintf(kLogFile, "%s: Trying COM%d", "Modem_Open", portSetting);
      if (OpenSerialPort(app, portSetting)) {
        // The receive thread must run before the probe, because the replies TestSerialDevice waits
        // for arrive through the line queue.
        StartRxThread(app);
        if (TestSerialDevice(app)) {
          app->comPort = portSetting;
          detected = true;
        } else {
          CloseSerialPort(app);
          TraceFlush(app);
        }
      }
    } else {
      // A setting of -1 starts the search at COM2; 0 and other negative values start at COM1. The
      // first port that answers ends it.
      for (int port = portSetting == -1 ? 2 : 1; port <= kComPortMax && !detected; port++) {
        LogPrintf(kLogFile, "%s: Trying COM%d", "Modem_Open", port);
        if (!OpenSerialPort(app, port)) continue;
        StartRxThread(app);
        if (TestSerialDevice(app)) {
          detected = true;
        } else {
          CloseSerialPort(app);
          TraceFlush(app);
        }
      }
    }

    if (detected) {
      if (ModemSendInit(app, QueGet, kReplyTries) == 1) {
        // The link is marked up only after the whole init succeeded, so a port that stays silent
        // during the search is not treated as a lost link.
        ModemLinkUp(app);
        LogPrintf(kLogFile, "%s exit, return code %d", "Modem_Open",
                  static_cast<int>(MODEM_OPEN_OK));
        return MODEM_OPEN_OK;
      }
      // The caller ends the program on this result and never closes the
      // link: close the port here, so the receive thread has ended before
      // the events it waits on are released, and keep its trace.
      result = MODEM_OPEN_SYSTEM_ERROR;
      CloseSerialPort(app);
      TraceFlush(app);
    }
  }

  // Every failure path ends here with its port already closed, including the one where only some
  // of the events were made.
  freeDllResources(app);
  LogPrintf(kLogFile, "%s exit, return code %d", "Modem_Open", static_cast<int>(result));
  return result;
}

int Modem_Close(AppContext* app) {
  LogPrintf(kLogFile, "%s entered", "Modem_Close");
  ModemLinkClosed();
  // Closing joins the receive thread, so it must come before the events are released.
  CloseSerialPort(app);
  freeDllResources(app);
  TraceFlush(app);
  LogPrintf(kLogFile, "%s: processing complete", "Modem_Close");
  return 0;
}
