#include "dialog_forms.h"

#include <QDialog>

#include "dialog_units.h"

// Dialogs keep the size of their template: converted once, never resized.
void FinishDialogForm(QDialog* dialog) {
  ApplyDialogUnits(dialog);
  dialog->setFixedSize(dialog->size());
}
