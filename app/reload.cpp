#include "app/reload.h"

#include "app/settings.h"
#include "base/app_context.h"
#include "lists/list_files.h"

ReloadResult ReloadSettingsAndLists() {
  int read = ReloadSettings(&gApp);
  // After the settings, so a new areacode names the file opened.
  ListFilesReload();
  if (!read) return {1, "Lists reloaded; vexor.ini could not be read."};
  return {0, "Settings and lists reloaded."};
}
