// The "NAMEPATTERN" dialog (File > Add Manually > Block Name Pattern): one
// box for a blocked-names pattern, at most kNamePatternMax bytes typed, kept
// as UTF-8 (StoredText, ui/shown_text.h).
// RunNamePatternDialog (ui/dialogs.h) opens it modal; OK closes with 1 once
// the text is one the list takes (NamePatternAccepted) and copies it out;
// otherwise OK beeps and the dialog stays open. Cancel closes with 0 and
// leaves the caller's buffer as it was.
//
// The dialog keeps a pointer to the caller's buffer and writes it only on a
// successful OK; the duplicate check and the insertion are the caller's
// (AddBlockedNamePattern), after the dialog has closed. The controls, built
// from resources/name_pattern.ui, are the dialog's children; form_ only
// points at them. UI thread only.
#pragma once

#include <QDialog>

#include "ui_name_pattern.h"

class NamePatternDialog : public QDialog {
 public:
  // pattern: kNamePatternMax + 1 bytes, written on a successful OK.
  NamePatternDialog(QWidget* owner, char* pattern);

  void TryAccept();  // OK

  QLineEdit* patternEdit() const { return form_.patternEdit; }
  QPushButton* okButton() const { return form_.okButton; }
  QPushButton* cancelButton() const { return form_.cancelButton; }

 private:
  char* pattern_;
  Ui::NamePatternDialog form_;
};
