// The rules of the "OPTIONS" dialog's OK, apart from the dialog (ui/), so
// that the dialog and vexor-ctl's set (app/control_commands.h) check and
// store a value the same way.
//
// OptionsInput is what OK read of the boxes, ApplyOptions the rules in their
// order. UI thread only, like every setting: the call processing tick reads
// them on the same thread, so they change only between ticks.
#pragma once

#include "base/app_context.h"  // kInitCmdCount

// What OK reads back of each box (characters); the dialog's typing limits
// are the same, so nothing typed is lost when it is read back.
constexpr int kComRead = 3;
constexpr int kAreaCodeRead = 259;
constexpr int kCommandRead = 63;
constexpr int kInitRead = 329;
constexpr int kInitSlot = 63;  // one init command

// The boxes as OK reads them, each cut to what is read back.
struct OptionsInput {
  int tollFree;      // check boxes: 1 ticked, 0 not
  int premium;
  int nameEqNumber;
  char com[4];       // at most 3 characters
  char areaCode[260];  // at most 259
  char answer[64];   // at most 63
  char hangup[64];   // at most 63
  char init[330];    // at most 329, lines ended by CR LF
};

enum OptionsOutcome {
  OPTIONS_STORED,       // every value stored
  OPTIONS_COM_MISSING,  // "COM port number must be specified!"
  OPTIONS_COM_INVALID,  // "Invalid COM port number!"
};

// OK's rules in order: the check boxes first (stored even when the COM box
// then fails), the COM port (1 to 10), then the texts. restart is set to 1
// when the COM port, the area-code file or a modem command changed (letter
// case alone is no change), else left alone.
OptionsOutcome ApplyOptions(const OptionsInput& input, AppContext* app, int* restart);

// The COM box's rule alone: its text as read back, and the port it gives
// into *port when it is OPTIONS_STORED.
OptionsOutcome CheckComPort(const char* text, int* port);

// The COM box's value: its leading decimal number (0 when there is none).
int ParseComPort(const char* text);

// The Initialize box read back into the five slots: split at LF, empty pieces
// skipped, each cut at its first CR and to 63 characters, pieces after the
// fifth ignored, slots after the last piece kept. An empty text keeps all.
// 1 when a slot changed other than in letter case.
int StoreInitCommands(const char* text, char commands[kInitCmdCount][64]);

// The five slots as the Initialize box shows them: each followed by CR LF.
void FormatInitCommands(const char commands[kInitCmdCount][64], char* out, int size);

// 1 when a and b differ other than in the case of ASCII letters.
int DiffersIgnoringCase(const char* a, const char* b);
