/*
 * Checks the program's message texts from table to screen: the table itself, lookup by id, filling
 * of placeholders and the boxes built from the result. Most tests put a scripted service in place
 * of real boxes and then inspect the requests it recorded. Failures follow two paths: a missing id
 * raises an exception, while a text that cannot be formatted is reported in a box and the call
 * still returns. The last tests guard the second path, because reporting a formatting failure
 * itself formats a text.
 */
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/StringTable.h"
#include "common/Strings.h"
#include "util/ScriptedMessageService.h"

#include <QRegularExpression>
#include <QTest>

class TestStrings : public QObject
{
    Q_OBJECT

private slots:
    void tableIsSortedUniqueAndFitsTheLoaderBuffer();
    void tableTextsUseOnlyKnownPlaceholders();
    void supportAddressInMessagesIsTheTableOne();
    void missingIdRaisesWithLoaderText();

    void getStringLeavesPlaceholdersGetStringFmtFills();
    void getStringFmtFailureShowsPlainBoxAndReturnsRawText();
    // Qt Test calls the function with the _data ending first and then runs its partner once for
    // each row.
    void getStringEx_data();
    void getStringEx();

    void formatText_data();
    void formatText();
    void formatTextFailures_data();
    void formatTextFailures();

    void messageBoxesShowTheirOwnId_data();
    void messageBoxesShowTheirOwnId();
    void hintWithoutPlaceholderIsUnchanged();
    void confirmAnswersTrueOnlyForOk();
    void formattingFailureShowsMessage2020Instead();
    void formattingFailureWhileReportingDoesNotRecurse();
};

void TestStrings::tableIsSortedUniqueAndFitsTheLoaderBuffer()
{
    const auto table = StringTableEntries();
    // A lower bound on the size keeps the loop below from passing on an empty or badly shortened
    // table.
    QVERIFY(table.size() > 300);
    for (size_t i = 0; i < table.size(); ++i) {
        const QString text = QString::fromUtf8(table[i].Text);
        // Ids must rise strictly, so one comparison catches both faults: 2008 after 2010 is out of
        // order, and 2008 after 2008 is repeated.
        if (i > 0 && table[i - 1].Id >= table[i].Id)
            QFAIL(qPrintable(QStringLiteral("id %1 out of order or repeated").arg(table[i].Id)));
        // The length is counted after decoding, in UTF-16 units, so an umlaut that takes two bytes
        // in UTF-8 counts once.
        if (text.isEmpty() || text.size() > 1023)
            QFAIL(qPrintable(QStringLiteral("text %1 has %2 characters")
                                 .arg(table[i].Id)
                                 .arg(text.size())));
        QCOMPARE(GetString(table[i].Id), text);
    }
}

void TestStrings::tableTextsUseOnlyKnownPlaceholders()
{
    // Every "%" must start "%s", "%d", "%u" or "%%": anything else makes the message fail
    // to format at run time and show 2020 instead.
    static const QRegularExpression bad(QStringLiteral("%(?![sdu%])"));
    for (const TStringTableEntry& entry : StringTableEntries()) {
        QString text = QString::fromUtf8(entry.Text);
        // Escaped percent signs are removed first. In "100%% of", the second sign is followed by a
        // blank and would otherwise be reported as stray.
        text.replace(QLatin1String("%%"), QString());
        if (text.contains(bad))
            QFAIL(qPrintable(QStringLiteral("text %1 has a stray %: %2").arg(entry.Id).arg(text)));
    }
}

void TestStrings::supportAddressInMessagesIsTheTableOne()
{
    const QString address = GetString(sidSupportMailAddress);
    // Every text contains the empty string, so with an empty address the check in the loop would
    // pass without proving anything.
    QVERIFY(address.contains(QLatin1Char('@')));
    int mentions = 0;
    for (const TStringTableEntry& entry : StringTableEntries()) {
        const QString text = QString::fromUtf8(entry.Text);
        if (!text.contains(QLatin1String("our support")) &&
            !text.contains(QLatin1String("support team")))
            continue;
        ++mentions;
        QVERIFY2(text.contains(address), qPrintable(QString::number(entry.Id)));
    }
    // If the wording of the texts changed, the filter could match nothing and the loop would check
    // nothing. The minimum makes that visible.
    QVERIFY(mentions >= 10);
}

void TestStrings::missingIdRaisesWithLoaderText()
{
    ScriptedMessageService messages;
    // HasString() answers false for an unknown id, which lets callers ask without handling an
    // exception.
    QVERIFY(!HasString(1));
    QVERIFY(HasString(1060));
    try {
        GetString(1);
        QFAIL("no exception for a missing id");
    } catch (const EStringNotFound& e) {
        QCOMPARE(e.Id(), uint16_t(1));
        // The text is compared whole, including its odd ending of two carriage returns and the
        // digit 0.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Kein String mit ID 1 vorhanden!\r\r0"));
    }
    // The exception must leave before any box is built, which the count of zero confirms
    // afterwards. 65535 is the highest id the 16-bit type can hold.
    QVERIFY_THROWS_EXCEPTION(EStringNotFound, ShowErrorMsg(65535));
    QVERIFY_THROWS_EXCEPTION(EStringNotFound, GetStringEx(8, 3));
    QCOMPARE(messages.count(), 0);
}

void TestStrings::getStringLeavesPlaceholdersGetStringFmtFills()
{
    ScriptedMessageService messages;
    const QString raw = GetString(2008);
    QCOMPARE(raw, QStringLiteral("Are you sure you want to delete the following file?\r\n\r\n%s"));
    // The percent sign in the file name comes from the argument, so it must not be read as a
    // placeholder.
    QCOMPARE(GetStringFmt(2008, {QStringLiteral("/home/u/a 100%.kvb")}),
             QStringLiteral("Are you sure you want to delete the following file?\r\n\r\n"
                            "/home/u/a 100%.kvb"));
    // Two placeholders, two arguments; "%%" is printed only when formatting.
    QCOMPARE(GetStringFmt(10635, {".kvb", ".kvp"}),
             QStringLiteral("Backup files (*.kvb) and parameter files (*.kvp) can be registered "
                            "with the program, so that they are opened by a double click."));
    QCOMPARE(messages.count(), 0);
}

void TestStrings::getStringFmtFailureShowsPlainBoxAndReturnsRawText()
{
    ScriptedMessageService messages;
    // When formatting fails, the caller gets the text with its placeholders still in it, so there
    // is something to show.
    QCOMPARE(GetStringFmt(10252, {QStringLiteral("Thunderbird")}), GetString(10252));
    QCOMPARE(messages.count(), 1);
    const TMessageRequest shown = messages.lastRequest();
    // Id 0 marks a box whose text does not come from the table.
    QCOMPARE(shown.Id, uint16_t(0));
    QVERIFY2(shown.Text.startsWith(QStringLiteral("Fehler bei der String-Formatierung:\r\r")),
             qPrintable(shown.Text));
    // Some reason must follow the fixed heading, but its wording is left open.
    QVERIFY(shown.Text.size() > QStringLiteral("Fehler bei der String-Formatierung:\r\r").size());
    QCOMPARE(shown.Icon, TMessageIcon::None);
    QCOMPARE(shown.Buttons, TDMMsgDlgButtons{TDMMsgDlgBtn::OK});
}

void TestStrings::getStringEx_data()
{
    QTest::addColumn<unsigned>("options");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");
    // The options are bits that add up: 2 puts quotes round the text, 4 adds a blank, 8 a colon,
    // and 16 makes the first letter a capital. So 24 is 16 + 8, and 30 is all four.
    QTest::newRow("label with colon") << 8u << 1078 << "Version:";
    QTest::newRow("capitalised with colon") << 24u << 1054 << "Started:";
    QTest::newRow("capitalise lower-case word") << 16u << 1204 << "Empty";
    QTest::newRow("blank") << 4u << 1050 << "Yes ";
    QTest::newRow("quote") << 2u << 1050 << "\"Yes\"";
    // The additions have a fixed order. "empty" becomes "Empty", then "Empty:", then "Empty: "
    // with the blank, and the quotes go round the whole.
    QTest::newRow("all, in table order") << 30u << 1204 << "\"Empty: \"";
    QTest::newRow("none") << 0u << 1063 << "Close";
    QTest::newRow("placeholders stay") << 8u << 10691 << "Display warning when %s is active:";
}

void TestStrings::getStringEx()
{
    QFETCH(unsigned, options);
    QFETCH(int, id);
    QFETCH(QString, expected);
    QCOMPARE(GetStringEx(options, uint16_t(id)), expected);
}

void TestStrings::formatText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MessageArgs>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << "a %s b" << MessageArgs{"x y"} << "a x y b";
    QTest::newRow("integers") << "%d/%u" << MessageArgs{-5, 7u} << "-5/7";
    QTest::newRow("percent") << "100%% of %s" << MessageArgs{"it"} << "100% of it";
    QTest::newRow("upper-case kind") << "%S=%D" << MessageArgs{"n", 3} << "n=3";
    // Surplus arguments are accepted, whereas too few are a failure.
    QTest::newRow("surplus ignored") << "plain" << MessageArgs{"a", 1} << "plain";
    // Inserted text is not searched again; otherwise an argument containing "%d" would ask for
    // arguments that do not exist.
    QTest::newRow("arguments not re-read") << "%s" << MessageArgs{"%d %s"} << "%d %s";
    // A 32-bit -1 printed as unsigned is 2^32 - 1, which is 4294967295.
    QTest::newRow("negative as unsigned") << "%u" << MessageArgs{-1} << "4294967295";
    // The number is above 2^32, so cutting it to 32 bits would print 705032704.
    QTest::newRow("64-bit") << "%d" << MessageArgs{qint64(5000000000LL)} << "5000000000";
}

void TestStrings::formatText()
{
    QFETCH(QString, text);
    QFETCH(MessageArgs, args);
    QFETCH(QString, expected);
    QCOMPARE(FormatText(text, args), expected);
}

void TestStrings::formatTextFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MessageArgs>("args");
    // Kinds must match exactly: a number is not turned into text for %s, nor a text into a number
    // for %d.
    QTest::newRow("text for %d") << "%d" << MessageArgs{"x"};
    QTest::newRow("integer for %s") << "%s" << MessageArgs{4};
    QTest::newRow("too few") << "%s and %s" << MessageArgs{"a"};
    QTest::newRow("none at all") << "%u" << MessageArgs{};
    QTest::newRow("unknown kind") << "%x" << MessageArgs{1};
    // Widths, which C's printf would accept, are not part of this format.
    QTest::newRow("width form") << "%5d" << MessageArgs{1};
    QTest::newRow("lone percent at end") << "50%" << MessageArgs{};
}

void TestStrings::formatTextFailures()
{
    QFETCH(QString, text);
    QFETCH(MessageArgs, args);
    try {
        FormatText(text, args);
        // Reached only if nothing was raised. An exception of another type is not caught here and
        // fails the test too.
        QFAIL("formatted without failure");
    } catch (const EFormatError& e) {
        QVERIFY(qstrlen(e.what()) > 0);
    }
}

void TestStrings::messageBoxesShowTheirOwnId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<MessageArgs>("args");
    QTest::addColumn<QString>("ending");
    // Just the ending of each text is compared, so the wording before it can change without
    // breaking these rows.
    QTest::newRow("4027") << 4027 << MessageArgs{} << "\r\n\r\n(Error 4027)";
    QTest::newRow("10302") << 10302 << MessageArgs{} << "\r\n\r\n(Error 10302)";
    QTest::newRow("10300 with path")
        << 10300 << MessageArgs{"/backups/a.kvb"} << "\r\n\r\n/backups/a.kvb\r\n\r\n(Error 10300)";
    // Here the number follows a single line break, and the word before it is German, as in the
    // table text.
    QTest::newRow("10284 German ending")
        << 10284 << MessageArgs{"Mail Tags", "EInOutError", "disk full"}
        << "\r\n\r\nMail Tags - EInOutError\r\ndisk full\r\n(Fehler 10284)";
}

void TestStrings::messageBoxesShowTheirOwnId()
{
    QFETCH(int, id);
    QFETCH(MessageArgs, args);
    QFETCH(QString, ending);
    ScriptedMessageService messages;
    // Texts without arguments go through the plain function, so the rows cover both ways of
    // showing an error.
    if (args.isEmpty())
        ShowErrorMsg(uint16_t(id));
    else
        ShowErrorMsgFmt(uint16_t(id), args);
    // Comparing the whole list also shows that there was exactly one box. A formatting failure
    // would have put 2020 here.
    QCOMPARE(messages.shownIds(), QList<uint16_t>{uint16_t(id)});
    const TMessageRequest shown = messages.lastRequest();
    QVERIFY2(shown.Text.endsWith(ending), qPrintable(shown.Text));
    QVERIFY(!shown.Text.contains(QLatin1Char('%')));
    QCOMPARE(shown.Title, QStringLiteral("Error"));
    QCOMPARE(shown.Icon, TMessageIcon::Exclamation);
    QCOMPARE(shown.Style, TMessageStyle::SystemBox);
    QCOMPARE(shown.Buttons, TDMMsgDlgButtons{TDMMsgDlgBtn::OK});
}

void TestStrings::hintWithoutPlaceholderIsUnchanged()
{
    ScriptedMessageService messages;
    ShowHintMsg(10264);
    const TMessageRequest shown = messages.lastRequest();
    // A hint is shown exactly as stored, with no number appended.
    QCOMPARE(shown.Text, GetString(10264));
    QCOMPARE(shown.Title, QStringLiteral("Hint"));
    QCOMPARE(shown.Icon, TMessageIcon::Information);
    QCOMPARE(shown.Buttons, TDMMsgDlgButtons{TDMMsgDlgBtn::OK});
}

void TestStrings::confirmAnswersTrueOnlyForOk()
{
    ScriptedMessageService messages;
    // Answers are used up in the order they are set: the first question gets OK, the second
    // Cancel.
    messages.setNextAnswer(mrOk);
    messages.setNextAnswer(mrCancel);
    QVERIFY(ConfirmMsgFmt(2008, {QStringLiteral("/tmp/x.kvb")}));
    QVERIFY(!ConfirmMsg(10305));
    const QList<TMessageRequest> shown = messages.requests();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].Text, GetStringFmt(2008, {QStringLiteral("/tmp/x.kvb")}));
    QCOMPARE(shown[0].Title, QStringLiteral("Hint"));
    QCOMPARE(shown[0].Icon, TMessageIcon::Exclamation);
    // The outer parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    QCOMPARE(shown[0].Buttons, (TDMMsgDlgButtons{TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel}));
}

void TestStrings::formattingFailureShowsMessage2020Instead()
{
    ScriptedMessageService messages;
    // No answer is scripted: a question reaching the service would fail the test.
    QVERIFY(!ConfirmMsgFmt(2008, {42}));
    ShowErrorMsgFmt(10300, {});
    // The caller gets an empty text, and the box carries 2020 and not the 5 passed in.
    QCOMPARE(FormatMessageText(QStringLiteral("%s"), {7}, 5), QString());
    QCOMPARE(messages.shownIds(), (QList<uint16_t>{2020, 2020, 2020}));

    const TMessageRequest first = messages.requests().first();
    // The report quotes the text that failed with its placeholders unfilled, so it can be
    // recognised.
    QVERIFY2(first.Text.startsWith(QStringLiteral("A string formatting error has occured:\r\n\r\n") +
                                   GetString(2008) + QStringLiteral("\r\n\r\n")),
             qPrintable(first.Text));
    QVERIFY(first.Text.endsWith(QStringLiteral("\r\n\r\n(Error 2020)")));
    QCOMPARE(first.Title, QStringLiteral("Error"));
}

namespace {

// A service that, while message 2020 is on screen, formats another broken text, as a
// service that itself loads formatted texts would.
class ReentrantService : public IMessageService
{
public:
    TMessageReply Show(const TMessageRequest& request) override
    {
        ids.append(request.Id);
        // The current id is already in the list, so the first box makes the nested call. The limit
        // of 10 ends the chain if the protection against recursion fails, giving a failed
        // comparison and not a stack overflow.
        if (request.Id == sidFormatFailure && ids.size() < 10)
            nested = FormatMessageText(QStringLiteral("%d"), {"no number"}, 77);
        return {mrOk, false};
    }
    QList<uint16_t> ids;
    // A starting value that is not empty tells "never called" apart from "called and got an empty
    // text".
    QString nested = QStringLiteral("untouched");
};

} // namespace

void TestStrings::formattingFailureWhileReportingDoesNotRecurse()
{
    ReentrantService service;
    IMessageService* previous = SetMessageService(&service);
    const QString result = FormatMessageText(QStringLiteral("%s"), {1}, 5);
    // Put back before the comparisons, because a failing one returns at once and would leave the
    // process pointing at a destroyed local object.
    SetMessageService(previous);
    QCOMPARE(result, QString());
    // One box in total: the nested failure returned an empty text without a report of its own.
    QCOMPARE(service.ids, QList<uint16_t>{2020});
    QCOMPARE(service.nested, QString());
    // Once the first report is over, a new failure is reported again.
    ScriptedMessageService messages;
    FormatMessageText(QStringLiteral("%s"), {1}, 5);
    QCOMPARE(messages.shownIds(), QList<uint16_t>{2020});
}

QTEST_GUILESS_MAIN(TestStrings)
#include "TestStrings.moc"
