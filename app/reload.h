// Taking the settings and the lists again from their files while the
// program runs: `vexor-ctl reload` (app/control_commands.h) and vexord's
// SIGHUP. The settings that count without a restart are read again
// (ReloadSettings in app/settings.h says which); the lists and the area-code
// file are read again in place (ListFilesReload in lists/list_files.h), so an
// edit made by hand is used from the next call on.
//
// UI thread only, between ticks (the lists' thread).
#pragma once

#include <string>

struct Session;

struct ReloadResult {
  bool settingsRead;  // false: vexor.ini could not be read (the lists were)
  // The area-code file could not be opened again: its box's text
  // ("Error opening PATH, errno = N"), for the caller to tell; else "".
  std::string opening;
  const char* text;  // the answer, one short line
};

ReloadResult ReloadSettingsAndLists(Session& session);
