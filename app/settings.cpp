#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "app/ini.h"
#include "app/options_rules.h"
#include "base/front_end.h"
#include "base/log.h"
#include "base/session.h"
#include "base/text.h"
#include "calllog/call_log.h"
#include "lists/list_files.h"
#include "modem/caller_id_command.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/screen.h"
#include "platform/user_folders.h"

namespace {

constexpr const char* kCommon = "common";
constexpr const char* kModem = "modem";
constexpr const char* kScreening = "screening";
constexpr const char* kService = "service";

// The longest name the program puts into the data folder (the program log's
// backup); the folder leaves room for it, so every file path of the program
// fits its 260-character buffers.
constexpr size_t kLongestFileName = std::max({
    sizeof kSettingsFileName - 1,
    sizeof kProgramLogFileName - 1 + sizeof kBackupSuffix - 1,
    sizeof kCallLogFileName - 1 + sizeof kBackupSuffix - 1,
    sizeof kBlockedNumbersFileName - 1,
    sizeof kBlockedNamesFileName - 1,
    sizeof kFriendsFileName - 1,
});
constexpr size_t kPathMax = 259;

// Shown when the folder cannot be had; the path without its trailing "/".
void FolderFailed(const char* folder, unsigned code) {
  // The message is the program's own; a path too long to show whole (only
  // ever one that was refused as too long) is shown cut.
  char shown[400];
  std::snprintf(shown, sizeof shown, "%.*s", static_cast<int>(sizeof shown - 1), folder);
  char text[480];
  std::snprintf(text, sizeof text,
                "Could not create application data folder %s, system return code %u", shown, code);
  ShowBox(text, BOX_ICON_ERROR);
}

// When a save writes a key.
enum KeyRule {
  KEY_ALWAYS,        // the fourteen of a fresh file
  KEY_WHEN_SET,      // once the file has it or its value is not 0
  KEY_WHEN_LEARNED,  // when the run changed it; an emptied one is removed
};

// What vexor-ctl's set may put into a key, by the rule of the box that sets
// it.
enum SetRule {
  SET_NEVER,      // not the user's to name (the window's place, what the modem taught)
  SET_CHECK,      // a check box: 0 or 1, in effect at once
  SET_PORT,       // the COM box
  SET_COMMAND,    // a text box whose change counts from the next start
  SET_INIT,       // an init command: the same, and the learned command goes
  SET_LINE,       // the line's name, in effect at once
};

// One key of the file and the field it is read into: a number, or a text
// of textSize bytes (which is also what its box reads back, and its NUL).
struct SettingKey {
  const char* section;
  const char* key;
  KeyRule rule;
  bool reloads;  // taken again by ReloadSettings: it counts without a restart
  SetRule set;
  int32_t* (*number)(Session*);
  char* (*text)(Session*);
  size_t textSize;
  const char* textDefault;  // nullptr: the line's, from the environment
  int screenEighth;  // a number's default: 0, or an eighth of the screen's
                     // width (1) or height (2)
};

#define VEXOR_NUMBER(field) [](Session* s) { return &s->app.field; }, nullptr, 0, nullptr
// The window's place is the session's, beside the context (base/session.h).
#define VEXOR_PLACE(field) [](Session* s) { return &s->windowPlace.field; }, nullptr, 0, nullptr
#define VEXOR_TEXT(field, fallback) \
  nullptr, [](Session* s) -> char* { return s->app.field; }, sizeof(AppContext::field), fallback, 0

// In the order a save adds them to a file that lacks them.
const SettingKey kKeys[] = {
    {kCommon, "windowx", KEY_ALWAYS, false, SET_NEVER, VEXOR_PLACE(windowX), 1},
    {kCommon, "windowy", KEY_ALWAYS, false, SET_NEVER, VEXOR_PLACE(windowY), 2},
    {kCommon, "hang800", KEY_ALWAYS, true, SET_CHECK, VEXOR_NUMBER(hang800), 0},
    {kCommon, "hang900", KEY_ALWAYS, true, SET_CHECK, VEXOR_NUMBER(hang900), 0},
    {kCommon, "nameeqnmbr", KEY_ALWAYS, true, SET_CHECK, VEXOR_NUMBER(nameEqNumber), 0},
    // The port is open: another one counts from the next start.
    {kCommon, "com", KEY_ALWAYS, false, SET_PORT, VEXOR_NUMBER(comPort), 0},
    {kCommon, "areacode", KEY_ALWAYS, true, SET_COMMAND, VEXOR_TEXT(areaCodePath, "")},
    {kModem, "answer", KEY_ALWAYS, true, SET_COMMAND, VEXOR_TEXT(answerCmd, "ATH1")},
    {kModem, "hangup", KEY_ALWAYS, true, SET_COMMAND, VEXOR_TEXT(hangupCmd, "ATH0")},
    {kModem, "initcmd1", KEY_ALWAYS, true, SET_INIT, VEXOR_TEXT(initCmds[0], "ATE0")},
    {kModem, "initcmd2", KEY_ALWAYS, true, SET_INIT, VEXOR_TEXT(initCmds[1], "ATH0")},
    {kModem, "initcmd3", KEY_ALWAYS, true, SET_INIT, VEXOR_TEXT(initCmds[2], "AT#CID=1")},
    {kModem, "initcmd4", KEY_ALWAYS, true, SET_INIT, VEXOR_TEXT(initCmds[3], "")},
    {kModem, "initcmd5", KEY_ALWAYS, true, SET_INIT, VEXOR_TEXT(initCmds[4], "")},
    {kScreening, "blockprivate", KEY_WHEN_SET, true, SET_CHECK, VEXOR_NUMBER(blockPrivate), 0},
    {kScreening, "blockunavailable", KEY_WHEN_SET, true, SET_CHECK,
     VEXOR_NUMBER(blockUnavailable), 0},
    // What the modem taught this program, not the user's: a reload keeps it.
    {kModem, "cidcmd", KEY_WHEN_LEARNED, false, SET_NEVER, VEXOR_TEXT(callerIdCmd, "")},
    {kService, "line", KEY_WHEN_SET, true, SET_LINE, VEXOR_TEXT(lineName, nullptr)},
};
// What Options' boxes read back is what the fields hold.
static_assert(sizeof(AppContext::areaCodePath) - 1 == kAreaCodeRead);
static_assert(sizeof(AppContext::answerCmd) - 1 == kCommandRead);
static_assert(sizeof(AppContext::initCmds[0]) - 1 == kInitSlot);
#undef VEXOR_NUMBER
#undef VEXOR_PLACE
#undef VEXOR_TEXT

constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// A key's value: its number, or its text.
struct Value {
  int32_t number;
  char text[260];
};

// What the file held of each key as this run last read or wrote it. A key
// whose field still holds that was not changed by the run: a save leaves it
// to what the file holds now, so a hand edit made meanwhile stays.
Value kept[kKeyCount];

Value Current(const SettingKey& k, Session* session) {
  Value v{};
  if (k.number) {
    v.number = *k.number(session);
  } else {
    // Never past the field's end, even if it lost its NUL.
    std::snprintf(v.text, sizeof v.text, "%.*s", static_cast<int>(k.textSize - 1),
                  k.text(session));
  }
  return v;
}

void Store(const SettingKey& k, Session* session, const Value& v) {
  if (k.number) {
    *k.number(session) = v.number;
  } else {
    std::snprintf(k.text(session), k.textSize, "%s", v.text);
  }
}

// The line named by the unit a program runs in, when it is a name.
const char* LineFromEnvironment() {
  static char line[sizeof(AppContext::lineName)];
  char value[64];
  if (!PlatGetEnv("VEXOR_LINE", value, sizeof value) || !LineNameValid(value)) value[0] = '\0';
  std::snprintf(line, sizeof line, "%s", value);
  return line;
}

const char* TextDefault(const SettingKey& k) {
  return k.textDefault ? k.textDefault : LineFromEnvironment();
}

// A KEY_WHEN_SET key's value with nothing in the file.
Value Default(const SettingKey& k) {
  Value v{};
  if (!k.number) std::snprintf(v.text, sizeof v.text, "%s", TextDefault(k));
  return v;
}

bool Same(const SettingKey& k, const Value& a, const Value& b) {
  return k.number ? a.number == b.number : std::strcmp(a.text, b.text) == 0;
}

Value FromFile(const SettingKey& k, const IniText* ini, int screenWidth, int screenHeight) {
  Value v{};
  if (k.number) {
    int32_t fallback = k.screenEighth == 1   ? screenWidth / 8
                       : k.screenEighth == 2 ? screenHeight / 8
                                             : 0;
    v.number = IniGetInt(ini, k.section, k.key, fallback);
  } else {
    IniGetString(ini, k.section, k.key, TextDefault(k), v.text, k.textSize);
  }
  return v;
}

// Writes an integer as its 32-bit pattern ("%u"), so -1 is 4294967295 and
// reads back as -1.
int SetNumber(IniText* ini, const char* section, const char* key, int32_t value) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(static_cast<uint32_t>(value)));
  return IniSetString(ini, section, key, number);
}

// FindDataFolder, making the folder only when make is set: -1 when it is
// not there and may not be made, its path (with "/") in destination.
int LocateDataFolder(char* destination, bool make) {
  char folder[4200];
  if (!PlatDataFolderPath(folder, sizeof folder)) {
    ShowBox("Can't find PGMNAME environment variable or get current working directory!",
            BOX_ICON_ERROR);
    return 0;
  }

  // A base that filled its buffer may have been cut; it is too long anyway.
  size_t folderLength = std::strlen(folder);
  if (folderLength >= sizeof folder - 1 || folderLength + 1 + kLongestFileName > kPathMax) {
    FolderFailed(folder, ENAMETOOLONG);
    return 0;
  }

  // The length was checked above, so these copies are never cut.
  char withSlash[260];
  int n = std::snprintf(withSlash, sizeof withSlash, "%s/", folder);
  if (n < 0 || static_cast<size_t>(n) >= sizeof withSlash) return 0;

  PlatFolderResult made = PLAT_FOLDER_EXISTS;
  if (make) {
    made = PlatCreateFolder(folder);
  } else if (!PlatPathExists(folder)) {
    std::memcpy(destination, withSlash, static_cast<size_t>(n) + 1);
    return -1;
  }
  if (made != PLAT_FOLDER_CREATED && made != PLAT_FOLDER_EXISTS) {
    FolderFailed(folder, PlatLastError());
    return 0;
  }
  // "Already exists" may be a file of that name, or a folder we cannot
  // enter: the program could keep nothing there.
  if (made == PLAT_FOLDER_EXISTS) {
    char probe[262];
    int p = std::snprintf(probe, sizeof probe, "%s.", withSlash);
    if (p < 0 || static_cast<size_t>(p) >= sizeof probe || !PlatPathExists(probe)) {
      FolderFailed(folder, PlatLastError());
      return 0;
    }
  }

  // The folder holds who called whom, and a link planted in it would be
  // written through: another user's folder, one others may write to, or one
  // that sits where others could swap it is refused like one that cannot be
  // made.
  if (!PlatFolderIsPrivate(folder, PLAT_FOLDER_OTHERS_MAY_READ)) {
    FolderFailed(folder, PlatLastError());
    return 0;
  }

  std::memcpy(destination, withSlash, static_cast<size_t>(n) + 1);
  return 1;
}

}  // namespace

int FindDataFolder(char* destination) { return LocateDataFolder(destination, true); }

int FindExistingDataFolder(char* destination) { return LocateDataFolder(destination, false); }

int LoadSettings(Session* session) {
  if (!FindDataFolder(session->app.dataFolder)) return 0;
  ReadSettings(session);
  return 1;
}

void ReadSettings(Session* session) {
  char* settingsPath = session->settingsPath;
  int n = std::snprintf(settingsPath, sizeof session->settingsPath, "%s%s",
                        session->app.dataFolder, kSettingsFileName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof session->settingsPath) settingsPath[0] = '\0';

  // A file that is missing or cannot be read has no keys: every setting
  // takes its default.
  IniText ini;
  IniInit(&ini);
  IniLoad(&ini, settingsPath);

  int screenWidth = 0;
  int screenHeight = 0;
  PlatScreenSize(&screenWidth, &screenHeight);
  for (size_t i = 0; i < kKeyCount; i++) {
    kept[i] = FromFile(kKeys[i], &ini, screenWidth, screenHeight);
    Store(kKeys[i], session, kept[i]);
  }
  IniFree(&ini);
}

int ReloadSettings(Session* session) {
  const char* settingsPath = session->settingsPath;
  if (settingsPath[0] == '\0') return 0;
  AppContext* context = &session->app;
  IniText ini;
  IniInit(&ini);
  if (IniLoad(&ini, settingsPath) == INI_FAILED) {
    IniFree(&ini);
    return 0;
  }
  char initBefore[kInitCmdCount][64];
  std::memcpy(initBefore, context->initCmds, sizeof initBefore);
  for (size_t i = 0; i < kKeyCount; i++) {
    if (!kKeys[i].reloads) continue;
    kept[i] = FromFile(kKeys[i], &ini, 0, 0);
    Store(kKeys[i], session, kept[i]);
  }
  IniFree(&ini);
  // New init commands are the user's word, as OK in Options is.
  for (int i = 0; i < kInitCmdCount; i++) {
    if (CompareIgnoringCase(initBefore[i], context->initCmds[i]) != 0) {
      ForgetCallerIdCommand(context);
      SaveSettings(session);
      break;
    }
  }
  return 1;
}

int SaveSettings(Session* session) {
  const char* settingsPath = session->settingsPath;
  if (settingsPath[0] == '\0') return 0;

  // Merged into the file as it is now, so that every line that is not one
  // of ours survives, and so does a key edited by hand while the program
  // ran. A file that is there but cannot be read is left alone: writing it
  // would lose those lines.
  IniText ini;
  IniInit(&ini);
  if (IniLoad(&ini, settingsPath) == INI_FAILED) {
    IniFree(&ini);
    return 0;
  }
  IniText before;
  IniInit(&before);
  int ok = IniSetText(&before, ini.bytes, ini.length);

  for (size_t i = 0; i < kKeyCount && ok; i++) {
    const SettingKey& k = kKeys[i];
    Value now = Current(k, session);
    bool changed = !Same(k, now, kept[i]);
    bool present = IniHasKey(&ini, k.section, k.key) != 0;
    // A key the file still holds as it was read is written too, in the
    // program's own form (as every save of the design does); one edited by
    // hand since, and not changed by the run, is left as it is.
    bool asRead = present && Same(k, FromFile(k, &ini, 0, 0), kept[i]);
    bool write = false;
    switch (k.rule) {
      case KEY_ALWAYS:
        write = changed || !present || asRead;
        break;
      case KEY_WHEN_SET:
        write = present ? changed || asRead : !Same(k, now, Default(k));
        break;
      case KEY_WHEN_LEARNED:
        if (changed && now.text[0] == '\0') {
          IniRemoveKey(&ini, k.section, k.key);
          continue;
        }
        write = changed;
        break;
    }
    if (!write) continue;
    ok = k.number ? SetNumber(&ini, k.section, k.key, now.number)
                  : IniSetString(&ini, k.section, k.key, now.text);
  }

  // One atomic write of the whole text, and none when nothing changed; a
  // failure leaves the old file, and is otherwise silent.
  bool same = ini.length == before.length &&
              (ini.length == 0 || std::memcmp(ini.bytes, before.bytes, ini.length) == 0);
  bool saved = ok && (same || IniSave(&ini, settingsPath));
  if (saved) {
    for (size_t i = 0; i < kKeyCount; i++) kept[i] = Current(kKeys[i], session);
  }
  IniFree(&before);
  IniFree(&ini);
  return saved ? 1 : 0;
}

void RememberCallerIdCommand(Session* session, const char* command) {
  std::snprintf(session->app.callerIdCmd, sizeof session->app.callerIdCmd, "%s", command);
  SaveSettings(session);
}

void ForgetCallerIdCommand(AppContext* context) {
  context->callerIdCmd[0] = '\0';
  CallerIdCommandReset();
}

bool LineNameValid(const std::string& name) {
  if (name.empty() || name.size() >= sizeof(AppContext::lineName) || name[0] == '.') return false;
  for (char c : name) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

namespace {

const SettingKey* Named(const std::string& key) {
  for (const SettingKey& k : kKeys) {
    if (k.set != SET_NEVER && key == k.key) return &k;
  }
  return nullptr;
}

}  // namespace

SettingSetResult SetSetting(Session* session, const std::string& key, const std::string& value,
                            std::string* why) {
  const SettingKey* k = Named(key);
  if (!k) return SETTING_UNKNOWN;
  switch (k->set) {
    case SET_CHECK:
      if (value != "0" && value != "1") {
        *why = key + " is 1 (on) or 0 (off).";
        return SETTING_REFUSED;
      }
      *k->number(session) = value[0] - '0';
      return SETTING_STORED;
    case SET_PORT: {
      // The box takes digits only and reads back three of them.
      bool typed = value.size() <= kComRead &&
                   value.find_first_not_of("0123456789") == std::string::npos;
      int port = 0;
      OptionsOutcome outcome = typed ? CheckComPort(value.c_str(), &port) : OPTIONS_COM_INVALID;
      if (outcome != OPTIONS_STORED) {
        *why = outcome == OPTIONS_COM_MISSING ? "COM port number must be specified!"
                                              : "Invalid COM port number!";
        return SETTING_REFUSED;
      }
      int before = *k->number(session);
      *k->number(session) = port;
      return port != before ? SETTING_AT_START : SETTING_STORED;
    }
    case SET_COMMAND:
    case SET_INIT: {
      if (value.size() > k->textSize - 1) {
        *why = key + " has at most " + std::to_string(k->textSize - 1) + " characters.";
        return SETTING_REFUSED;
      }
      char* field = k->text(session);
      bool changed = DiffersIgnoringCase(value.c_str(), field) != 0;
      std::snprintf(field, k->textSize, "%s", value.c_str());
      if (!changed) return SETTING_STORED;
      if (k->set == SET_INIT) ForgetCallerIdCommand(&session->app);
      return SETTING_AT_START;
    }
    case SET_LINE:
      if (!LineNameValid(value)) {
        *why = "A line's name is 1 to 32 letters, digits, dots, dashes or underscores.";
        return SETTING_REFUSED;
      }
      std::snprintf(k->text(session), k->textSize, "%s", value.c_str());
      return SETTING_STORED;
    case SET_NEVER:
      break;
  }
  return SETTING_UNKNOWN;
}

bool SettingValue(const Session* session, const std::string& key, std::string* value) {
  const SettingKey* k = Named(key);
  if (!k) return false;
  // The accessors only read here.
  Session* fields = const_cast<Session*>(session);
  *value = k->number ? std::to_string(*k->number(fields)) : std::string(k->text(fields));
  return true;
}
