#include "options_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "app/settings.h"
#include "base/front_end.h"
#include "base/text.h"
#include "dialog_forms.h"
#include "dialogs.h"
#include "typing_limits.h"

namespace {

// What OK reads back of each box (characters). The typing limits are the
// same, so nothing the user types is lost when it is read back.
constexpr int kComRead = 3;
constexpr int kAreaCodeRead = 259;
constexpr int kCommandRead = 63;
constexpr int kInitRead = 329;
constexpr int kSlot = 63;  // one init command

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

int DiffersIgnoringCase(const char* a, const char* b) { return CompareIgnoringCase(a, b) != 0; }

int ParseComPort(const char* text) {
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int StoreInitCommands(const char* text, char commands[kInitCmdCount][64]) {
  int changed = 0;
  int slot = 0;
  const char* piece = text;
  while (*piece != '\0' && slot < kInitCmdCount) {
    const char* lf = strchr(piece, '\n');
    const size_t length = lf ? static_cast<size_t>(lf - piece) : strlen(piece);
    if (length > 0) {
      size_t cut = 0;
      while (cut < length && piece[cut] != '\r') cut++;
      // A command longer than its slot keeps what fits rather than spilling.
      if (cut > kSlot) cut = kSlot;
      char command[kSlot + 1];
      memcpy(command, piece, cut);
      command[cut] = '\0';
      if (DiffersIgnoringCase(command, commands[slot])) changed = 1;
      memcpy(commands[slot], command, cut + 1);
      slot++;
    }
    if (!lf) break;
    piece = lf + 1;
  }
  return changed;
}

void FormatInitCommands(const char commands[kInitCmdCount][64], char* out, int size) {
  if (size <= 0) return;
  out[0] = '\0';
  int used = 0;
  for (int i = 0; i < kInitCmdCount; i++) {
    const int n = snprintf(out + used, static_cast<size_t>(size - used), "%.63s\r\n", commands[i]);
    if (n < 0 || n >= size - used) return;
    used += n;
  }
}

OptionsOutcome ApplyOptions(const OptionsInput& input, AppContext* app, int* restart) {
  // Stored before anything is checked, and never a reason to restart.
  app->hang800 = input.tollFree ? 1 : 0;
  app->hang900 = input.premium ? 1 : 0;
  app->nameEqNumber = input.nameEqNumber ? 1 : 0;

  if (input.com[0] == '\0') return OPTIONS_COM_MISSING;
  const int port = ParseComPort(input.com);
  if (port < 1 || port > kComPortMax) return OPTIONS_COM_INVALID;
  if (port != app->comPort) *restart = 1;
  app->comPort = port;

  if (DiffersIgnoringCase(input.areaCode, app->areaCodePath)) *restart = 1;
  snprintf(app->areaCodePath, sizeof app->areaCodePath, "%s", input.areaCode);
  if (DiffersIgnoringCase(input.answer, app->answerCmd)) *restart = 1;
  snprintf(app->answerCmd, sizeof app->answerCmd, "%s", input.answer);
  if (DiffersIgnoringCase(input.hangup, app->hangupCmd)) *restart = 1;
  snprintf(app->hangupCmd, sizeof app->hangupCmd, "%s", input.hangup);
  if (StoreInitCommands(input.init, app->initCmds)) {
    *restart = 1;
    // The caller-ID spelling learned for the old commands is not theirs.
    ForgetCallerIdCommand(app);
  }
  return OPTIONS_STORED;
}

void SetOpenFileChooser(OpenFileChooser chooser) { gChooser = chooser; }

OptionsDialog::OptionsDialog(QWidget* owner, AppContext* app) : QDialog(owner), app_(app) {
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
  void* self = static_cast<QWidget*>(this);
  const OptionsOutcome outcome = ApplyOptions(input, app_, &restart);
  // Every OK stores something (the check boxes at least): it reaches the
  // file at once, so a crash or a power cut does not take it away.
  SaveSettings(app_);
  switch (outcome) {
    case OPTIONS_COM_MISSING:
      Front().MessageBox(self, "Vexor", "COM port number must be specified!", BOX_ICON_ERROR);
      form_.comEdit->setFocus();
      return;
    case OPTIONS_COM_INVALID:
      Front().MessageBox(self, "Vexor", "Invalid COM port number!", BOX_ICON_ERROR);
      form_.comEdit->setFocus();
      return;
    case OPTIONS_STORED:
      break;
  }
  if (restart) {
    Front().MessageBox(self, "Vexor", "Program must be restarted for changed options to take effect.",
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

int RunOptionsDialog(QWidget* owner) {
  OptionsDialog dialog(owner, &gApp);
  return dialog.exec() == 1 ? 1 : 0;
}
