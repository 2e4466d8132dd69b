// Which window a box or the add dialog stands over. The core only says "a
// box" (base/front_end.h); the window or dialog that asks the core for work,
// or shows a box of its own, makes a BoxOwnerScope for as long as it does,
// and the innermost scope is the owner. With none open (start-up and
// shutdown, before and after the main window runs) a box has no owner.
//
// An explicit scope rather than Qt's active modal widget: the owner is
// decided by who asked, not by which window happens to be on top (a box
// raised while a dialog shows, for work the dialog did not ask for, must not
// land on it), and it holds the same for a window not shown yet.
//
// UI thread only. Scopes are locals of the call that asks, so they nest.
#pragma once

#include "base/front_end.h"

class QWidget;

class BoxOwnerScope {
 public:
  explicit BoxOwnerScope(QWidget* owner);
  ~BoxOwnerScope();
  BoxOwnerScope(const BoxOwnerScope&) = delete;
  BoxOwnerScope& operator=(const BoxOwnerScope&) = delete;

  // The innermost scope's window; nullptr while none is open.
  static QWidget* Current();

 private:
  QWidget* owner_;
  BoxOwnerScope* outer_;
};

// A box of the user interface's own, owned by owner (nullptr: none), shown
// through the installed front end as the core's boxes are.
void ShowBoxOver(QWidget* owner, const char* title, const char* text, BoxIcon icon);
