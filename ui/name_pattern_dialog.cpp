/*
 * Puts a modal box around one pattern edit. Each OK click turns the text into bytes and tests
 * them, and a refusal keeps the dialog open, so exec gives 1 only after the caller's buffer has
 * been filled.
 */
#include "name_pattern_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "base/front_end.h"
#include "dialog_forms.h"
#include "dialogs.h"
#include "lists/list_edit.h"
#include "shown_text.h"
#include "typing_limits.h"

NamePatternDialog::NamePatternDialog(QWidget* owner, char* pattern)
    : QDialog(owner), pattern_(pattern) {
  SetupDialogForm(form_, this);
  form_.patternEdit->setValidator(
      new TypedTextValidator(form_.patternEdit, static_cast<int>(kNamePatternMax), false));
  form_.patternEdit->setFocus();

  connect(form_.okButton, &QPushButton::clicked, this, &NamePatternDialog::TryAccept);
  connect(form_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void NamePatternDialog::TryAccept() {
  const QByteArray bytes = StoredText(form_.patternEdit->text(), kNamePatternMax);
  if (!NamePatternAccepted(bytes.constData())) {
    Front().Beep(BOX_ICON_INFORMATION);
    form_.patternEdit->setFocus();
    return;
  }
  // StoredText has already cut to kNamePatternMax bytes, so with the terminator's extra byte
  // snprintf never shortens the pattern just accepted.
  std::snprintf(pattern_, kNamePatternMax + 1, "%s", bytes.constData());
  done(1);
}

int RunNamePatternDialog(QWidget* owner, char* pattern) {
  if (!pattern) return 0;
  NamePatternDialog dialog(owner, pattern);
  return dialog.exec() == 1 ? 1 : 0;
}
