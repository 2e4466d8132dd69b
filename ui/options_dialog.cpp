#include "options_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "base/session.h"
#include "app/settings.h"
#include "base/front_end.h"
#include "box_owner.h"
#include "base/text.h"
#include "dialog_forms.h"
#include "dialogs.h"
#include "typing_limits.h"

namespace {

OpenFileChooser gChooser = nullptr;

QString ChooseWithFileDialog(QWidget* owner, const QString& initial) {
  // No title, no filter, no folder of its own: the initial file name alone,
  // which also opens its folder. Only an existing file can be picked.
  return QFileDialog::getOpenFileName(owner, QString(), initial);
}

void CopyLatin1(const QString& text, char* out, int chars) {
  const QByteArray bytes = text.toLatin1();
  snprintf(out, static_cast<size_t>(chars) + 1, "%s", bytes.constData());
}

// A file name's bytes, cut to chars without splitting a UTF-8 sequence.
void CopyFileName(const QString& text, char* out, int chars) {
  const QByteArray bytes = QFile::encodeName(text);
  int length = static_cast<int>(strnlen(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (length > chars) {
    length = chars;
    while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) length--;
  }
  memcpy(out, bytes.constData(), static_cast<size_t>(length));
  out[length] = '\0';
}

}  // namespace

void SetOpenFileChooser(OpenFileChooser chooser) { gChooser = chooser; }

OptionsDialog::OptionsDialog(QWidget* owner, Session* session)
    : QDialog(owner), session_(session), app_(&session->app) {
  AppContext* app = app_;
  SetupDialogForm(form_, this);

  form_.tollFreeCheck->setChecked(app->hang800 != 0);
  form_.premiumCheck->setChecked(app->hang900 != 0);
  form_.nameEqNumberCheck->setChecked(app->nameEqNumber != 0);

  // Digits only as typed; a setting of -1 still shows its sign.
  form_.comEdit->setValidator(new TypedTextValidator(form_.comEdit, -1, true));
  SetBoxText(form_.comEdit, QString::number(app->comPort));

  snprintf(areaCodeBytes_, sizeof areaCodeBytes_, "%.259s", app->areaCodePath);
  areaCodeShown_ = QFile::decodeName(QByteArray(areaCodeBytes_));
  form_.areaCodeEdit->setValidator(new TypedTextValidator(form_.areaCodeEdit, kAreaCodeRead, false));
  SetBoxText(form_.areaCodeEdit, areaCodeShown_);

  form_.answerEdit->setValidator(new TypedTextValidator(form_.answerEdit, kCommandRead, false));
  SetBoxText(form_.answerEdit, QString::fromLatin1(app->answerCmd, static_cast<qsizetype>(strnlen(app->answerCmd, sizeof app->answerCmd))));
  form_.hangupEdit->setValidator(new TypedTextValidator(form_.hangupEdit, kCommandRead, false));
  SetBoxText(form_.hangupEdit, QString::fromLatin1(app->hangupCmd, static_cast<qsizetype>(strnlen(app->hangupCmd, sizeof app->hangupCmd))));

  new PlainTextTypingLimit(form_.initEdit, kInitRead);
  char init[kInitRead + 1];
  FormatInitCommands(app->initCmds, init, sizeof init);
  form_.initEdit->setPlainText(QString::fromLatin1(init).replace(QLatin1String("\r\n"), QLatin1String("\n")));

  for (QLineEdit* edit : {form_.comEdit, form_.areaCodeEdit, form_.answerEdit, form_.hangupEdit}) {
    edit->setCursorPosition(0);
  }
  form_.comEdit->setFocus();

  connect(form_.okButton, &QPushButton::clicked, this, &OptionsDialog::TryAccept);
  connect(form_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(form_.browseButton, &QPushButton::clicked, this, &OptionsDialog::Browse);
}

void OptionsDialog::ReadInput(OptionsInput* input) const {
  input->tollFree = form_.tollFreeCheck->isChecked() ? 1 : 0;
  input->premium = form_.premiumCheck->isChecked() ? 1 : 0;
  input->nameEqNumber = form_.nameEqNumberCheck->isChecked() ? 1 : 0;
  CopyLatin1(form_.comEdit->text(), input->com, kComRead);
  // A path is file-system bytes: the one shown at opening goes back as it
  // came, a new one in the file system's encoding, so the file still opens.
  if (form_.areaCodeEdit->text() == areaCodeShown_) {
    snprintf(input->areaCode, sizeof input->areaCode, "%s", areaCodeBytes_);
  } else {
    CopyFileName(form_.areaCodeEdit->text(), input->areaCode, kAreaCodeRead);
  }
  CopyLatin1(form_.answerEdit->text(), input->answer, kCommandRead);
  CopyLatin1(form_.hangupEdit->text(), input->hangup, kCommandRead);
  QString init = form_.initEdit->toPlainText();
  init.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  CopyLatin1(init, input->init, kInitRead);
}

void OptionsDialog::TryAccept() {
  OptionsInput input;
  ReadInput(&input);
  int restart = 0;
  const OptionsOutcome outcome = ApplyOptions(input, app_, &restart);
  // Every OK stores something (the check boxes at least): it reaches the
  // file at once, so a crash or a power cut does not take it away.
  SaveSettings(session_);
  switch (outcome) {
    case OPTIONS_COM_MISSING:
      ShowBoxOver(this, "Vexor", "COM port number must be specified!", BOX_ICON_ERROR);
      form_.comEdit->setFocus();
      return;
    case OPTIONS_COM_INVALID:
      ShowBoxOver(this, "Vexor", "Invalid COM port number!", BOX_ICON_ERROR);
      form_.comEdit->setFocus();
      return;
    case OPTIONS_STORED:
      break;
  }
  if (restart) {
    ShowBoxOver(this, "Vexor", "Program must be restarted for changed options to take effect.",
                BOX_ICON_INFORMATION);
  }
  done(1);
}

void OptionsDialog::Browse() {
  const QString initial = form_.areaCodeEdit->text().left(kAreaCodeRead);
  const QString chosen = gChooser ? gChooser(this, initial) : ChooseWithFileDialog(this, initial);
  if (chosen.isEmpty()) return;
  // A path too long for the setting could only be stored cut, naming another
  // file; like a name too long for the dialog's buffer, it is not taken.
  if (QFile::encodeName(chosen).size() > kAreaCodeRead) return;
  SetBoxText(form_.areaCodeEdit, chosen);
  form_.areaCodeEdit->setCursorPosition(0);
}

int RunOptionsDialog(QWidget* owner, Session* session) {
  OptionsDialog dialog(owner, session);
  return dialog.exec() == 1 ? 1 : 0;
}
