#include "modem/modem.h"

#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "base/log.h"
#include "base/text.h"
#include "modem/line_queue.h"
#include "modem/serial_port.h"
#include "modem/serial_trace.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/event.h"

namespace {

constexpr int kReplyTries = 200;
constexpr int kReplyPollMs = 50;

// Command text, CR and NUL in the 128-byte command buffer.
int BuildCommand(const char* command, char (&text)[128]) {
  int n = std::snprintf(text, sizeof text, "%.126s\r", command);
  return n < 0 ? 0 : (n > 127 ? 127 : n);
}

// Sends every non-empty initialisation command in order. 1 when at least one
// was sent and all were confirmed, 0 at the first that was not, and -1 when
// there was none to send.
int SendInitCommands(AppContext* app) {
  int sent = 0;
  for (int i = 0; i < 5; i++) {
    if (app->initCmds[i][0] == '\0') continue;
    if (!ModemCmdRsp(app, app->initCmds[i])) return 0;
    sent++;
  }
  return sent > 0 ? 1 : -1;
}

}  // namespace

uint16_t createDllResources(AppContext* app) {
  app->writeEvent = PlatEventCreate();
  if (!app->writeEvent) {
    LogPrintf(1, "%s: CreateEvent failed (3), return code %u", "createDllResources",
              PlatLastError());
    return 1;
  }
  app->readEvent = PlatEventCreate();
  if (!app->readEvent) {
    LogPrintf(1, "%s: CreateEvent failed (4), return code %u", "createDllResources",
              PlatLastError());
    return 1;
  }
  return 0;
}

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

int ModemCmdRsp(AppContext* app, const char* command) {
  char text[128];
  int length = BuildCommand(command, text);
  if (CommSendData(text, static_cast<uint32_t>(length), app, "ModemCmdRsp") != 0) return 0;

  char reply[kQueueLineMax + 1];
  for (;;) {
    int tries = 0;
    while (!QueGet(reply)) {
      if (++tries >= kReplyTries) {
        LogPrintf(1, "%s: Timed out waiting for OK response", "ModemCmdRsp");
        return 0;
      }
      PlatSleepMs(kReplyPollMs);
    }
    size_t replyLength = std::strlen(reply);
    if (replyLength < 2) {
      LogPrintf(1, "%s: The %s command response length is invalid: %u; expecting 2 bytes.",
                "ModemCmdRsp", command, static_cast<unsigned>(replyLength));
      return 0;
    }
    if (SameIgnoringCase(reply, 2, "AT")) continue;  // the echo: a fresh allowance
    if (SameIgnoringCase(reply, 2, "OK")) return 1;
    LogPrintf(1, "%s: %s response not recognized, %s.", "ModemCmdRsp", command, reply);
    return 0;
  }
}

int ModemCommand(AppContext* app, const char* command) {
  char text[128];
  int length = BuildCommand(command, text);
  return CommSendData(text, static_cast<uint32_t>(length), app, "ModemCommand") == 0 ? 1 : 0;
}

int TestSerialDevice(AppContext* app) {
  if (!ModemCmdRsp(app, "AT")) {
    PlatSleepMs(50);
    if (!ModemCmdRsp(app, "AT")) return 0;
  }
  LogPrintf(1, "%s: A modem has been detected.", "TestSerialDevice");
  return 1;
}

int ModemReinit(AppContext* app) {
  // With every command empty nothing can be confirmed: the caller reports a
  // failure, as Modem_Open does for the same settings.
  return SendInitCommands(app) == 1 ? 1 : 0;
}

ModemOpenResult Modem_Open(AppContext* app, int portSetting) {
  LogPrintf(1, "%s: Entry", "Modem_Open");
  ModemOpenResult result = MODEM_OPEN_SYSTEM_ERROR;
  bool detected = false;

  if (createDllResources(app) == 0) {
    result = MODEM_OPEN_NO_MODEM;
    if (portSetting > 0) {
      LogPrintf(1, "%s: Trying COM%d", "Modem_Open", portSetting);
      if (OpenSerialPort(app, portSetting)) {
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
      for (int port = portSetting == -1 ? 2 : 1; port <= 10 && !detected; port++) {
        LogPrintf(1, "%s: Trying COM%d", "Modem_Open", port);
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
      if (SendInitCommands(app) == 1) {
        LogPrintf(1, "%s exit, return code %d", "Modem_Open", static_cast<int>(MODEM_OPEN_OK));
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

  freeDllResources(app);
  LogPrintf(1, "%s exit, return code %d", "Modem_Open", static_cast<int>(result));
  return result;
}

int Modem_Close(AppContext* app) {
  LogPrintf(1, "%s entered", "Modem_Close");
  CloseSerialPort(app);
  freeDllResources(app);
  TraceFlush(app);
  LogPrintf(1, "%s: processing complete", "Modem_Close");
  return 0;
}
