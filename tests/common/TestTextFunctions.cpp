/*
 * Pins down the results of the text helpers with literal inputs and expected outputs. Where a
 * helper has many cases, a slot ending in _data declares typed columns and adds rows, and Qt Test
 * runs the slot of the same name once per row; names and types in QFETCH must match those in
 * addColumn. Helpers that depend on their surroundings get them set by the slot first: the default
 * locale, a fake clock or a scripted message service.
 */
#include "common/TextFunctions.h"
#include "util/FakeClock.h"
#include "util/ScriptedMessageService.h"

#include <QLocale>
#include <QRegularExpression>
#include <QtTest>

class TestTextFunctions : public QObject
{
    Q_OBJECT
private slots:
    // Including adds a slash unless the last character is one, and excluding takes off a single
    // one: "a//" stays whole in the first and becomes "a/" in the second. Two inputs are
    // exceptions: an empty path stays empty, since a slash would make it the root, and "/" keeps
    // its slash, since the root would be lost without it.
    void trailingDelimiter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("included");
        QTest::addColumn<QString>("excluded");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("folder") << "/home/anna" << "/home/anna/" << "/home/anna";
        QTest::newRow("with delimiter") << "/home/anna/" << "/home/anna/" << "/home/anna";
        QTest::newRow("two delimiters") << "a//" << "a//" << "a/";
        QTest::newRow("root") << "/" << "/" << "/";
        QTest::newRow("relative") << "Mail" << "Mail/" << "Mail";
        QTest::newRow("backslash is a character") << "a\\" << "a\\/" << "a\\";
    }
    void trailingDelimiter()
    {
        QFETCH(QString, path);
        QFETCH(QString, included);
        QFETCH(QString, excluded);
        QCOMPARE(IncludeTrailingBackslash(path), included);
        QCOMPARE(ExcludeTrailingBackslash(path), excluded);
    }

    void splitAndJoin()
    {
        // Splitting drops empty parts while joining keeps them, so the two are not inverses: {"a",
        // "", "b"} joins to "a;;b", which splits into a and b.
        QCOMPARE(SplitText(";", ";a;;b c;"), QStringList({"a", "b c"}));
        QCOMPARE(SplitText(", ", "a, b, , c"), QStringList({"a", "b", "c"}));
        QCOMPARE(SplitText(";", ""), QStringList());
        QCOMPARE(JoinTexts(";", {"a", "", "b"}), QStringLiteral("a;;b"));
        QCOMPARE(JoinTexts(";", {}), QString());
    }

    void normalisePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("doubled") << "Mail//Local Folders///Inbox" << "Mail/Local Folders/Inbox";
        QTest::newRow("trailing") << "Mail/" << "Mail";
        // The slash at the start has to survive, or an absolute path would become a relative one.
        QTest::newRow("absolute stays absolute") << "//home//anna/" << "/home/anna";
        QTest::newRow("empty") << "" << "";
    }
    void normalisePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(NormalisePath(path), expected);
    }

    // The extension begins at the last dot of the last path part, so "archive.tar.gz" loses just
    // ".gz" and the dot in "/a.b/" does not count. A dot that opens the name begins no extension;
    // cutting there would leave nothing.
    void fileNameWithoutExt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/a/b/Mail.kvb" << "Mail";
        QTest::newRow("two dots") << "/a/archive.tar.gz" << "archive.tar";
        QTest::newRow("no extension") << "/a/b/Inbox" << "Inbox";
        QTest::newRow("dot in folder") << "/a.b/Inbox" << "Inbox";
        QTest::newRow("dot file") << "/p/.parentlock" << ".parentlock";
        QTest::newRow("name only") << "x (2).txt" << "x (2)";
    }
    void fileNameWithoutExt()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(FileNameWithoutExt(path), expected);
    }

    void shortenPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("expected");
        const QString path = QStringLiteral("/home/anna/Documents/Backups/Thunderbird/Mail.kvb");
        // The full path has 49 characters. When it does not fit, leading parts are put before the
        // dots as long as the whole stays within maxChars, limit included: with Documents the text
        // has 33 characters, so 33 admits it and 32 does not.
        QTest::newRow("fits") << path << 100 << path;
        QTest::newRow("two parts") << "anna/Mail.kvb" << 3 << "anna/Mail.kvb";
        // The shortest form keeps first and last part even when it exceeds the limit: 13
        // characters where 10 were asked.
        QTest::newRow("only first and last") << path << 10 << "/.../Mail.kvb";
        QTest::newRow("one part inserted") << path << 20 << "/home/.../Mail.kvb";
        QTest::newRow("two parts inserted") << path << 24 << "/home/anna/.../Mail.kvb";
        QTest::newRow("just below the next part") << path << 32 << "/home/anna/.../Mail.kvb";
        QTest::newRow("three parts inserted")
            << path << 33 << "/home/anna/Documents/.../Mail.kvb";
        QTest::newRow("folder keeps its delimiter")
            << "/home/anna/Documents/Backups/" << 20 << "/home/.../Backups/";
        QTest::newRow("relative") << "a/bb/ccc/dddd/e" << 12 << "a/bb/.../e";
    }
    void shortenPath()
    {
        QFETCH(QString, path);
        QFETCH(int, maxChars);
        QFETCH(QString, expected);
        QCOMPARE(ShortenPath(path, maxChars), expected);
    }

    // Rows are read in both directions: the text must escape to the second column, and that must
    // unescape to the text again. The escape character, the double quote, CR and LF are affected,
    // the last two turning into the letters r and n.
    void escape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("backslash and quote") << "\\\"" << "\\\\\\\"";
        QTest::newRow("path") << "C:\\Mail\\Local" << "C:\\\\Mail\\\\Local";
        QTest::newRow("line breaks") << "a\r\nb" << "a\\r\\nb";
        QTest::newRow("quotes") << "say \"hi\"" << "say \\\"hi\\\"";
        QTest::newRow("plain") << "plain text" << "plain text";
        QTest::newRow("empty") << "" << "";
        // The input holds a real backslash before the letter n. Unescaping must read the two
        // backslashes from the left as a pair followed by a plain n, and not find a line break in
        // them.
        QTest::newRow("letters n and r stay") << "nr\\n" << "nr\\\\n";
    }
    void escape()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(EscapeText(text, QLatin1Char('\\')), escaped);
        QCOMPARE(UnescapeText(escaped, QLatin1Char('\\')), text);
    }

    void escapeBackslashQuoteIsFourCharacters()
    {
        const QString text = QStringLiteral("\\\"");
        QCOMPARE(text.size(), 2);
        const QString escaped = EscapeText(text, QLatin1Char('\\'));
        QCOMPARE(escaped, QStringLiteral("\\\\\\\""));
        QCOMPARE(escaped.size(), 4);
        QCOMPARE(UnescapeText(escaped, QLatin1Char('\\')), text);
    }

    void escapeWithOtherCharacters()
    {
        // A null QChar switches escaping off: both directions hand the text back unchanged.
        QCOMPARE(EscapeText(QStringLiteral("a\\\"b\n"), QChar()), QStringLiteral("a\\\"b\n"));
        QCOMPARE(UnescapeText(QStringLiteral("a\\nb"), QChar()), QStringLiteral("a\\nb"));
        // Another escape character escapes the same four characters.
        QCOMPARE(EscapeText(QStringLiteral("a\\\"\n^"), QLatin1Char('^')),
                 QStringLiteral("a^\\^\"^n^"));
        // Read from the left: ^^ gives ^, ^" gives the quote, ^n and ^r give LF and CR; ^x is
        // unknown and stays whole, and the last ^ has nothing after it and stays too.
        QCOMPARE(UnescapeText(QStringLiteral("^^^\"^n^r^x^"), QLatin1Char('^')),
                 QStringLiteral("^\"\n\r^x^"));
    }

    void unescape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown escape kept") << "a\\tb" << "a\\tb";
        QTest::newRow("last character") << "abc\\" << "abc\\";
        QTest::newRow("only the escape char") << "\\" << "\\";
        QTest::newRow("escaped LF") << "a\\\nb" << "a\nb";
        QTest::newRow("escaped CR") << "a\\\rb" << "a\rb";
        QTest::newRow("unknown escape before a known one") << "\\x\\n" << "\\x\n";
        // Three backslashes: the first two form a pair and give one, the third is the last
        // character and is kept.
        QTest::newRow("escape char after unknown") << "\\\\\\" << "\\\\";
        QTest::newRow("many") << "\\\"\\\\\\n\\r" << "\"\\\n\r";
    }
    void unescape()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(UnescapeText(text, QLatin1Char('\\')), expected);
    }

    void isFloat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("C dot") << "C" << "1.5" << true;
        QTest::newRow("C integer") << "C" << "42" << true;
        QTest::newRow("C exponent") << "C" << "1e3" << true;
        QTest::newRow("C spaces") << "C" << " 2.5 " << true;
        QTest::newRow("C comma") << "C" << "1,5" << false;
        QTest::newRow("C group") << "C" << "1,000.5" << false;
        QTest::newRow("C text") << "C" << "abc" << false;
        QTest::newRow("C empty") << "C" << "" << false;
        QTest::newRow("de comma") << "de_DE" << "1,5" << true;
        // In German the comma is the decimal point and the dot separates groups of three digits.
        QTest::newRow("de dot") << "de_DE" << "1.5" << false;
    }
    void isFloat()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        // A default-constructed QLocale copies the present default. It is put back before
        // QCOMPARE, because a failing QCOMPARE returns at once and later slots would run with the
        // row's locale.
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        const bool result = IsFloat(text);
        QLocale::setDefault(saved);
        QCOMPARE(result, expected);
    }

    void md5()
    {
        QCOMPARE(Md5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(Md5Hex(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
        QCOMPARE(Md5Hex(QStringLiteral("ä")), QStringLiteral("8419b71c87a225a2c70b50486fbee545"));
    }

    void randomHex()
    {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
        // A byte yields two hex digits, so the odd counts show that the length is still met
        // exactly.
        for (const int count : {0, 1, 31, 32, 33, 100}) {
            const QString text = RandomHexText(count);
            QCOMPARE(text.size(), count);
            QVERIFY(hex.match(text).hasMatch());
        }
        QVERIFY(RandomHexText(32) != RandomHexText(32));
        QCOMPARE(RandomHexText(-1), QString());
    }

    void stamps_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");
        // Fixed widths with leading zeros make the stamps sort by time as plain text. The time has
        // dashes, since IsValidFileName refuses a colon.
        QTest::newRow("small numbers get their zeros")
            << QDateTime(QDate(2024, 3, 9), QTime(4, 5, 6)) << "2024-03-09"
            << "2024-03-09_04-05-06";
        QTest::newRow("end of a year, 24-hour clock")
            << QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58)) << "2031-12-31"
            << "2031-12-31_23-59-58";
    }
    void stamps()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        // Has to exist before the stamps are taken, as they read the time from it.
        TFakeClock clock(now);
        QCOMPARE(DateStamp(), date);
        QCOMPARE(DateTimeStamp(), dateTime);
    }

    void validFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "Backup 2024-01-01.kvb" << true;
        QTest::newRow("umlauts") << "Sicherung ä.kvb" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "   " << false;
        for (const char* c : {"\\", "/", ":", "*", "\"", "<", ">", "|"})
            QTest::newRow(qPrintable(QStringLiteral("with %1").arg(QLatin1String(c))))
                << QStringLiteral("a%1b").arg(QLatin1String(c)) << false;
        QTest::newRow("question mark allowed") << "what?" << true;
    }
    void validFileName()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        // IsValidFileName reports a refused name itself, with message 2000, so the service must be
        // in place before the call.
        ScriptedMessageService messages;
        QCOMPARE(IsValidFileName(name), valid);
        QCOMPARE(messages.shownIds(), valid ? QList<uint16_t>() : QList<uint16_t>{2000});
    }

    void daysBetween_data()
    {
        QTest::addColumn<QDateTime>("a");
        QTest::addColumn<QDateTime>("b");
        QTest::addColumn<int>("days");
        const QDateTime base(QDate(2024, 3, 1), QTime(12, 0));
        QTest::newRow("same") << base << base << 0;
        // Full days of 24 hours count and a rest is dropped: 86399 seconds are one short of a day.
        // The order of the arguments does not matter.
        QTest::newRow("almost a day") << base << base.addSecs(86399) << 0;
        QTest::newRow("one day") << base << base.addDays(1) << 1;
        QTest::newRow("backwards") << base.addDays(10) << base << 10;
        QTest::newRow("over a leap day") << QDateTime(QDate(2024, 2, 28), QTime(0, 0))
                                         << QDateTime(QDate(2024, 3, 1), QTime(0, 0)) << 2;
    }
    void daysBetween()
    {
        QFETCH(QDateTime, a);
        QFETCH(QDateTime, b);
        QFETCH(int, days);
        QCOMPARE(DaysBetween(a, b), days);
    }
};

QTEST_GUILESS_MAIN(TestTextFunctions)
#include "TestTextFunctions.moc"
