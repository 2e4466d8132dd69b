/*
 * Resets gApp by rebuilding it in place, as its atomics forbid assignment.
 */
#include "base/app_context.h"

#include <new>

AppContext gApp{};
int offline = 0;

void AppContextReset() {
  gApp.~AppContext();
  new (&gApp) AppContext{};
}
