#include "app/reload.h"

#include "app/settings.h"
#include "base/app_context.h"
#include "lists/list_files.h"

ReloadResult ReloadSettingsAndLists() {
  int read = ReloadSettings(&gApp);
  // After the settings, so a new areacode names the file opened.
  std::string opening = ListFilesReload();
  if (!read) return {false, opening, "Lists reloaded; vexor.ini could not be read."};
  return {true, opening, "Settings and lists reloaded."};
}
