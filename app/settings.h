// Settings and the data folder.
//
// The data folder "Vexor" under $APPDATA (else under the working directory)
// holds the settings file "vexor.ini", the lists and the logs; dataFolder
// always ends with "/". The settings live in the session between LoadSettings
// (start-up) and SaveSettings (shutdown; OK in Options and Screening, and a
// learned caller-ID command, save at once too). Main thread only.
//
// Sections "common" and "modem" hold the fourteen keys of a fresh file.
// Section "screening" holds "blockprivate" and "blockunavailable" (integers,
// default 0); each is written only when the file has it already or its value
// is not 0, so a file that never had them keeps its layout. "cidcmd" under
// "modem" is the caller-ID command the modem was found to need (callerIdCmd),
// there only once one was learned. "line" under "service" names the line
// (the context's lineName), written only when the file has it or it is set; its default is
// $VEXOR_LINE (a unit per line sets it), else none.
//
// A save merges into the file as it is on disk then: a key the run changed
// is written, and so is a key the file lacks or still holds as it was read;
// a key edited by hand while the program ran, and not changed by the run,
// keeps the hand's value.
#pragma once

#include <string>

struct AppContext;
struct Session;

// The settings file's name in the data folder.
inline constexpr char kSettingsFileName[] = "vexor.ini";

// Each function below reads or writes the settings of the session it is
// given: the context's fields, the window's place and the settings file's
// path (settingsPath, set by LoadSettings and ReadSettings, used by the
// saves and the reload). What the file held when read, which a save merges
// against, is the settings' own: one program has one settings file.

// Finds or creates the data folder and copies its path with a trailing "/"
// into destination (260 bytes). 1 on success, 0 after an error box. A folder
// it creates is 0700; one that is another user's, or that group or others
// may write to, is refused (EACCES) like one that cannot be made.
int FindDataFolder(char* destination);
// The same for a client that must never make it (vexor-ctl): -1, with the
// path looked at (and its "/") in destination and nothing shown, when no
// folder is there.
int FindExistingDataFolder(char* destination);

// FindDataFolder into dataFolder, then ReadSettings. 1 on success, 0 when
// the data folder cannot be had.
int LoadSettings(Session* session);

// Sets settingsPath from the context's dataFolder and reads every setting
// with its default.
void ReadSettings(Session* session);

// Writes the settings back by the merge above (atomically; a failure
// leaves the old file, and the changes are tried again by the next save).
// 1 when the file holds them now, 0 when it could not be written.
int SaveSettings(Session* session);

// Reads again the keys that count without a restart: hang800, hang900,
// nameeqnmbr, areacode (used once the lists are opened again), answer,
// hangup, the init commands (from the modem's next initialisation),
// blockprivate and blockunavailable; not the port, the window's position or
// cidcmd. Init commands that changed forget the learned caller-ID command,
// as Options does. 1, or 0 with every setting kept when the file is there
// but cannot be read.
int ReloadSettings(Session* session);

// The modem was found to need command: kept in callerIdCmd and saved at
// once, so a crash does not lose it.
void RememberCallerIdCommand(Session* session, const char* command);
// The user changed the init commands: the learned command is dropped, from
// this run at once and from the file ("cidcmd" removed) at the next save.
void ForgetCallerIdCommand(AppContext* context);

// A line's name: 1 to 32 letters, digits, ".", "_" or "-", not beginning
// with "." (it names a folder of a service per line).
bool LineNameValid(const std::string& name);

// vexor-ctl's get and set: the keys a user may name there (every key of
// the file but windowx, windowy and cidcmd), each checked by the rule of the
// box that sets it in Options or Screening (app/options_rules.h): the port
// 1 to 10, a check box 0 or 1, a text no longer than its box reads back.
// The caller saves after a set, as OK does.
enum SettingSetResult {
  SETTING_STORED,    // in effect at once (the screening keys: from the next call)
  SETTING_AT_START,  // the port, the area-code file or a modem command changed:
                     // in effect from the next start, as Options says
  SETTING_REFUSED,   // *why says why; nothing changed
  SETTING_UNKNOWN,   // not a key that may be named
};
SettingSetResult SetSetting(Session* session, const std::string& key, const std::string& value,
                            std::string* why);
// The value of key as the file holds it (a number in decimal). false for a
// key that may not be named.
bool SettingValue(const Session* session, const std::string& key, std::string* value);
