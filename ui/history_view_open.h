// How View > Call History and View > Statistics open: one window of each at
// a time, read again from the history in gApp's data folder whenever it is
// asked for, or a box when there is no history to read. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "base/app_context.h"
#include "box_owner.h"
#include "history/history.h"

// View is a window with bool Load(const std::string& path) and a
// constructor taking its owner; *open is the one open now, if any.
template <class View>
View* ShowHistoryView(QPointer<View>* open, QWidget* owner) {
  std::string path = std::string(gApp.dataFolder) + kHistoryFileName;
  View* window = *open ? open->data() : new View(owner);
  if (!window->Load(path)) {
    delete window;
    ShowBoxOver(owner, "Vexor", "No call history yet", BOX_ICON_INFORMATION);
    return nullptr;
  }
  *open = window;
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}
