// Typing limits for the dialogs' edit boxes that bind only what the user
// types, the way a dialog edit control's text limit and digits-only style do.
//
// QLineEdit::setMaxLength would also cut text that the program fills in (a
// call line's longer name, a date with its slashes in a digits-only box), so
// the limit lives in a validator instead: it compares each change with the
// last accepted text and checks only the inserted characters. The limit
// counts the bytes the text is stored as, its UTF-8 (StoredText, shown_text.h),
// so ASCII counts one a character and an accented letter two. A change that
// would pass the limit keeps as much of the insertion as fits, whole
// characters only (a paste is cut, as the edit control cuts it); a character
// that does not fit whole is not typed; deleting is always allowed.
//
// QLineEdit runs its validator on setText as well, so text the program fills
// in goes through SetBoxText, which lets exactly that text pass.
//
// The validator and the plain-text limiter are owned by the box they are set
// on (Qt parent). UI thread only; no locks.
#pragma once

#include <QObject>
#include <QString>
#include <QValidator>

class QLineEdit;
class QPlainTextEdit;

class TypedTextValidator : public QValidator {
 public:
  // limit: the most UTF-8 bytes typing may bring the box to; -1 for none.
  // digitsOnly: only 0 to 9 may be typed or pasted, and besides them the
  // characters of alsoTyped (the number box's range wildcard '?').
  TypedTextValidator(QLineEdit* edit, int limit, bool digitsOnly, QString alsoTyped = {});

  State validate(QString& input, int& pos) const override;

 private:
  friend void SetBoxText(QLineEdit* edit, const QString& text);

  QString accepted_;  // the box's text as it stands, followed via textChanged
  mutable const QString* programText_ = nullptr;  // set while SetBoxText runs
  int limit_;
  bool digitsOnly_;
  QString alsoTyped_;
};

// Fills a box with text from the program: shown whole, whatever the box's
// typing limit and digits-only rule (a plain setText on a box without a
// TypedTextValidator).
void SetBoxText(QLineEdit* edit, const QString& text);

// The same for a multi-line box. Each line break counts as two characters, as
// the CR LF that the box's text carries when it is read back, so a limit of
// 329 means at most 329 characters of CR LF text.
class PlainTextTypingLimit : public QObject {
 public:
  PlainTextTypingLimit(QPlainTextEdit* edit, int limit);

 private:
  void Changed(int position, int removed, int added);

  QPlainTextEdit* edit_;
  int limit_;
  int pendingStart_ = 0;  // the last insertion, noted until it has settled
  int pendingEnd_ = 0;
  bool cutting_ = false;
};

// What a multi-line box's text counts against its limit: line breaks as two.
int CrLfLength(const QString& text);
