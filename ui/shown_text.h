// How the window shows bytes that came from outside (a modem, another
// program, a list file): as UTF-8 when they are valid UTF-8, else byte for
// byte as Latin-1, so any byte still shows and ASCII is unchanged. Only the
// picture changes: what is stored or handed on keeps the bytes as received.
//
// Any thread (pure functions).
#pragma once

#include <QByteArray>
#include <QString>

QString ShownText(const char* bytes, qsizetype length);
inline QString ShownText(const QByteArray& bytes) {
  return ShownText(bytes.constData(), bytes.size());
}
