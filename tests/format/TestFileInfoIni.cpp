/*
 * Checks how the sectioned key and value text behind TFileInfoIni is written, wrapped, escaped and
 * read back. Some tests fill an object, load its saved text into a second one and compare what the
 * typed readers return, so writer and reader are held against each other. Others start from
 * hand-written text or compare the stored form itself, which catches a mistake that both sides
 * share. Each test builds its own objects, so none depends on another. Qt Test calls a method
 * ending in _data first and then its partner once per row.
 */
#include "format/FileInfoIni.h"
#include "util/FakeClock.h"

#include <QtTest>

namespace {

// Saves the value from one object and reads it from a second one that knows only the text. The
// UTF-8 step matters for wrapped lines: half of a surrogate pair left alone at a line end cannot
// be encoded and would come back as a replacement character.
QString RoundTripString(const QString& value)
{
    TFileInfoIni ini;
    ini.WriteString("BasicInfos", "UserComment", value, true);
    // Through UTF-8, as the text is stored in the archive.
    const QByteArray stored = ini.SaveToText().toUtf8();
    const auto back = TFileInfoIni::CreateFromText(QString::fromUtf8(stored));
    return back->ReadString("BasicInfos", "UserComment");
}

// Drops just the one empty piece that follows the final CRLF. A further empty line at the end
// stays in the result and changes its size.
QStringList TextLines(const QString& text)
{
    QStringList lines = text.split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestFileInfoIni : public QObject
{
    Q_OBJECT
private slots:
    void stringRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString crlfQuoteBackslash = "line one\r\nsays \"hi\" C:\\Mail\\";
        QTest::newRow("crlf, quote, backslash") << crlfQuoteBackslash << crlfQuoteBackslash;
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only a quote") << "\"" << "\"";
        QTest::newRow("ends with backslash") << "a\\" << "a\\";
        QTest::newRow("escape-like text") << "\\r\\n and \\\"" << "\\r\\n and \\\"";
        QTest::newRow("bare LF kept as a line break") << "one\ntwo" << "one\r\ntwo";
        const QString longWithBlanks = QString("word ").repeated(60);
        QTest::newRow("blanks at every split point") << longWithBlanks << longWithBlanks;
        // The reader trims blanks at both ends of a line, because continuation lines are indented.
        // A blank that comes first after a split must therefore be written so that it survives the
        // trimming, and in a run of 200 the split cannot be moved to another character.
        const QString blankRun = "x" + QString(200, ' ') + "y";
        QTest::newRow("a run of blanks longer than a line") << blankRun << blankRun;
        // Both characters have a meaning of their own in the stored text. A split inside an escape
        // would leave its backslash at the line end, where it reads as the continuation marker.
        const QString backslashes = QString("\\\"").repeated(90);
        QTest::newRow("escapes across split points") << backslashes << backslashes;
        // Each symbol takes two UTF-16 units. Head, opening quote and closing backslash use 23 of
        // the 80 columns, so the first line has room for 57 units: the letter and 28 whole pairs.
        // A continuation line has room for 77, an odd number, so a split that only counts units
        // would cut a pair in two there.
        const QString emoji = QString("a") + QString::fromUtf8("\xF0\x9F\x93\xA7").repeated(70);
        QTest::newRow("surrogate pairs across split points") << emoji << emoji;
        const QString path = "/home/user/.thunderbird/abcd.default/Mail/Local Folders/"
                             "Some Long Folder Name With Blanks/ and more";
        QTest::newRow("long path with blanks") << path << path;
    }
    void stringRoundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(RoundTripString(value), expected);
    }

    void longValueIsWrappedAtEightyCharacters()
    {
        // Indent and closing backslash count towards the 80 columns. The first line is 21
        // characters of head, a quote, 57 letters and the backslash; the second is two blanks, 77
        // letters and the backslash; the third is two blanks, the remaining 66 letters and the
        // quote, which makes 69.
        const QString value(200, 'a');
        TFileInfoIniSection section("BasicInfos");
        section.WriteString("UserComment", value, true);
        const QStringList lines = TextLines(section.SaveToText());
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QString("[BasicInfos]"));
        QCOMPARE(lines[1].size(), 80);
        QVERIFY(lines[1].startsWith("\"UserComment:string\"=\"aaa"));
        QVERIFY(lines[1].endsWith("a\\"));
        QCOMPARE(lines[2].size(), 80);
        QVERIFY(lines[2].startsWith("  a"));
        QVERIFY(lines[2].endsWith("a\\"));
        QVERIFY(lines[3].startsWith("  a"));
        QVERIFY(lines[3].endsWith("a\""));
        // 21 characters of head, 200 characters and two quotes, two backslashes, two indents.
        QCOMPARE(lines[3].size(), 21 + 202 + 2 + 4 - 80 - 80);

        TFileInfoIniSection back;
        back.LoadFromText(section.SaveToText());
        QCOMPARE(back.ReadString("UserComment"), value);
    }

    // The rows are full of characters that grow when escaped, so a limit applied to the unescaped
    // text would let lines run past 80. The mixed row adds blanks, which trimming could lose at a
    // split point.
    void noLineExceedsEightyCharacters_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << QString("\"x").repeated(150);
        QTest::newRow("line breaks") << QString("ab\r\n").repeated(100);
        QTest::newRow("mixed") << QString("C:\\a \"b\"\r\n ").repeated(40);
    }
    void noLineExceedsEightyCharacters()
    {
        QFETCH(QString, value);
        TFileInfoIni ini;
        ini.WriteString("S", "Key", value, true);
        const QString text = ini.SaveToText();
        const QStringList lines = TextLines(text);
        for (const QString& line : lines)
            QVERIFY2(line.size() <= 80, qPrintable(line));
        QCOMPARE(TFileInfoIni::CreateFromText(text)->ReadString("S", "Key"), value);
    }

    // The row names fit the string entry, whose key is one character longer. With 67 its head is
    // 68 + 7 + 3 = 78 characters; the opening quote and a backslash fill the line with no room for
    // text. With 68 the quote alone fills it, and with 150 the head is already 161 characters.
    void longKeys_data()
    {
        QTest::addColumn<int>("keyLength");
        QTest::newRow("head fills the first line") << 67;
        QTest::newRow("head one short of the line") << 68;
        QTest::newRow("head longer than a line") << 150;
    }
    void longKeys()
    {
        QFETCH(int, keyLength);
        const QString key(keyLength, 'k');
        TFileInfoIni ini;
        ini.WriteBool("S", key, true, true);
        ini.WriteString("S", key + "2", "some text", true);
        const auto back = TFileInfoIni::CreateFromText(ini.SaveToText());
        QVERIFY(back->ReadBool("S", key));
        QCOMPARE(back->ReadString("S", key + "2"), QString("some text"));
    }

    // Inputs the fuzzer found; each must read, write and read again to the same text.
    void fuzzFindings()
    {
        const QDir dir(QStringLiteral(KAVOREN_TEST_DATA) + "/format/fuzz-found/info_text");
        const QStringList names = dir.entryList(QDir::Files);
        if (names.isEmpty())
            QSKIP("no fuzz findings stored");
        for (const QString& name : names) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const auto ini = TFileInfoIni::CreateFromText(QString::fromUtf8(f.readAll()));
            const QString written = ini->SaveToText();
            // The input itself is not compared, since reading drops what it does not accept, such
            // as ignored sections. The first written text is already in its final form, so a
            // second pass must leave it unchanged.
            QVERIFY2(TFileInfoIni::CreateFromText(written)->SaveToText() == written,
                     qPrintable(name));
        }
    }

    void wholeTextForm()
    {
        TFileInfoIni ini;
        ini.WriteString("BasicInfos", "SourceAppName", "Thunderbird", true);
        ini.WriteBool("BasicInfos", "Flag", true, true);
        ini.WriteVersion("BasicInfos", "BackupAppVersion", TVersion(3, 1, 0, 12), true);
        ini.WriteInteger("CategoryInfos", "Count", -7, true);
        QCOMPARE(ini.SaveToText(), QString("[BasicInfos]\r\n"
                                           "\"SourceAppName:string\"=\"Thunderbird\"\r\n"
                                           "\"Flag:bool\"=\"1\"\r\n"
                                           "\"BackupAppVersion:version\"=\"3.1.0.12\"\r\n"
                                           "\r\n"
                                           "\r\n"
                                           "[CategoryInfos]\r\n"
                                           "\"Count:int\"=\"-7\"\r\n"
                                           "\r\n"));
        QCOMPARE(TFileInfoIni().SaveToText(), QString());
    }

    void parsingRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // the stored text, or "<none>"
        QTest::newRow("plain") << "[S]\n\"K:string\"=\"v\"" << "S" << "K" << "v";
        QTest::newRow("section name with blank ignored")
            << "[My S]\n\"K:string\"=\"v\"" << "My S" << "K" << "<none>";
        QTest::newRow("section name with hyphen ignored")
            << "[My-S]\n\"K:string\"=\"v\"" << "My-S" << "K" << "<none>";
        // The header [B-x] is not accepted as a section, yet it still ends section A. Otherwise
        // the second K would land in A and, as a later value wins, the result would be b.
        QTest::newRow("lines of an ignored section do not join the previous one")
            << "[A]\n\"K:string\"=\"a\"\n[B-x]\n\"K:string\"=\"b\"" << "A" << "K" << "a";
        QTest::newRow("later value wins")
            << "[S]\n\"K:string\"=\"first\"\n\"k:string\"=\"second\"" << "S" << "K" << "second";
        // A header drops a value whose closing quote is missing, while a new value line, as in the
        // next row, stores the text gathered so far.
        QTest::newRow("open value at section end dropped")
            << "[S]\n\"K:string\"=\"never closed\n[T]\n\"X:string\"=\"x\"" << "S" << "K"
            << "<none>";
        QTest::newRow("open value stored when the next value starts")
            << "[S]\n\"K:string\"=\"part one\n\"L:string\"=\"l\"" << "S" << "K" << "part one";
        QTest::newRow("lines before the first section ignored")
            << "\"K:string\"=\"v\"\n[S]" << "S" << "K" << "<none>";
        QTest::newRow("type unknown is not read")
            << "[S]\n\"K:unknown\"=\"v\"" << "S" << "K" << "<none>";
        QTest::newRow("blanks around lines trimmed")
            << "  [S]  \r\n\t \"K:string\"=\"v\"  \r\n" << "S" << "K" << "v";
        QTest::newRow("continuation joined without separator")
            << "[S]\n\"K:string\"=\"ab\\\n  cd\\\n  ef\"" << "S" << "K" << "abcdef";
        QTest::newRow("piece without end marker stays open")
            << "[S]\n\"K:string\"=\"ab\ncd\"" << "S" << "K" << "abcd";
        // The lookup asks for s, the exact spelling of the second section, and still gets the
        // first one.
        QTest::newRow("duplicate section: lookup finds the first")
            << "[S]\n\"K:string\"=\"one\"\n[s]\n\"K:string\"=\"two\"" << "s" << "K" << "one";
        QTest::newRow("lookups ignore case") << "[Basic]\n\"Key:string\"=\"v\"" << "BASIC"
                                             << "kEY" << "v";
        // No ZIP comment is this long: such a text is not read at all.
        QTest::newRow("text past the size limit")
            << "[S]\n\"K:string\"=\"v\"\n" + QString(kInfoTextMaxChars, QLatin1Char(' ')) << "S"
            << "K" << "<none>";
        // The part before the blanks has 19 characters, so this text is kInfoTextMaxChars - 1 long
        // and is read, while the text of the row before is 19 over the limit.
        QTest::newRow("text at the size limit")
            << "[S]\n\"K:string\"=\"v\"\n" + QString(kInfoTextMaxChars - 20, QLatin1Char(' '))
            << "S" << "K" << "v";
    }
    void parsingRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const auto ini = TFileInfoIni::CreateFromText(text);
        const TFileInfoIniSection* s = ini->GetSection(section, false);
        // Asks for the entry itself, so that an absent value differs from an empty one; ReadString
        // answers with an empty text when it has no value of its type. GetSection may return null,
        // so both steps are checked.
        const TFileInfoIniValue* value = s ? s->FindValue(key) : nullptr;
        QCOMPARE(value ? value->Text : QString("<none>"), expected);
    }

    void duplicateSectionsAreAllKept()
    {
        // The second S is kept at index 2, but a lookup by name stops at the first S, which has no
        // K. The 4 is therefore reached by index, and the read by name gives 0.
        const auto ini = TFileInfoIni::CreateFromText("[S]\n[T]\n[S]\n\"K:int\"=\"4\"");
        QCOMPARE(ini->SectionCount(), 3);
        QCOMPARE(ini->GetSectionAt(2)->ReadInteger("K"), 4);
        QCOMPARE(ini->ReadInteger("S", "K"), 0);
    }

    // Each stored value goes through four readers, and just the one that matches its type may
    // return the content. The others must give false, 0, an empty text or 0.0.0.0. A matching type
    // is not enough either: the word true is not a true bool, and 4x gives 0 rather than 4.
    void typedReads_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("boolValue");
        QTest::addColumn<int>("intValue");
        QTest::addColumn<QString>("stringValue");
        QTest::addColumn<QString>("version");
        QTest::newRow("bool 1") << "\"K:bool\"=\"1\"" << true << 0 << "" << "0.0.0.0";
        QTest::newRow("bool true is false") << "\"K:bool\"=\"true\"" << false << 0 << ""
                                            << "0.0.0.0";
        QTest::newRow("int") << "\"K:int\"=\"42\"" << false << 42 << "" << "0.0.0.0";
        QTest::newRow("int not a number") << "\"K:int\"=\"4x\"" << false << 0 << ""
                                          << "0.0.0.0";
        QTest::newRow("string not read as int") << "\"K:string\"=\"42\"" << false << 0 << "42"
                                                << "0.0.0.0";
        QTest::newRow("version two parts") << "\"K:version\"=\"3.1\"" << false << 0 << ""
                                           << "3.1.0.0";
        QTest::newRow("version with a letter part") << "\"K:version\"=\"3.x.2\"" << false << 0
                                                    << "" << "3.0.2.0";
        QTest::newRow("other type reads as defaults")
            << "\"K:other\"=\"1\"" << false << 0 << "" << "0.0.0.0";
    }
    void typedReads()
    {
        QFETCH(QString, line);
        QFETCH(bool, boolValue);
        QFETCH(int, intValue);
        QFETCH(QString, stringValue);
        QFETCH(QString, version);
        const auto ini = TFileInfoIni::CreateFromText("[S]\r\n" + line + "\r\n");
        QCOMPARE(ini->ReadBool("S", "K"), boolValue);
        QCOMPARE(ini->ReadInteger("S", "K"), intValue);
        QCOMPARE(ini->ReadString("S", "K"), stringValue);
        QCOMPARE(ini->ReadVersion("S", "K").ToString(), version);
    }

    void versionComparesAfterRoundTrip()
    {
        TFileInfoIni ini;
        ini.WriteVersion("BasicInfos", "BackupAppVersion", TVersion("3.1"), true);
        const auto back = TFileInfoIni::CreateFromText(ini.SaveToText());
        QCOMPARE(CompareVersions(back->ReadVersion("BasicInfos", "BackupAppVersion"),
                                 TVersion(3, 1, 0, 0)),
                 int(vcEqual));
    }

    // A separator follows each string, which keeps an empty list (no text at all) apart from a
    // list with one empty line (a single separator). The last string of the third row looks like
    // it contains a separator, but those are literal backslashes and letters and must not be
    // split.
    void stringLists_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty list") << QStringList();
        QTest::newRow("one empty line") << QStringList{""};
        QTest::newRow("backslashes") << QStringList{"C:\\a\\", "\\", "x\\r\\ny"};
        QTest::newRow("quotes and blanks") << QStringList{" \"q\" ", "two words"};
    }
    void stringLists()
    {
        QFETCH(QStringList, lines);
        TFileInfoIni ini;
        ini.WriteStrings("S", "L", lines, true);
        const auto back = TFileInfoIni::CreateFromText(ini.SaveToText());
        QCOMPARE(back->ReadStrings("S", "L"), lines);
    }

    void stringListStoredForm()
    {
        // The separator is the four characters backslash, r, backslash, n. Backslashes inside a
        // string are doubled, so content cannot be taken for a separator. When splitting, the
        // separator after the last string may be missing.
        QCOMPARE(JoinInfoStrings({"a\\b", "c"}), QString("a\\\\b\\r\\nc\\r\\n"));
        QCOMPARE(SplitInfoStrings("no separator"), QStringList{"no separator"});
    }

    void dates_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime newYearsEve(QDate(2009, 12, 31), QTime(23, 59, 58));
        QTest::newRow("dotted on English locale") << "en_US" << "31.12.2009 23:59:58"
                                                  << newYearsEve;
        QTest::newRow("dotted on German locale") << "de_DE" << "31.12.2009 23:59:58"
                                                 << newYearsEve;
        QTest::newRow("US order on US locale") << "en_US" << "12/31/2009 23:59:58"
                                               << newYearsEve;
        QTest::newRow("slashes, day first") << "de_DE" << "31/12/2009 23:59:58" << newYearsEve;
        // Day first is tried and fails, as there is no month 31; only then is the first number
        // taken as the month.
        QTest::newRow("slashes, month first after day-first fails")
            << "de_DE" << "12/31/2009 23:59:58" << newYearsEve;
        // Both orders would be valid here. The locale's order gives 2 January, where day first
        // would give 1 February.
        QTest::newRow("locale order wins") << "en_US" << "01/02/2009 00:00:00"
                                           << QDateTime(QDate(2009, 1, 2), QTime(0, 0));
        QTest::newRow("locale's own time separator") << "fi_FI" << "31.12.2009 23.59.58"
                                                     << newYearsEve;
        QTest::newRow("date only") << "C" << "31.12.2009"
                                   << QDateTime(QDate(2009, 12, 31), QTime(0, 0));
        QTest::newRow("invalid day") << "C" << "32.12.2009 10:00:00" << DateFromDayNumber(1.0);
        QTest::newRow("garbage") << "C" << "yesterday" << DateFromDayNumber(1.0);
        QTest::newRow("empty") << "C" << "" << DateFromDayNumber(1.0);
    }
    void dates()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto ini = TFileInfoIni::CreateFromText("[S]\n\"D:date\"=\"" + text + "\"");
        QCOMPARE(ini->GetSection("S", false)->ReadDate("D", QLocale(locale)), expected);
    }

    // The century is chosen by comparing year numbers, not full dates. Seen from 2024, 74 gives
    // 2074 because the difference is exactly 50, although that day lies more than fifty years
    // after the fake date; 75 would be 51 ahead and becomes 1975. Seen from 2090, 2009 is 81 years
    // back, so 09 moves on to 2109.
    void twoDigitYearsAroundToday_data()
    {
        QTest::addColumn<int>("thisYear");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        QTest::newRow("this century") << 2024 << "31.12.09" << 2009;
        QTest::newRow("fifty years ahead") << 2024 << "31.12.74" << 2074;
        QTest::newRow("more than fifty ahead is the last century") << 2024 << "31.12.75" << 1975;
        QTest::newRow("more than fifty back is the next century") << 2090 << "31.12.09" << 2109;
    }
    void twoDigitYearsAroundToday()
    {
        QFETCH(int, thisYear);
        QFETCH(QString, text);
        QFETCH(int, year);
        // The clock is not handed to ReadDate, so it must exist before the call and stay in scope
        // until the read is done.
        TFakeClock clock(QDateTime(QDate(thisYear, 6, 1), QTime(12, 0)));
        const auto ini = TFileInfoIni::CreateFromText("[S]\n\"D:date\"=\"" + text + "\"");
        QCOMPARE(ini->GetSection("S", false)->ReadDate("D", QLocale::c()),
                 QDateTime(QDate(year, 12, 31), QTime(0, 0)));
    }

    void dateDefaults()
    {
        QCOMPARE(DateFromDayNumber(1.0), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
        QCOMPARE(DateFromDayNumber(0.0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QCOMPARE(DateFromDayNumber(40178.5), QDateTime(QDate(2009, 12, 31), QTime(12, 0)));
        QCOMPARE(DayNumberFromDate(QDateTime(QDate(2009, 12, 31), QTime(12, 0))), 40178.5);
        TFileInfoIni ini;
        ini.WriteString("S", "D", "31.12.2009", true);
        QCOMPARE(ini.ReadDate("S", "D"), DateFromDayNumber(1.0)); // not a date value
        QCOMPARE(ini.ReadDate("S", "Missing"), DateFromDayNumber(1.0));
        // A missing section gives day 0, one day earlier than a missing key or a value of another
        // type.
        QCOMPARE(ini.ReadDate("NoSection", "D"), DateFromDayNumber(0.0));
    }

    void dateRoundTrip()
    {
        const QDateTime when(QDate(2026, 3, 7), QTime(8, 5, 9));
        TFileInfoIni ini;
        ini.WriteDate("BasicInfos", "BackupDate", true, when);
        QVERIFY(ini.SaveToText().contains("\"BackupDate:date\"=\"07.03.2026 08:05:09\""));
        QCOMPARE(TFileInfoIni::CreateFromText(ini.SaveToText())->ReadDate("BasicInfos",
                                                                           "BackupDate"),
                 when);
    }

    void replaceFlag()
    {
        TFileInfoIni ini;
        // The last argument says whether an existing value may be replaced; a new key is stored
        // even with false. The result tells whether the value was written. Keys ignore case, so k
        // meets the existing K and is refused.
        QVERIFY(ini.WriteString("S", "K", "old", false));
        QVERIFY(!ini.WriteString("S", "k", "new", false));
        QCOMPARE(ini.ReadString("S", "K"), QString("old"));
        QVERIFY(ini.WriteInteger("S", "K", 5, true));
        QCOMPARE(ini.GetSection("S", false)->GetValueType("K"), TInfoValueType::Int);
        QCOMPARE(ini.GetSection("S", false)->ValueCount(), 1);
        QCOMPARE(ini.GetSection("S", false)->GetValueType("Nope"), TInfoValueType::Unknown);
    }

    void merge()
    {
        TFileInfoIni base;
        base.WriteString("BasicInfos", "A", "base", true);
        TFileInfoIni extra;
        extra.WriteString("BasicInfos", "A", "extra", true);
        extra.WriteString("BasicInfos", "B", "b", true);
        extra.WriteInteger("CategoryInfos", "N", 3, true);

        base.Merge(extra, false);
        QCOMPARE(base.ReadString("BasicInfos", "A"), QString("base"));
        QCOMPARE(base.ReadString("BasicInfos", "B"), QString("b"));
        QCOMPARE(base.ReadInteger("CategoryInfos", "N"), 3);
        QCOMPARE(base.SectionCount(), 2);
        base.Merge(extra, true);
        QCOMPARE(base.ReadString("BasicInfos", "A"), QString("extra"));
        // Replacing A leaves it in its place. Had it been removed and added again, it would now
        // stand after B.
        QCOMPARE(base.GetSection("BasicInfos", false)->ValueAt(0)->Key, QString("A"));
    }

    void renameAndDelete()
    {
        TFileInfoIni ini;
        ini.WriteString("One", "K", "1", true);
        ini.WriteString("One", "L", "2", true);
        ini.WriteString("Two", "K", "3", true);
        // Section names are compared without case, so the new name collides with Two and the
        // rename is refused.
        QVERIFY(!ini.RenameSection("One", "two"));
        QVERIFY(ini.RenameSection("One", "Three"));
        QVERIFY(!ini.HasSection("One"));
        TFileInfoIniSection* three = ini.GetSection("three", false);
        QVERIFY(three);
        QVERIFY(!three->RenameKey("K", "l"));
        QVERIFY(three->RenameKey("K", "M"));
        QCOMPARE(three->ReadString("M"), QString("1"));
        QVERIFY(!three->RenameKey("Missing", "X"));
        // Two moves up to index 0 once the section before it is gone. The pointer three is not
        // used after this.
        ini.DeleteSection("THREE");
        QCOMPARE(ini.SectionCount(), 1);
        QCOMPARE(ini.IndexOfSection("Two"), 0);
        QVERIFY(!ini.GetSectionAt(1));
        QVERIFY(!ini.GetSectionAt(-1));
    }

    void loadReplacesContent()
    {
        TFileInfoIni ini;
        ini.WriteString("Old", "K", "v", true);
        ini.LoadFromText("[New]\n\"K:string\"=\"n\"");
        QVERIFY(!ini.HasSection("Old"));
        QCOMPARE(ini.ReadString("New", "K"), QString("n"));
    }
};

// Q_OBJECT in a .cpp file needs the moc output included below. The macro defines main, so each
// test file becomes a program of its own.
QTEST_GUILESS_MAIN(TestFileInfoIni)
#include "TestFileInfoIni.moc"
