// The "MANUAL" dialog: typing (or correcting) a number to block or a friend to
// add. RunManualDialog (ui/dialogs.h) opens it modal on a CallRecord; OK
// copies the four fields into the record and closes with 1 once the fields
// pass their checks and the number is not on the variant's list yet; Cancel
// closes with 0 and leaves the record as it was.
//
// Fields are shown and read back through ui/shown_text.h: typed text is
// kept as UTF-8, and a field left as it was filled in keeps its bytes.
//
// The dialog keeps a pointer to the caller's record and writes it only on a
// successful OK. Its controls, built from resources/manual.ui, are its
// children; form_ only points at them. Boxes and beeps go through the
// FrontEnd with the dialog (its QWidget*) as owner. UI thread only; the
// lookups it calls read the lists, which the call processing tick reads on
// the same thread.
#pragma once

#include <QDialog>

#include "base/call_record.h"
#include "base/front_end.h"
#include "ui_manual.h"

struct Session;

class ManualDialog : public QDialog {
 public:
  // The duplicate lookup is in session's lists.
  ManualDialog(QWidget* owner, const Session& session, ManualVariant variant,
               CallRecord* record);

  // OK: the checks in order, then the duplicate lookup (ManualEntryRefused,
  // whose result chooses the beep or the box), then the copy into the record
  // and done(1).
  void TryAccept();

  QLineEdit* dateEdit() const { return form_.dateEdit; }
  QLineEdit* timeEdit() const { return form_.timeEdit; }
  QLineEdit* numberEdit() const { return form_.numberEdit; }
  QLineEdit* nameEdit() const { return form_.nameEdit; }
  QPushButton* okButton() const { return form_.okButton; }
  QPushButton* cancelButton() const { return form_.cancelButton; }

 private:
  const Session& session_;
  ManualVariant variant_;
  CallRecord* record_;
  Ui::ManualDialog form_;
};

// The title of a variant: "Add a blocked number" or "Add a friends number".
const char* ManualDialogTitle(ManualVariant variant);
