#include "dialog_forms.h"

#include <QDialog>

#include "dialog_units.h"
#include "ui_editdlg.h"
#include "ui_manual.h"
#include "ui_options.h"

namespace {

// Dialogs keep the size of their template: converted once, never resized.
void Finish(QDialog* dialog) {
  ApplyDialogUnits(dialog);
  dialog->setFixedSize(dialog->size());
}

}  // namespace

void SetupManualForm(QDialog* dialog) {
  Ui_ManualDialog form;
  form.setupUi(dialog);
  Finish(dialog);
}

void SetupViewListForm(QDialog* dialog) {
  Ui_ViewListDialog form;
  form.setupUi(dialog);
  Finish(dialog);
}

void SetupOptionsForm(QDialog* dialog) {
  Ui_OptionsDialog form;
  form.setupUi(dialog);
  Finish(dialog);
}
