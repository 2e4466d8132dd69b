/*
 * Names parts of gSession and rebuilds its context in place, keeping gApp valid.
 */
#include "base/app_context.h"

#include "base/session.h"

#include <new>

AppContext& gApp = gSession.app;
int& offline = gSession.offline;

void AppContextReset() {
  gApp.~AppContext();
  new (&gApp) AppContext{};
  gSession.windowPlace = WindowPlace{};
}
