/*
 * Turns option values given as text into AppContext fields and reports whether a stored change
 * needs a restart. ApplyOptions drives it: the flags go in first, then CheckComPort acts as a
 * gate, so a bad port returns before the texts and init slots are touched. Each old value is
 * compared before it is overwritten, because that comparison alone decides *restart.
 */
#include "app/options_rules.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settings.h"
#include "base/app_context.h"
#include "base/text.h"

int DiffersIgnoringCase(const char* a, const char* b) { return CompareIgnoringCase(a, b) != 0; }

int ParseComPort(const char* text) {
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  // Where long is wider than int, a plain cast could wrap 4294967297 to 1, a valid port; clamped
  // to INT_MAX it fails CheckComPort's range test.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

OptionsOutcome CheckComPort(const char* text, int* port) {
  if (text[0] == '\0') return OPTIONS_COM_MISSING;
  const int value = ParseComPort(text);
  // Text with no leading number, such as "abc", parses to 0 and is refused here, leaving *port
  // untouched.
  if (value < 1 || value > kComPortMax) return OPTIONS_COM_INVALID;
  *port = value;
  return OPTIONS_STORED;
}

int StoreInitCommands(const char* text, char commands[kInitCmdCount][64]) {
  int changed = 0;
  int slot = 0;
  const char* piece = text;
  while (*piece != '\0' && slot < kInitCmdCount) {
    const char* lf = strchr(piece, '\n');
    const size_t length = lf ? static_cast<size_t>(lf - piece) : strlen(piece);
    // A bare CR still counts as a piece: "ATZ\r\n\r\nATH0" gives "ATZ", "" and "ATH0", so the
    // blank lines FormatInitCommands writes for empty slots keep later commands in place.
    if (length > 0) {
      size_t cut = 0;
      while (cut < length && piece[cut] != '\r') cut++;
      // A command longer than its slot keeps what fits rather than spilling.
      if (cut > kInitSlot) cut = kInitSlot;
      char command[kInitSlot + 1];
      memcpy(command, piece, cut);
      command[cut] = '\0';
      if (DiffersIgnoringCase(command, commands[slot])) changed = 1;
      memcpy(commands[slot], command, cut + 1);
      slot++;
    }
    if (!lf) break;
    piece = lf + 1;
  }
  return changed;
}

void FormatInitCommands(const char commands[kInitCmdCount][64], char* out, int size) {
  if (size <= 0) return;
  out[0] = '\0';
  int used = 0;
  for (int i = 0; i < kInitCmdCount; i++) {
    const int n = snprintf(out + used, static_cast<size_t>(size - used), "%.63s\r\n", commands[i]);
    // snprintf returns the length it wanted, so n reaching the space left means a cut line;
    // stopping keeps used inside the buffer.
    if (n < 0 || n >= size - used) return;
    used += n;
  }
}

OptionsOutcome ApplyOptions(const OptionsInput& input, AppContext* app, int* restart) {
  // Stored before anything is checked, and never a reason to restart.
  app->hang800 = input.tollFree ? 1 : 0;
  app->hang900 = input.premium ? 1 : 0;
  app->nameEqNumber = input.nameEqNumber ? 1 : 0;

  int port = 0;
  const OptionsOutcome com = CheckComPort(input.com, &port);
  if (com != OPTIONS_STORED) return com;
  if (port != app->comPort) *restart = 1;
  app->comPort = port;

  if (DiffersIgnoringCase(input.areaCode, app->areaCodePath)) *restart = 1;
  snprintf(app->areaCodePath, sizeof app->areaCodePath, "%s", input.areaCode);
  if (DiffersIgnoringCase(input.answer, app->answerCmd)) *restart = 1;
  snprintf(app->answerCmd, sizeof app->answerCmd, "%s", input.answer);
  if (DiffersIgnoringCase(input.hangup, app->hangupCmd)) *restart = 1;
  snprintf(app->hangupCmd, sizeof app->hangupCmd, "%s", input.hangup);
  if (StoreInitCommands(input.init, app->initCmds)) {
    *restart = 1;
    // The caller-ID spelling learned for the old commands is not theirs.
    ForgetCallerIdCommand(app);
  }
  return OPTIONS_STORED;
}
