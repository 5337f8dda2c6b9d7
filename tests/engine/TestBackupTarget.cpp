// The checks before a backup starts, and the names backups get.

#include "common/StringIds.h"
#include "common/TextFunctions.h"
#include "engine/BackupTarget.h"
#include "engine/JobReporter.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fields not set here keep their defaults; existingBackupAsksFirst relies on AskBeforeReplacing
// being on by default.
TBackupTargetSettings Settings(const QString& folder, const QString& name)
{
    TBackupTargetSettings settings;
    settings.Folder = folder;
    settings.FileName = name;
    return settings;
}

} // namespace

class TestBackupTarget : public QObject
{
    Q_OBJECT

private slots:
    void fileNames();
    void checks_data();
    void checks();
    void missingFolderIsMade();
    void existingBackupAsksFirst();
    void automaticRunWrapsItsErrors();
};

void TestBackupTarget::fileNames()
{
    // The date is written year first with two-digit month and day, so 3 May 2011 ends the name as
    // 2011-05-03. In the next case the colon, slash, bar and tab each turn into one underscore,
    // which is why "D:/TB" comes out as "D__TB".
    QCOMPARE(ManualBackupFileName(QStringLiteral("default"), QDate(2011, 5, 3)),
             QStringLiteral("default - 2011-05-03"));
    // A portable profile's display name may hold what no file name can.
    QCOMPARE(ManualBackupFileName(QStringLiteral("Portable: D:/TB|x\ty"), QDate(2011, 5, 3)),
             QStringLiteral("Portable_ D__TB_x_y - 2011-05-03"));
    // For a display name of a single blank only validity is asserted, so the resulting text may
    // change as long as it stays a usable file name.
    QVERIFY(IsValidFileNameQuiet(ManualBackupFileName(QStringLiteral(" "), QDate(2011, 5, 3))));
    // The automatic name carries the time down to the second, with hyphens between the parts
    // because a colon would be refused in a file name.
    QCOMPARE(AutomaticBackupFileName(QStringLiteral("Thunderbird"),
                                     QDateTime(QDate(2011, 5, 3), QTime(14, 5, 9))),
             QStringLiteral("Thunderbird 2011-05-03_14-05-09"));
    TBackupTargetSettings settings;
    settings.Folder = QStringLiteral("/b");
    settings.FileName = QStringLiteral("x");
    // Folder has no trailing slash here, so FilePath has to add one as well as the extension.
    QCOMPARE(settings.FilePath(), QStringLiteral("/b/x.kvb"));
}

void TestBackupTarget::checks_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("valid");
    // Message numbers in the order they were shown; an empty list means the check has to stay
    // silent.
    QTest::addColumn<QList<uint16_t>>("ids");
    QTest::addColumn<QString>("usedPassword");
    using Ids = QList<uint16_t>;
    QTest::newRow("plain") << "Mail" << false << ""
                           << "" << true << Ids{} << "";
    QTest::newRow("question mark passes") << "Mail?" << false << ""
                                          << "" << true << Ids{} << "";
    QTest::newRow("colon") << "a:b" << false << ""
                           << "" << false << Ids{2000} << "";
    QTest::newRow("slash") << "a/b" << false << ""
                           << "" << false << Ids{2000} << "";
    QTest::newRow("blank name") << "  " << false << ""
                                << "" << false << Ids{2000} << "";
    // With Encrypt off the differing pair x and y raises no mismatch, and no password takes
    // effect.
    QTest::newRow("password ignored when not encrypting") << "Mail" << false << "x"
                                                          << "y" << true << Ids{} << "";
    // Two empty fields agree with each other, so only the missing password is reported.
    QTest::newRow("both empty") << "Mail" << true << ""
                                << "" << false << Ids{2765} << "";
    QTest::newRow("mismatch") << "Mail" << true << "abc"
                              << "abd" << false << Ids{2766} << "abc";
    // The password consists of blanks alone, which leaves nothing to use, and it differs from x as
    // well. Both messages appear, the mismatch first.
    QTest::newRow("mismatch and blank") << "Mail" << true << "  "
                                        << "x" << false << Ids{2766, 2765} << "";
    // The leading blanks are cut before the comparison, so the password equals its confirmation.
    // Message 2767 is shown and the check still passes: a shown message does not by itself mean a
    // failed check.
    QTest::newRow("leading blanks") << "Mail" << true << "  secret"
                                    << "secret" << true << Ids{2767} << "secret";
}

void TestBackupTarget::checks()
{
    QFETCH(QString, fileName);
    QFETCH(bool, encrypt);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(bool, valid);
    QFETCH(QList<uint16_t>, ids);
    QFETCH(QString, usedPassword);
    QTemporaryDir dir;
    // The service is passed to nothing, yet shownIds() returns what the reporter showed, so it has
    // to exist before the check runs.
    ScriptedMessageService messages;
    TJobReporter reporter;
    TBackupTargetSettings settings = Settings(dir.path(), fileName);
    settings.Encrypt = encrypt;
    settings.Password = password;
    settings.Confirmation = confirmation;
    QCOMPARE(ValidateBackupTarget(settings, reporter), valid);
    QCOMPARE(messages.shownIds(), ids);
    QCOMPARE(settings.EffectivePassword(), usedPassword);
}

void TestBackupTarget::missingFolderIsMade()
{
    QTemporaryDir dir;
    ScriptedMessageService messages;
    TJobReporter reporter;
    TBackupTargetSettings settings;
    settings.Folder = dir.filePath(QStringLiteral("a/b"));
    settings.FileName = QStringLiteral("Mail");
    QVERIFY(ValidateBackupTarget(settings, reporter));
    // The check edits the settings it is given: the folder goes in without a trailing slash and
    // comes back with one.
    QCOMPARE(settings.Folder, dir.filePath(QStringLiteral("a/b/")));
    QVERIFY(QFileInfo(settings.Folder).isDir());

    // A plain file stands where a parent folder is needed, so file/sub cannot be created whatever
    // rights the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.Folder = dir.filePath(QStringLiteral("file/sub"));
    QVERIFY(!ValidateBackupTarget(settings, reporter));
    // A single entry also proves that the successful first call showed nothing.
    QCOMPARE(messages.shownIds(), QList<uint16_t>{2005});
}

void TestBackupTarget::existingBackupAsksFirst()
{
    QTemporaryDir dir;
    // An empty file is enough to count as an existing backup; its name is the FileName below plus
    // the extension.
    QFile existing(dir.filePath(QStringLiteral("Mail.kvb")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    ScriptedMessageService messages;
    TJobReporter reporter;
    TBackupTargetSettings settings = Settings(dir.path(), QStringLiteral("Mail"));

    // The answer has to be set before the call that asks, since the question is answered inside
    // it.
    messages.setNextAnswer(mrCancel);
    QVERIFY(!ValidateBackupTarget(settings, reporter));
    messages.setNextAnswer(mrOk);
    QVERIFY(ValidateBackupTarget(settings, reporter));
    // Both calls asked, the refused and the accepted one. The extra parentheses keep the macro
    // from splitting its arguments at the comma in the braces.
    QCOMPARE(messages.shownIds(), (QList<uint16_t>{10263, 10263}));

    settings.AskBeforeReplacing = false;
    QVERIFY(ValidateBackupTarget(settings, reporter));
    // Still the two questions from before: the third call replaced nothing and asked nothing.
    QCOMPARE(messages.count(), 2);
}

void TestBackupTarget::automaticRunWrapsItsErrors()
{
    QTemporaryDir dir;
    ScriptedMessageService messages;
    // The flag makes this an automatic run, so the bad name is shown as 10276 and not as the 2000
    // that checks() expects.
    TJobReporter reporter(true);
    TBackupTargetSettings settings = Settings(dir.path(), QStringLiteral("a|b"));
    QVERIFY(!ValidateBackupTarget(settings, reporter));
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10276});
    // The wrapper has to quote the inner message; comparing its first 30 characters leaves the
    // rest of the text out of the check.
    QVERIFY(messages.lastRequest().Text.contains(GetString(sidInvalidFileName).left(30)));
    QVERIFY(reporter.FellBackToManual());
}

QTEST_GUILESS_MAIN(TestBackupTarget)
#include "TestBackupTarget.moc"
