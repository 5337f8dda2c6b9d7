/*
 * Checks how exceptions raised during a job turn into what the user reads and what is only kept as
 * detail. Most test rows carry a function that throws, and the test body calls it inside a try
 * block and hands the caught exception on. AsKavorenError picks the message number for it, Failure
 * shows a message, and ErrorType returns a text for the caller to use. Failure and ErrorType both
 * add the technical detail to the reporter's Details(). The message service has to exist before
 * the reporter is used, because the shown messages are read back from it.
 */
#include "categories/BackupCategory.h"
#include "common/StringIds.h"
#include "engine/JobReporter.h"
#include "engine/ParameterFile.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "util/ScriptedMessageService.h"

#include <QTest>

#include <functional>
#include <new>

// Every job failure reaches the user as a numbered message through the reporter; what the
// program knows beyond it stays in the log and in Details().
class TestJobReporter : public QObject
{
    Q_OBJECT

private slots:
    void errorsCarryTheirMessage_data();
    void errorsCarryTheirMessage();
    void failureShowsTheMessageNotTheDetail_data();
    void failureShowsTheMessageNotTheDetail();
    void errorTypeNamesNoClass_data();
    void errorTypeNamesNoClass();
};

using TRaise = std::function<void()>;
// Test columns hold their values through Qt's meta-type system. The declaration makes the function
// type known there and has to come before the first addColumn<TRaise>.
Q_DECLARE_METATYPE(TRaise)

void TestJobReporter::errorsCarryTheirMessage_data()
{
    // A streamed value must have exactly the type of its column, which is why the rows wrap each
    // lambda in TRaise and each number in uint16_t: a bare lambda has a type of its own.
    QTest::addColumn<TRaise>("raise");
    QTest::addColumn<uint16_t>("messageId");
    QTest::newRow("wrong password") << TRaise([] {
        throw EZipError::FromCode(ZIP_ER_WRONGPASSWD, QStringLiteral("a.kvb"));
    }) << uint16_t(sidInvalidPassword);
    QTest::newRow("damaged data")
        << TRaise([] { throw EZipError::FromCode(ZIP_ER_CRC, QStringLiteral("Inbox")); })
        << uint16_t(sidBackupUnreadable);
    // A file that is no archive gets the same number as damaged data, while a failed write below
    // gets the general one.
    QTest::newRow("not an archive")
        << TRaise([] { throw EZipError::FromCode(ZIP_ER_NOZIP, QStringLiteral("a.kvb")); })
        << uint16_t(sidBackupUnreadable);
    QTest::newRow("write failure")
        << TRaise([] { throw EZipError::FromCode(ZIP_ER_WRITE, QStringLiteral("a.kvb")); })
        << uint16_t(sidErrorInProcessing);
    QTest::newRow("entry missing from the archive")
        << TRaise([] { throw EDMFileNotInZip(QStringLiteral("Mail/Inbox")); })
        << uint16_t(sidMsgFilesNotInZip);
    QTest::newRow("category without data")
        << TRaise([] { throw EBackupCategoryError(sidCategoryHasNoData, {QStringLiteral("X")}); })
        << uint16_t(sidCategoryHasNoData);
    QTest::newRow("unsafe entry name")
        << TRaise([] { throw EUnsafeEntryName(QStringLiteral("../x")); })
        << uint16_t(sidUnsafeEntryName);
    QTest::newRow("parameter file not written") << TRaise([] {
        throw EParameterFileError(QStringLiteral("/x/a.kvp"), QStringLiteral("Permission denied"));
    }) << uint16_t(sidMsgParameterFileNotWritten);
    QTest::newRow("a library's exception")
        << TRaise([] { throw std::bad_alloc(); }) << uint16_t(sidErrorInProcessing);
    // An int does not derive from std::exception, so only a catch-all handler can receive it.
    QTest::newRow("not an exception class") << TRaise([] { throw 42; })
                                            << uint16_t(sidErrorInProcessing);
}

void TestJobReporter::errorsCarryTheirMessage()
{
    QFETCH(TRaise, raise);
    QFETCH(uint16_t, messageId);
    try {
        raise();
        // Reached only when the row threw nothing; without it such a row would pass unnoticed.
        QFAIL("nothing raised");
    } catch (...) {
        // std::current_exception() refers to the caught exception only inside the handler, so the
        // conversion has to happen here.
        QCOMPARE(AsKavorenError(std::current_exception()).MessageId(), messageId);
    }
}

void TestJobReporter::failureShowsTheMessageNotTheDetail_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<uint16_t>("shownId");
    QTest::newRow("watched job") << false << uint16_t(sidMsgParameterFileNotWritten);
    // An automatic run wraps the message and hands the run back to the user.
    QTest::newRow("automatic run") << true << uint16_t(sidMsgAutomaticBackupFailed);
}

void TestJobReporter::failureShowsTheMessageNotTheDetail()
{
    QFETCH(bool, automatic);
    QFETCH(uint16_t, shownId);
    ScriptedMessageService messages;
    TJobReporter reporter(automatic);
    // The three parts are the message number, the values filled into its text, and the detail that
    // must not reach the user.
    const EKavorenError error(sidMsgParameterFileNotWritten,
                              {QStringLiteral("/backups/weekly.kvp"), QStringLiteral("Disk full")},
                              QStringLiteral("QSaveFile::commit failed, errno 28"));
    reporter.Failure(error);
    QCOMPARE(messages.shownIds(), QList<uint16_t>{shownId});
    const QString text = messages.lastRequest().Text;
    QVERIFY(text.contains(QStringLiteral("/backups/weekly.kvp")));
    // The number of the wrapped error stays in the text in both rows, so an automatic run does not
    // hide which error it was.
    QVERIFY(text.contains(QStringLiteral("(Error 10272)")));
    QVERIFY2(!text.contains(QStringLiteral("errno")), qPrintable(text));
    // The detail is kept exactly once and unchanged, although the message left it out.
    QCOMPARE(reporter.Details(), QStringList{error.Detail()});
    // The automatic flag doubles as the expected value: only an unattended run has something to
    // hand back.
    QCOMPARE(reporter.FellBackToManual(), automatic);
}

void TestJobReporter::errorTypeNamesNoClass_data()
{
    QTest::addColumn<TRaise>("raise");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("detail");
    // This error was raised without a separate detail, so its message text serves as the detail
    // too.
    QTest::newRow("the program's own error")
        << TRaise([] { throw EBackupCategoryError(sidCategoryHasNoData, {QStringLiteral("Mail")}); })
        << QStringLiteral("Category does not exists: Mail")
        << QStringLiteral("Category does not exists: Mail");
    // The class name and the exception's own words go into the detail only; the caller gets the
    // general text.
    QTest::newRow("a library's exception")
        << TRaise([] { throw std::runtime_error("listener failed"); })
        << GetString(sidErrorInProcessing) << QStringLiteral("std::runtime_error: listener failed");
    // The detail joins the file name and libzip's description with a colon, while the returned
    // text names neither.
    QTest::newRow("a libzip failure") << TRaise([] {
        throw EZipError::FromCode(ZIP_ER_INTERNAL, QStringLiteral("a.kvb"));
    }) << GetString(sidErrorInProcessing) << QStringLiteral("a.kvb: Internal error");
}

void TestJobReporter::errorTypeNamesNoClass()
{
    QFETCH(TRaise, raise);
    QFETCH(QString, expected);
    QFETCH(QString, detail);
    ScriptedMessageService messages;
    TJobReporter reporter;
    try {
        raise();
        QFAIL("nothing raised");
    } catch (const std::exception& e) {
        // The exception is caught by reference, so ErrorType still sees its real class; a copy
        // made as std::exception would have lost it. All rows of this test derive from that class.
        QCOMPARE(reporter.ErrorType(e), expected);
    }
    QCOMPARE(reporter.Details(), QStringList{detail});
    // Naming the error shows nothing by itself: the caller's message does.
    QCOMPARE(messages.count(), 0);
}

QTEST_GUILESS_MAIN(TestJobReporter)
#include "TestJobReporter.moc"
