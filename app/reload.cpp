#include "app/reload.h"

#include "app/settings.h"
#include "base/session.h"
#include "lists/list_files.h"

ReloadResult ReloadSettingsAndLists(Session& session) {
  int read = ReloadSettings(&session);
  // After the settings, so a new areacode names the file opened.
  std::string opening = ListFilesReload(session);
  if (!read) return {false, opening, "Lists reloaded; vexor.ini could not be read."};
  return {true, opening, "Settings and lists reloaded."};
}
