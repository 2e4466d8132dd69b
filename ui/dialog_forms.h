// Lays the program's Designer dialog forms ("MANUAL", "EDITDLG", "OPTIONS"
// and the later ones) out on their dialogs, converted from dialog units to
// pixels and fixed in size.
//
// Each dialog holds its form's generated class (Ui::ManualDialog and the
// like, built by uic from resources/*.ui) as a member and reaches its
// controls through the pointers setupUi fills in.
// The controls are children of the dialog, which owns and deletes them; the
// form's pointers never own. UI thread only.
#pragma once

class QDialog;

// Converts dialog's geometry from dialog units and fixes its size; for a
// form already set up on dialog.
void FinishDialogForm(QDialog* dialog);

// The form's controls onto dialog, then FinishDialogForm. Call once, from the
// dialog's constructor, before anything reads a control's geometry.
template <typename Form>
void SetupDialogForm(Form& form, QDialog* dialog) {
  form.setupUi(dialog);
  FinishDialogForm(dialog);
}
