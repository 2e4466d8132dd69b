// The "SCREENING" dialog (View > Screening): whether callers who send no
// number are blocked, private ones (blockPrivate) and unavailable ones
// (blockUnavailable). OK stores both in the session's settings and writes the
// settings file at once; Cancel stores nothing. The decision reads them for every
// call, so a change counts from the next call and needs no restart.
//
// The controls, built from resources/screening.ui, are the dialog's
// children; form_ only points at them. UI thread only, like every setting:
// the call processing tick reads them on the same thread, so they change
// only between ticks.
#pragma once

#include <QDialog>

#include "ui_screening.h"

struct AppContext;
struct Session;

class ScreeningDialog : public QDialog {
 public:
  // Ticks the boxes from session's settings; OK writes back into them.
  ScreeningDialog(QWidget* owner, Session* session);

  void Accept();  // OK

  QCheckBox* privateCheck() const { return form_.privateCheck; }
  QCheckBox* unavailableCheck() const { return form_.unavailableCheck; }
  QLabel* privateLabel() const { return form_.privateLabel; }
  QLabel* unavailableLabel() const { return form_.unavailableLabel; }
  QPushButton* okButton() const { return form_.okButton; }
  QPushButton* cancelButton() const { return form_.cancelButton; }

 private:
  Session* session_;
  AppContext* app_;  // session's
  Ui::ScreeningDialog form_;
};
