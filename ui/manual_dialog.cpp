#include "manual_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>

#include "box_owner.h"
#include "dialog_forms.h"
#include "dialogs.h"
#include "lists/list_edit.h"
#include "shown_text.h"
#include "typing_limits.h"

namespace {

// How much of each box OK reads (bytes). Only the name is stored longer
// than its check allows: one filled in from a call line is kept cut to 19.
constexpr int kDateRead = 11;
constexpr int kTimeRead = 11;
constexpr int kNameRead = 19;
constexpr int kNumberRead = 15;

QByteArray FieldBytes(const char* field, size_t size) {
  return QByteArray(field, static_cast<qsizetype>(strnlen(field, size)));
}

// The box's text as StoredText keeps it, at most most bytes, terminated;
// filledIn: the record's field the box was filled with.
void ReadBox(const QLineEdit* edit, char* out, size_t most, const QByteArray& filledIn) {
  const QByteArray bytes = StoredText(edit->text(), static_cast<qsizetype>(most), filledIn);
  snprintf(out, most + 1, "%s", bytes.constData());
}

}  // namespace

const char* ManualDialogTitle(ManualVariant variant) {
  return variant == MANUAL_FRIEND ? "Add a friends number" : "Add a blocked number";
}

ManualDialog::ManualDialog(QWidget* owner, const Session& session, ManualVariant variant,
                           CallRecord* record)
    : QDialog(owner), session_(session), variant_(variant), record_(record) {
  SetupDialogForm(form_, this);

  // The limits bind typing only: a call line's date "03/21/24" or a name
  // longer than 16 bytes is shown whole.
  form_.dateEdit->setValidator(new TypedTextValidator(form_.dateEdit, 8, true));
  form_.timeEdit->setValidator(new TypedTextValidator(form_.timeEdit, 5, true));
  form_.nameEdit->setValidator(new TypedTextValidator(form_.nameEdit, 16, false));
  // '?' stands for any digit: a number typed with it is a range.
  form_.numberEdit->setValidator(new TypedTextValidator(form_.numberEdit, 10, true, "?"));

  SetBoxText(form_.dateEdit, ShownText(FieldBytes(record->date, sizeof record->date)));
  SetBoxText(form_.timeEdit, ShownText(FieldBytes(record->time, sizeof record->time)));
  SetBoxText(form_.nameEdit, ShownText(FieldBytes(record->name, sizeof record->name)));
  SetBoxText(form_.numberEdit, ShownText(FieldBytes(record->number, sizeof record->number)));
  // setText leaves the cursor at the end; a long name is better read from its
  // beginning, and a number to correct from its first digit.
  for (QLineEdit* edit : {form_.dateEdit, form_.timeEdit, form_.nameEdit, form_.numberEdit}) {
    edit->setCursorPosition(0);
  }
  setWindowTitle(QString::fromLatin1(ManualDialogTitle(variant)));
  form_.numberEdit->setFocus();

  connect(form_.okButton, &QPushButton::clicked, this, &ManualDialog::TryAccept);
  connect(form_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ManualDialog::TryAccept() {
  char date[kDateRead + 1];
  char time[kTimeRead + 1];
  char name[kNameRead + 1];
  char number[kNumberRead + 1];
  // The record still holds what the boxes were filled with.
  ReadBox(form_.dateEdit, date, kDateRead, FieldBytes(record_->date, sizeof record_->date));
  ReadBox(form_.timeEdit, time, kTimeRead, FieldBytes(record_->time, sizeof record_->time));
  ReadBox(form_.nameEdit, name, kNameRead, FieldBytes(record_->name, sizeof record_->name));
  ReadBox(form_.numberEdit, number, kNumberRead,
          FieldBytes(record_->number, sizeof record_->number));

  // The number typed is looked up, not the one the record held when the
  // dialog opened: that one has passed the same lookup already (or is
  // empty), so looking it up again could never catch a number on the list.
  EditResult refusal;
  if (ManualEntryRefused(session_, variant_, date, time, name, number, &refusal)) {
    if (refusal.outcome == EditOutcome::kAlreadyListed) {
      ShowBoxOver(this, "Vexor", refusal.text.c_str(), BOX_ICON_ERROR);
      form_.numberEdit->setFocus();
      return;
    }
    Front().Beep(BOX_ICON_INFORMATION);
    QLineEdit* field = refusal.field == MANUAL_FIELD_DATE   ? form_.dateEdit
                       : refusal.field == MANUAL_FIELD_TIME ? form_.timeEdit
                       : refusal.field == MANUAL_FIELD_NAME ? form_.nameEdit
                                                            : form_.numberEdit;
    field->setFocus();
    return;
  }

  snprintf(record_->date, sizeof record_->date, "%s", date);
  snprintf(record_->name, sizeof record_->name, "%s", name);
  snprintf(record_->number, sizeof record_->number, "%s", number);
  snprintf(record_->time, sizeof record_->time, "%s", time);
  done(1);
}

int RunManualDialog(QWidget* owner, const Session& session, ManualVariant variant,
                    CallRecord* record) {
  if (!record) return 0;
  ManualDialog dialog(owner, session, variant, record);
  return dialog.exec() == 1 ? 1 : 0;
}
