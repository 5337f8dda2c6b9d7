/*
 * Checks that preference bytes decoded to a QString encode back to the same bytes, even when they
 * are not valid UTF-8. Qt Test runs roundTrip() once for each row that roundTrip_data() adds. The
 * other two tests cover character positions around invalid bytes and the encoding of text that did
 * not come from the decoder.
 */
#include "prefs/PrefsText.h"

#include <QtTest>

class TestPrefsText : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // expected decoded text; null when not plain Unicode

        QTest::newRow("ASCII") << QByteArray("user_pref(\"a\", 1);")
                               << QString("user_pref(\"a\", 1);");
        QTest::newRow("UTF-8") << QByteArray("J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x93\xa7")
                               << QString::fromUtf8("Jürgen € 📧");
        QTest::newRow("Latin-1 byte") << QByteArray("J\xfcrgen") << QString();
        QTest::newRow("truncated sequence at end") << QByteArray("ab\xe2\x82") << QString();
        // The literal is split because "\xafb" would be read as one hex escape.
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << QString();
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QString();
        // These bytes work out to 0x110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString();
        // The literal macro takes its length from the array, so the data does not end at the
        // embedded NUL.
        QTest::newRow("NUL and control bytes") << QByteArrayLiteral("a\x00\x01\x7f") << QString();
        // What an escaped byte looks like in memory, written as UTF-8: invalid, so kept byte-wise.
        QTest::newRow("UTF-8 form of an escaped byte") << QByteArray("\xed\xb3\xbf") << QString();
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString decoded = DecodePrefsBytes(bytes);
        // Rows with a null text check only that the bytes survive.
        if (!text.isNull())
            QCOMPARE(decoded, text);
        QCOMPARE(EncodePrefsText(decoded), bytes);
    }

    void invalidBytesAreSingleCharacters()
    {
        // Each invalid byte is one character, so text around it keeps its positions.
        const QString decoded = DecodePrefsBytes(QByteArray("a\xff"
                                                            "b\xc3\xbc"
                                                            "c\x80"));
        // Seven bytes give six characters, as only the pair C3 BC combines, into U+00FC.
        QCOMPARE(decoded.size(), 6);
        QCOMPARE(decoded.at(0), QChar('a'));
        QCOMPARE(decoded.at(2), QChar('b'));
        QCOMPARE(decoded.at(3), QChar(0xFC));
        QCOMPARE(decoded.at(4), QChar('c'));
        // An unpaired low surrogate cannot come from valid UTF-8, so it can mark a raw byte.
        QVERIFY(decoded.at(1).isLowSurrogate());
        QVERIFY(decoded.at(5).isLowSurrogate());
    }

    void textFromEditsEncodesAsUtf8()
    {
        QCOMPARE(EncodePrefsText(QString::fromUtf8("Größe 📧")), QByteArray("Gr\xc3\xb6\xc3\x9f"
                                                                           "e \xf0\x9f\x93\xa7"));
    }
};

QTEST_GUILESS_MAIN(TestPrefsText)
#include "TestPrefsText.moc"
