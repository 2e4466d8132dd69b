// Builds the program's Designer forms ("MANUAL", "EDITDLG", "OPTIONS") onto
// their dialogs, converted from dialog units to pixels and fixed in size.
//
// The classes that uic generates live in a namespace called Ui, which would
// clash with the core's Front() accessor (app/ui_port.h), so the generated
// headers are included in dialog_forms.cpp alone and the dialogs look their
// controls up by object name with FormControl. UI thread only.
#pragma once

#include <QWidget>

class QDialog;

void SetupManualForm(QDialog* dialog);
void SetupViewListForm(QDialog* dialog);
void SetupOptionsForm(QDialog* dialog);

// The control called name on a form built above. The forms are compiled into
// the program, so a missing control is a build mistake: it stops at once.
template <typename T>
T* FormControl(QWidget* dialog, const char* name) {
  T* control = dialog->findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  if (!control) qFatal("form control %s missing", name);
  return control;
}
