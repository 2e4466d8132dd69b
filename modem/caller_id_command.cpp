/*
 * Decides which spelling of the caller-ID command goes to the modem, keeping one replacement
 * command for the run. CallerIdInitCommand swaps it in for a configured command, CallerIdTaken and
 * CallerIdUseLearned set it, and CallerIdConfirmed reports it once a call has proved it. Spellings
 * already used are kept as bits, so CallerIdTryNext skips them until CallerIdCommandReset clears
 * the state.
 */
#include "modem/caller_id_command.h"

#include <utility>

#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "base/log.h"
#include "base/text.h"
#include "modem/modem.h"

namespace {

const char* const kSpellings[kCallerIdSpellings] = {"AT#CID=", "AT+VCID=", "AT%CCID="};

// The command that replaced the configured one ("" for none), and whether a
// call has shown that it works.
char runCommand[64];
bool runConfirmed = false;
// Bit i stands for spelling i, so a value of 5 means that spellings 0 and 2 have been tried.
unsigned triedMask = 0;
std::function<void(const char* command)> learnedHandler;

void Confirm() {
  runConfirmed = true;
  LogPrintf(kLogShown, "Caller ID switched on with %s.", runCommand);
  if (learnedHandler) learnedHandler(runCommand);
}

// The first of the init commands that is a caller-ID command, or nullptr.
const char* ConfiguredCommand(const AppContext* app) {
  for (const char* text : app->initCmds) {
    if (CallerIdSpelling(text) >= 0) return text;
  }
  return nullptr;
}

}  // namespace

int CallerIdSpelling(const char* command) {
  for (int i = 0; i < kCallerIdSpellings; i++) {
    size_t n = std::strlen(kSpellings[i]);
    if (std::strlen(command) >= n && SameIgnoringCase(command, n, kSpellings[i])) return i;
  }
  return -1;
}

void CallerIdRespell(const char* command, int spelling, char destination[64]) {
  // With spelling 2, "AT+VCID=1" becomes "AT%CCID=1"; a command without "=" gives the bare prefix.
  const char* value = std::strchr(command, '=');
  std::snprintf(destination, 64, "%s%s", kSpellings[spelling], value ? value + 1 : "");
}

const char* CallerIdInitCommand(const char* text) {
  if (runCommand[0] != '\0' && CallerIdSpelling(text) >= 0) return runCommand;
  return text;
}

void CallerIdTaken(const char* command, int confirmed) {
  std::snprintf(runCommand, sizeof runCommand, "%s", command);
  int spelling = CallerIdSpelling(command);
  if (spelling >= 0) triedMask |= 1u << spelling;
  runConfirmed = false;
  if (confirmed) Confirm();
}

void CallerIdMarkTried(int spelling) {
  if (spelling >= 0 && spelling < kCallerIdSpellings) triedMask |= 1u << spelling;
}

int CallerIdTryNext(AppContext* app) {
  const char* configured = ConfiguredCommand(app);
  if (!configured) return 0;
  // The one in use counts as tried, whichever it is.
  CallerIdMarkTried(CallerIdSpelling(CallerIdInitCommand(configured)));
  int current = CallerIdSpelling(CallerIdInitCommand(configured));
  for (int step = 1; step < kCallerIdSpellings; step++) {
    // Wraps round from the spelling in use: with current 2, the steps give 0 and then 1.
    int spelling = (current + step) % kCallerIdSpellings;
    if (triedMask & (1u << spelling)) continue;
    // The bit is set before sending, so a refused or unanswered spelling is not sent again before
    // a reset.
    triedMask |= 1u << spelling;
    char command[64];
    CallerIdRespell(configured, spelling, command);
    if (ModemCmdRsp(app, command)) {
      // An OK shows only that the modem accepts the command, so it stays unconfirmed until a call
      // brings caller ID.
      CallerIdTaken(command, 0);
      return 1;
    }
  }
  return 0;
}

void CallerIdConfirmed() {
  if (runCommand[0] == '\0' || runConfirmed) return;
  Confirm();
}

void CallerIdCommandReset() {
  runCommand[0] = '\0';
  runConfirmed = false;
  triedMask = 0;
}

void CallerIdOnLearned(std::function<void(const char* command)> handler) {
  learnedHandler = std::move(handler);
}

void CallerIdUseLearned(const AppContext* app) {
  const char* configured = ConfiguredCommand(app);
  int spelling = CallerIdSpelling(app->callerIdCmd);
  if (!configured || spelling < 0 || spelling == CallerIdSpelling(configured)) return;
  // Written directly and not through CallerIdTaken, so nothing is logged and the learned handler
  // is not called.
  CallerIdRespell(configured, spelling, runCommand);
  triedMask |= 1u << spelling;
  runConfirmed = true;
}
