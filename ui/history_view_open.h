// How View > Call History and View > Statistics open: one window of each at
// a time, read again from the history in the session's data folder whenever
// it is asked for, or a box when there is no history to read. UI thread
// only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "base/session.h"
#include "box_owner.h"
#include "history/history.h"

// View is a window with bool Load(const std::string& path), made by make
// (over owner) when none is open; *open is the one open now, if any.
template <class View, class Make>
View* ShowHistoryView(QPointer<View>* open, QWidget* owner, const Session& session, Make make) {
  std::string path = std::string(session.app.dataFolder) + kHistoryFileName;
  View* window = *open ? open->data() : make();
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
