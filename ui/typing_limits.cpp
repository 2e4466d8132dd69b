#include "typing_limits.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringView>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

#include "shown_text.h"

namespace {

bool AllDigits(const QString& text, const QString& alsoTyped) {
  for (QChar c : text) {
    if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && !alsoTyped.contains(c)) return false;
  }
  return true;
}

}  // namespace

TypedTextValidator::TypedTextValidator(QLineEdit* edit, int limit, bool digitsOnly,
                                       QString alsoTyped)
    : QValidator(edit),
      accepted_(edit->text()),
      limit_(limit),
      digitsOnly_(digitsOnly),
      alsoTyped_(std::move(alsoTyped)) {
  // setText is never validated, so the text the program fills in arrives here
  // as it is, however long and whatever it holds.
  QObject::connect(edit, &QLineEdit::textChanged, this,
                   [this](const QString& text) { accepted_ = text; });
}

void SetBoxText(QLineEdit* edit, const QString& text) {
  auto* validator = dynamic_cast<const TypedTextValidator*>(edit->validator());
  if (!validator) {
    edit->setText(text);
    return;
  }
  validator->programText_ = &text;
  edit->setText(text);
  validator->programText_ = nullptr;
}

QValidator::State TypedTextValidator::validate(QString& input, int& pos) const {
  if (programText_ && input == *programText_) return Acceptable;
  const QString& old = accepted_;
  if (input == old) return Acceptable;
  const int n = static_cast<int>(input.size());
  const int m = static_cast<int>(old.size());

  // Find what the change inserted and removed. After an edit the cursor sits
  // right after the inserted text, which pins the change down even where a
  // plain common-prefix scan would be ambiguous ("11" -> "111").
  int prefix = 0;
  int suffix = 0;
  const int tail = n - pos;
  if (pos >= 0 && pos <= n && tail <= m &&
      QStringView(input).right(tail) == QStringView(old).right(tail)) {
    suffix = tail;
    const int most = std::min(pos, m - suffix);
    while (prefix < most && input[prefix] == old[prefix]) prefix++;
  } else {
    const int most = std::min(n, m);
    while (prefix < most && input[prefix] == old[prefix]) prefix++;
    while (suffix < most - prefix && input[n - 1 - suffix] == old[m - 1 - suffix]) suffix++;
  }
  QString inserted = input.mid(prefix, n - prefix - suffix);

  if (digitsOnly_ && !AllDigits(inserted, alsoTyped_)) return Invalid;
  if (limit_ >= 0) {
    const qsizetype kept = QStringView(input).left(prefix).toUtf8().size() +
                           QStringView(input).right(suffix).toUtf8().size();
    const qsizetype fits = Utf8FittingLength(inserted, std::max<qsizetype>(0, limit_ - kept));
    if (fits < inserted.size()) {
      // Nothing of the insertion fits: refuse the change whole rather than
      // carry out only the deletion of a selection it would have replaced.
      if (fits == 0) return Invalid;
      inserted.truncate(fits);
      input = input.left(prefix) + inserted + input.right(suffix);
      pos = prefix + static_cast<int>(inserted.size());
    }
  }
  return Acceptable;
}

int CrLfLength(const QString& text) {
  return static_cast<int>(text.size() + text.count(QLatin1Char('\n')));
}

PlainTextTypingLimit::PlainTextTypingLimit(QPlainTextEdit* edit, int limit)
    : QObject(edit), edit_(edit), limit_(limit) {
  // The document must not be changed while it reports a change, so the range
  // is noted here and cut once the change has settled (textChanged).
  QObject::connect(edit->document(), &QTextDocument::contentsChange, this,
                   [this](int position, int removed, int added) {
                     Changed(position, removed, added);
                   });
  QObject::connect(edit, &QPlainTextEdit::textChanged, this, [this] {
    if (cutting_ || pendingEnd_ <= pendingStart_) return;
    const int start = pendingStart_;
    int end = pendingEnd_;
    pendingStart_ = pendingEnd_ = 0;
    const QString text = edit_->toPlainText();
    int over = CrLfLength(text) - limit_;
    if (over <= 0) return;
    end = std::min(end, static_cast<int>(text.size()));
    int cut = end;
    while (over > 0 && cut > start) {
      cut--;
      over -= text[cut] == QLatin1Char('\n') ? 2 : 1;
    }
    if (cut == end) return;
    QTextCursor cursor(edit_->document());
    cursor.setPosition(cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cutting_ = true;
    // One undo step with the insertion it shortens.
    cursor.joinPreviousEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    cutting_ = false;
  });
}

void PlainTextTypingLimit::Changed(int position, int, int added) {
  if (cutting_) return;
  pendingStart_ = position;
  pendingEnd_ = position + added;
}
