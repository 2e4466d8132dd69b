// Settings and the data folder.
//
// The data folder "Vexor" under $APPDATA (else under the working directory)
// holds the settings file "vexor.ini", the lists and the logs; dataFolder
// always ends with "/". The settings live in gApp between LoadSettings
// (start-up) and SaveSettings (shutdown). Main thread only.
//
// Sections "common" and "modem" hold the fourteen keys that every save
// writes. Section "screening" holds "blockprivate" and "blockunavailable"
// (integers, default 0); each is written only when the file has it already
// or its value is not 0, so a file that never had them keeps its layout.
#pragma once

struct AppContext;

// The settings file's name in the data folder.
inline constexpr char kSettingsFileName[] = "vexor.ini";

// Full path of the settings file; set by LoadSettings, used by SaveSettings.
extern char settingsPath[260];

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
int LoadSettings(AppContext* context);

// Sets settingsPath from the context's dataFolder and reads every setting
// with its default.
void ReadSettings(AppContext* context);

// Writes every setting back (atomically; a failure leaves the old file).
void SaveSettings(AppContext* context);
