// Bytes shown in the window and typed text stored back: valid UTF-8 shows as
// UTF-8 and anything else as Latin-1; typed text is stored as UTF-8, cut
// only where a character ends; an untouched Latin-1 field keeps its bytes.
#include <QtTest>

#include "shown_text.h"

// Checks the conversion between stored bytes and displayed text in both directions, plus the
// length limit on its own. Two tests are table-driven: each _data slot fills the rows that the
// slot of the same name fetches and compares. The rows share no state, so they can be added or
// reordered freely.
class ShownTextTest : public QObject {
  Q_OBJECT

 private slots:
  void shownAsUtf8OnlyWhenValid_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("SMITH JOHN") << QString("SMITH JOHN");
    QTest::newRow("UTF-8") << QByteArray("G\xC3\x89RARD") << QString::fromUtf8("G\xC3\x89RARD");
    QTest::newRow("Latin-1") << QByteArray("G\xC9RARD") << QString::fromUtf8("G\xC3\x89RARD");
    // C3 opens a two-byte sequence that never continues, so the whole string falls back to
    // Latin-1, where C3 is U+00C3.
    QTest::newRow("a cut UTF-8 sequence is Latin-1")
        << QByteArray("G\xC3") << QString::fromUtf8("G\xC3\x83");
  }
  void shownAsUtf8OnlyWhenValid() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(ShownText(bytes), shown);
  }

  void storedAsUtf8CutBetweenCharacters_data() {
    QTest::addColumn<QString>("text");
    // The limit counts bytes of the stored form, not characters. The next column, filledIn, holds
    // the bytes the field was filled from, empty when there were none.
    QTest::addColumn<int>("most");
    QTest::addColumn<QByteArray>("filledIn");
    QTest::addColumn<QByteArray>("stored");
    // Three bytes in UTF-8, one for E and two for the accent, so after "A" it needs a limit of 4.
    const QString acute = QString::fromUtf8("E\xCC\x81");  // E and a combining accent
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    QTest::newRow("typed pattern") << QString::fromUtf8("*C\xC3\x89*") << 63 << QByteArray()
                                   << QByteArray("*C\xC3\x89*");
    QTest::newRow("ASCII cut at the limit") << QString("ABCDEFGHIJKLMNOPQRSTU") << 19
                                            << QByteArray() << QByteArray("ABCDEFGHIJKLMNOPQRS");
    QTest::newRow("a two-byte letter that does not fit is left out")
        << QString::fromUtf8("ABC\xC3\x89") << 4 << QByteArray() << QByteArray("ABC");
    QTest::newRow("a letter with its accent is one character")
        << "A" + acute << 3 << QByteArray() << QByteArray("A");
    QTest::newRow("the letter with its accent kept whole")
        << "A" + acute + "B" << 4 << QByteArray() << QByteArray("AE\xCC\x81");
    QTest::newRow("a character of two UTF-16 units")
        << "AB" + smile << 5 << QByteArray() << QByteArray("AB");
    QTest::newRow("the two units kept whole")
        << "AB" + smile << 6 << QByteArray() << QByteArray("AB\xF0\x9F\x98\x80");
    QTest::newRow("no room") << QString("A") << 0 << QByteArray() << QByteArray();
    QTest::newRow("untouched Latin-1 keeps its bytes")
        << QString::fromUtf8("REN\xC3\x89") << 19 << QByteArray("REN\xC9") << QByteArray("REN\xC9");
    // Seven Latin-1 bytes reach the second accented letter; as UTF-8, seven bytes would end at the
    // C before it.
    QTest::newRow("untouched Latin-1 is cut a byte a character")
        << QString::fromUtf8("REN\xC3\x89 C\xC3\x94T\xC3\x89") << 7
        << QByteArray("REN\xC9 C\xD4T\xC9") << QByteArray("REN\xC9 C\xD4");
    // The last E is written \x45 because a plain E is a hex digit and would be read as part of the
    // \x89 escape.
    QTest::newRow("edited Latin-1 becomes UTF-8")
        << QString::fromUtf8("REN\xC3\x89\x45") << 19 << QByteArray("REN\xC9")
        << QByteArray("REN\xC3\x89\x45");
    QTest::newRow("untouched UTF-8 is cut between characters")
        << QString::fromUtf8("REN\xC3\x89") << 4 << QByteArray("REN\xC3\x89") << QByteArray("REN");
  }
  void storedAsUtf8CutBetweenCharacters() {
    QFETCH(QString, text);
    QFETCH(int, most);
    QFETCH(QByteArray, filledIn);
    QFETCH(QByteArray, stored);
    QCOMPARE(StoredText(text, most, filledIn), stored);
  }

  // A paste far longer than the limit is cut as a short one is.
  void aLongPasteIsCutAtTheLimit() {
    const QString text = QString(100000, QChar(0xC9));
    // Each letter takes two bytes, so 31 fill 62 and the 63rd byte stays unused.
    QCOMPARE(Utf8FittingLength(text, 63), qsizetype(31));
    QCOMPARE(Utf8FittingLength(QString(100000, 'A'), 63), qsizetype(63));
  }
};

QTEST_APPLESS_MAIN(ShownTextTest)
#include "test_shown_text.moc"
