#include "shown_text.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

QString ShownText(const char* bytes, qsizetype length) {
  if (!bytes || length <= 0) return QString();
  // A leading byte-order mark is a character of the line like any other.
  QStringDecoder utf8(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = utf8(QByteArrayView(bytes, length));
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes, length);
}

qsizetype Utf8FittingLength(QStringView text, qsizetype most) {
  if (most <= 0 || text.isEmpty()) return 0;
  // Each character is at least one byte: nothing beyond most units can fit,
  // so a long paste costs no more than the limit.
  if (text.size() > most + 1) text = text.left(most + 1);
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
  qsizetype fits = 0;
  qsizetype bytes = 0;
  for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
    bytes += text.mid(fits, end - fits).toUtf8().size();
    if (bytes > most) break;
    fits = end;
  }
  return fits;
}

QByteArray StoredText(const QString& text, qsizetype most, const QByteArray& filledIn) {
  if (most <= 0) return QByteArray();
  if (!filledIn.isEmpty() && text == ShownText(filledIn) && text.toUtf8() != filledIn) {
    return filledIn.left(most);
  }
  return text.left(Utf8FittingLength(text, most)).toUtf8();
}
