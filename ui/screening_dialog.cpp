/*
 * Edits two of the session's settings through check boxes. The constructor copies the settings
 * into the boxes, and nothing flows back until Accept stores both, saves them and closes with 1.
 */
#include "screening_dialog.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/settings.h"
#include "base/app_context.h"
#include "base/session.h"
#include "dialog_forms.h"
#include "dialogs.h"

ScreeningDialog::ScreeningDialog(QWidget* owner, Session* session)
    : QDialog(owner), session_(session), app_(&session->app) {
  AppContext* app = app_;
  SetupDialogForm(form_, this);
  // Any nonzero setting shows as ticked, and OK writes it back as 1.
  form_.privateCheck->setChecked(app->blockPrivate != 0);
  form_.unavailableCheck->setChecked(app->blockUnavailable != 0);
  form_.privateCheck->setFocus();

  connect(form_.okButton, &QPushButton::clicked, this, &ScreeningDialog::Accept);
  connect(form_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ScreeningDialog::Accept() {
  app_->blockPrivate = form_.privateCheck->isChecked() ? 1 : 0;
  app_->blockUnavailable = form_.unavailableCheck->isChecked() ? 1 : 0;
  // Into the file at once, as the options are, so a crash keeps it.
  SaveSettings(session_);
  done(1);
}

// Cancel and Escape both end in reject, which gives 0.
int RunScreeningDialog(QWidget* owner, Session* session) {
  ScreeningDialog dialog(owner, session);
  return dialog.exec() == 1 ? 1 : 0;
}
