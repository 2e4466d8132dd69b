// How the window shows bytes that came from outside (a modem, another
// program, a list file): as UTF-8 when they are valid UTF-8, else byte for
// byte as Latin-1, so any byte still shows and ASCII is unchanged. Only the
// picture changes: what is stored or handed on keeps the bytes as received.
//
// The way back, for what a person types into a box: StoredText keeps it as
// UTF-8, the encoding callers' names come in when they are not single-byte,
// so a typed "CÉ" is the same bytes as a caller's "CÉ". Limits count those
// bytes, and a cut never splits a character (not even one made of several
// code points, such as a letter and its accent).
//
// Any thread (pure functions).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

QString ShownText(const char* bytes, qsizetype length);
inline QString ShownText(const QByteArray& bytes) {
  return ShownText(bytes.constData(), bytes.size());
}
// A terminated text; nullptr shows as empty.
inline QString ShownText(const char* text) { return ShownText(QByteArray(text)); }

// How many UTF-16 units of text's beginning make at most most UTF-8 bytes,
// ending where one character ends and the next begins.
qsizetype Utf8FittingLength(QStringView text, qsizetype most);

// A box's text as bytes to store: at most most bytes of its UTF-8, cut as
// Utf8FittingLength cuts. filledIn is what the program put into the box:
// when the box still shows it as ShownText does and those bytes were not
// UTF-8, they are kept as they came (one byte a character), so an untouched
// Latin-1 name goes back unchanged.
QByteArray StoredText(const QString& text, qsizetype most, const QByteArray& filledIn = {});
