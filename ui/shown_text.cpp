#include "shown_text.h"

#include <QStringDecoder>

QString ShownText(const char* bytes, qsizetype length) {
  if (!bytes || length <= 0) return QString();
  // A leading byte-order mark is a character of the line like any other.
  QStringDecoder utf8(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = utf8(QByteArrayView(bytes, length));
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes, length);
}
