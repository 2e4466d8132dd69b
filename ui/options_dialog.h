// The "OPTIONS" dialog: the COM port, the three global blocks, the area-code
// file and the modem commands held in the session's settings. OK stores them
// there at once and writes the settings file (shutdown writes it again); Cancel stores
// nothing.
//
// The reading of the boxes is kept apart from the rules applied to it
// (app/options_rules.h: OptionsInput is what OK read, ApplyOptions the rules
// in their order), so the rules are tested without a dialog and vexor-ctl's
// set keeps them too. The controls, built from
// resources/options.ui, are the dialog's children; form_ only points at them.
// UI thread only, like every setting: the call processing tick reads them on
// the same thread, so they change only between ticks.
#pragma once

#include <QDialog>
#include <QString>

#include "app/options_rules.h"
#include "ui_options.h"

struct Session;

// Browse's open-file dialog (existing files only), replaceable so tests never
// wait on a real one. It gets the dialog and the box's text, and returns the
// chosen file's path or an empty text when the user cancelled.
using OpenFileChooser = QString (*)(QWidget* owner, const QString& initial);
void SetOpenFileChooser(OpenFileChooser chooser);  // nullptr: QFileDialog

class OptionsDialog : public QDialog {
 public:
  // Fills the boxes from session's settings; OK writes back into them.
  OptionsDialog(QWidget* owner, Session* session);

  void TryAccept();  // OK
  void Browse();     // the Browse button

  // The boxes' texts as OK reads them.
  void ReadInput(OptionsInput* input) const;

  QLineEdit* comEdit() const { return form_.comEdit; }
  QCheckBox* tollFreeCheck() const { return form_.tollFreeCheck; }
  QCheckBox* premiumCheck() const { return form_.premiumCheck; }
  QCheckBox* nameEqNumberCheck() const { return form_.nameEqNumberCheck; }
  QLineEdit* areaCodeEdit() const { return form_.areaCodeEdit; }
  QPushButton* browseButton() const { return form_.browseButton; }
  QPlainTextEdit* initEdit() const { return form_.initEdit; }
  QLineEdit* answerEdit() const { return form_.answerEdit; }
  QLineEdit* hangupEdit() const { return form_.hangupEdit; }
  QPushButton* okButton() const { return form_.okButton; }
  QPushButton* cancelButton() const { return form_.cancelButton; }

 private:
  Session* session_;
  AppContext* app_;  // session's
  // The area-code path as it was shown, and its bytes: a path the user did
  // not touch is stored back byte for byte, whatever its encoding.
  QString areaCodeShown_;
  char areaCodeBytes_[260];

  Ui::OptionsDialog form_;
};
