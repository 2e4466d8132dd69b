// The "OPTIONS" dialog: the COM port, the three global blocks, the area-code
// file and the modem commands held in gApp. OK stores them in gApp at once
// and writes the settings file (shutdown writes it again); Cancel stores
// nothing.
//
// The reading of the boxes is kept apart from the rules applied to it:
// OptionsInput is what OK read, ApplyOptions the rules in their order, so the
// rules are tested without a dialog. The controls, built from
// resources/options.ui, are the dialog's children; form_ only points at them.
// UI thread only, like every setting: the call processing tick reads them on
// the same thread, so they change only between ticks.
#pragma once

#include <QDialog>
#include <QString>

#include "base/app_context.h"  // kInitCmdCount
#include "ui_options.h"

// The boxes as OK reads them, each cut to what is read back.
struct OptionsInput {
  int tollFree;      // check boxes: 1 ticked, 0 not
  int premium;
  int nameEqNumber;
  char com[4];       // at most 3 characters
  char areaCode[260];  // at most 259
  char answer[64];   // at most 63
  char hangup[64];   // at most 63
  char init[330];    // at most 329, lines ended by CR LF
};

enum OptionsOutcome {
  OPTIONS_STORED,       // every value stored
  OPTIONS_COM_MISSING,  // "COM port number must be specified!"
  OPTIONS_COM_INVALID,  // "Invalid COM port number!"
};

// OK's rules in order: the check boxes first (stored even when the COM box
// then fails), the COM port (1 to 10), then the texts. restart is set to 1
// when the COM port, the area-code file or a modem command changed (letter
// case alone is no change), else left alone.
OptionsOutcome ApplyOptions(const OptionsInput& input, AppContext* app, int* restart);

// The COM box's value: its leading decimal number (0 when there is none).
int ParseComPort(const char* text);

// The Initialize box read back into the five slots: split at LF, empty pieces
// skipped, each cut at its first CR and to 63 characters, pieces after the
// fifth ignored, slots after the last piece kept. An empty text keeps all.
// 1 when a slot changed other than in letter case.
int StoreInitCommands(const char* text, char commands[kInitCmdCount][64]);

// The five slots as the Initialize box shows them: each followed by CR LF.
void FormatInitCommands(const char commands[kInitCmdCount][64], char* out, int size);

// 1 when a and b differ other than in the case of ASCII letters.
int DiffersIgnoringCase(const char* a, const char* b);

// Browse's open-file dialog (existing files only), replaceable so tests never
// wait on a real one. It gets the dialog and the box's text, and returns the
// chosen file's path or an empty text when the user cancelled.
using OpenFileChooser = QString (*)(QWidget* owner, const QString& initial);
void SetOpenFileChooser(OpenFileChooser chooser);  // nullptr: QFileDialog

class OptionsDialog : public QDialog {
 public:
  // Fills the boxes from app; OK writes back into it.
  OptionsDialog(QWidget* owner, AppContext* app);

  void TryAccept();  // OK
  void Browse();     // the Browse button

  // The boxes' texts as OK reads them.
  void ReadInput(OptionsInput* input) const;

  QLineEdit* comEdit() const { return form_.comEdit; }
  QCheckBox* tollFreeCheck() const { return form_.tollFreeCheck; }
  QCheckBox* premiumCheck() const { return form_.premiumCheck; }
  QCheckBox* nameEqNumberCheck() const { return form_.nameEqNumberCheck; }
  QLineEdit* areaCodeEdit() const { return form_.areaCodeEdit; }
  QPushButton* browseButton() const { return form_.browseButton; }
  QPlainTextEdit* initEdit() const { return form_.initEdit; }
  QLineEdit* answerEdit() const { return form_.answerEdit; }
  QLineEdit* hangupEdit() const { return form_.hangupEdit; }
  QPushButton* okButton() const { return form_.okButton; }
  QPushButton* cancelButton() const { return form_.cancelButton; }

 private:
  AppContext* app_;
  // The area-code path as it was shown, and its bytes: a path the user did
  // not touch is stored back byte for byte, whatever its encoding.
  QString areaCodeShown_;
  char areaCodeBytes_[260];

  Ui::OptionsDialog form_;
};
