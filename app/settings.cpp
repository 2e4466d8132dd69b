#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "app/ini.h"
#include "base/front_end.h"
#include "base/log.h"
#include "calllog/call_log.h"
#include "lists/list_files.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/screen.h"

char settingsPath[260];

namespace {

constexpr const char* kCommon = "common";
constexpr const char* kModem = "modem";
constexpr const char* kScreening = "screening";

const char* const kInitDefaults[kInitCmdCount] = {"ATE0", "ATH0", "AT#CID=1", "", ""};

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

void InitKey(int index, char* key, size_t size) {
  std::snprintf(key, size, "initcmd%d", index + 1);
}

// Shown when the folder cannot be had; the path without its trailing "/".
void FolderFailed(const char* folder, unsigned code) {
  // The message is the program's own; a path too long to show whole (only
  // ever one that was refused as too long) is shown cut.
  char shown[400];
  std::snprintf(shown, sizeof shown, "%.*s", static_cast<int>(sizeof shown - 1), folder);
  char text[480];
  std::snprintf(text, sizeof text,
                "Could not create application data folder %s, system return code %u", shown, code);
  ShowBox(nullptr, text, BOX_ICON_ERROR);
}

// Writes a text field, never reading past its end even if it lost its NUL.
template <size_t N>
int SetText(IniText* ini, const char* section, const char* key, const char (&field)[N]) {
  char text[N];
  std::snprintf(text, sizeof text, "%.*s", static_cast<int>(N - 1), field);
  return IniSetString(ini, section, key, text);
}

// Writes an integer as its 32-bit pattern ("%u"), so -1 is 4294967295 and
// reads back as -1.
int SetNumber(IniText* ini, const char* section, const char* key, int32_t value) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(static_cast<uint32_t>(value)));
  return IniSetString(ini, section, key, number);
}

}  // namespace

int FindDataFolder(char* destination) {
  // Far larger than the 260 characters a path of ours may have, so that a
  // longer one is told apart from one cut to fit and reported as too long.
  char cwd[4096];
  if (!PlatGetCwd(cwd, sizeof cwd)) cwd[0] = '\0';

  char base[4096];
  // An empty APPDATA cannot be a folder; it counts as not set.
  if (!PlatGetEnv("APPDATA", base, sizeof base) || base[0] == '\0') {
    std::snprintf(base, sizeof base, "%s", cwd);
  }
  if (base[0] == '\0') {
    ShowBox(nullptr, "Can't find PGMNAME environment variable or get current working directory!",
            BOX_ICON_ERROR);
    return 0;
  }

  size_t baseLength = std::strlen(base);
  const char* separator = base[baseLength - 1] == '/' ? "" : "/";
  char folder[4200];
  std::snprintf(folder, sizeof folder, "%s%sVexor", base, separator);

  // A base that filled its buffer may have been cut; it is too long anyway.
  size_t folderLength = std::strlen(folder);
  if (baseLength >= sizeof base - 1 || folderLength + 1 + kLongestFileName > kPathMax) {
    FolderFailed(folder, ENAMETOOLONG);
    return 0;
  }

  PlatFolderResult made = PlatCreateFolder(folder);
  if (made != PLAT_FOLDER_CREATED && made != PLAT_FOLDER_EXISTS) {
    FolderFailed(folder, PlatLastError());
    return 0;
  }

  // The length was checked above, so these copies are never cut.
  char withSlash[260];
  int n = std::snprintf(withSlash, sizeof withSlash, "%s/", folder);
  if (n < 0 || static_cast<size_t>(n) >= sizeof withSlash) return 0;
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

int LoadSettings(AppContext* context) {
  if (!FindDataFolder(context->dataFolder)) return 0;
  ReadSettings(context);
  return 1;
}

void ReadSettings(AppContext* context) {
  int n = std::snprintf(settingsPath, sizeof settingsPath, "%s%s", context->dataFolder,
                        kSettingsFileName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof settingsPath) settingsPath[0] = '\0';

  // A file that is missing or cannot be read has no keys: every setting
  // takes its default.
  IniText ini;
  IniInit(&ini);
  IniLoad(&ini, settingsPath);

  int screenWidth = 0;
  int screenHeight = 0;
  PlatScreenSize(&screenWidth, &screenHeight);

  context->hang800 = IniGetInt(&ini, kCommon, "hang800", 0);
  context->hang900 = IniGetInt(&ini, kCommon, "hang900", 0);
  context->nameEqNumber = IniGetInt(&ini, kCommon, "nameeqnmbr", 0);
  context->comPort = IniGetInt(&ini, kCommon, "com", 0);
  IniGetString(&ini, kCommon, "areacode", "", context->areaCodePath, sizeof context->areaCodePath);
  context->windowX = IniGetInt(&ini, kCommon, "windowx", screenWidth / 8);
  context->windowY = IniGetInt(&ini, kCommon, "windowy", screenHeight / 8);
  IniGetString(&ini, kModem, "answer", "ATH1", context->answerCmd, sizeof context->answerCmd);
  IniGetString(&ini, kModem, "hangup", "ATH0", context->hangupCmd, sizeof context->hangupCmd);
  for (int i = 0; i < kInitCmdCount; i++) {
    char key[16];
    InitKey(i, key, sizeof key);
    IniGetString(&ini, kModem, key, kInitDefaults[i], context->initCmds[i],
                 sizeof context->initCmds[i]);
  }
  context->blockPrivate = IniGetInt(&ini, kScreening, "blockprivate", 0);
  context->blockUnavailable = IniGetInt(&ini, kScreening, "blockunavailable", 0);
  IniFree(&ini);
}

void SaveSettings(AppContext* context) {
  if (settingsPath[0] == '\0') return;

  // Start from the file as it is now, so that every line that is not one of
  // ours survives. A file that is there but cannot be read is left alone:
  // writing it would lose those lines.
  IniText ini;
  IniInit(&ini);
  if (IniLoad(&ini, settingsPath) == INI_FAILED) {
    IniFree(&ini);
    return;
  }

  struct IntKey {
    const char* key;
    int32_t value;
  } const ints[] = {
      {"windowx", context->windowX},         {"windowy", context->windowY},
      {"hang800", context->hang800},         {"hang900", context->hang900},
      {"nameeqnmbr", context->nameEqNumber}, {"com", context->comPort},
  };
  int ok = 1;
  for (const IntKey& entry : ints) ok = ok && SetNumber(&ini, kCommon, entry.key, entry.value);
  ok = ok && SetText(&ini, kCommon, "areacode", context->areaCodePath);
  ok = ok && SetText(&ini, kModem, "answer", context->answerCmd);
  ok = ok && SetText(&ini, kModem, "hangup", context->hangupCmd);
  for (int i = 0; i < kInitCmdCount; i++) {
    char key[16];
    InitKey(i, key, sizeof key);
    ok = ok && SetText(&ini, kModem, key, context->initCmds[i]);
  }
  // Keys beyond the fourteen of a fresh file are written only once they
  // mean something: when the file has them already or they are switched
  // on. A user who never sets one keeps the file's old layout.
  const IntKey laterInts[] = {
      {"blockprivate", context->blockPrivate},
      {"blockunavailable", context->blockUnavailable},
  };
  for (const IntKey& entry : laterInts) {
    if (entry.value == 0 && !IniHasKey(&ini, kScreening, entry.key)) continue;
    ok = ok && SetNumber(&ini, kScreening, entry.key, entry.value);
  }

  // One atomic write of the whole text; a failure leaves the old file, and
  // is otherwise silent.
  if (ok) IniSave(&ini, settingsPath);
  IniFree(&ini);
}
