// Removing old backups after an automatic run: by age, by count, and never the new one.

#include "engine/BackupRetention.h"
#include "engine/PendingArchive.h"
#include "format/FileInfoIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));
const QString kProfile = QStringLiteral("/home/u/.thunderbird/abcd.default/");
const QString kOtherProfile = QStringLiteral("/home/u/.thunderbird/wxyz.work/");

void WriteDated(const QString& path, const QByteArray& bytes, const QDateTime& when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush(); // a write left in the buffer would date the file when it is closed
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Makes folder/name, a backup of profile (its folder) with its last write at when.
void MakeBackup(const QString& folder, const QString& name, const QDateTime& when,
                const QString& profile = kProfile)
{
    TFileInfoIni infos;
    infos.WriteString(QStringLiteral("SourceProfileInfos"), QStringLiteral("StoreRoot"), profile,
                      true);
    WriteDated(folder + name, EmptyZipArchive(infos.SaveToText().toUtf8()), when);
}

QStringList Remaining(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestBackupRetention : public QObject
{
    Q_OBJECT

private slots:
    void byAge_data();
    void byAge();
    void byCountKeepsTheNewest();
    void ageAndCountTogether();
    void theNewBackupIsNeverRemoved();
    void otherProfilesAndForeignFilesAreLeftAlone_data();
    void otherProfilesAndForeignFilesAreLeftAlone();
};

void TestBackupRetention::byAge_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("kept");
    QTest::newRow("30 days 23 hours") << qint64((30 * 24 + 23) * 3600) << true;
    QTest::newRow("31 days") << qint64(31 * 24 * 3600) << false;
    QTest::newRow("dated in the future") << qint64(-40 * 24 * 3600) << true;
}

void TestBackupRetention::byAge()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    MakeBackup(folder, QStringLiteral("new.kvb"), kNow);
    MakeBackup(folder, QStringLiteral("a.kvb"), kNow.addSecs(-ageSeconds));
    MakeBackup(folder, QStringLiteral("other.txt"), kNow.addDays(-400));
    TRetentionRules rules;
    rules.DoDeleteAge = true;
    rules.DeleteAge = 30;
    const QStringList deleted = DeleteOldBackups(folder, QStringLiteral(".kvb"), rules,
                                                 folder + QStringLiteral("new.kvb"), kNow);
    QCOMPARE(deleted.isEmpty(), kept);
    QCOMPARE(Remaining(folder).contains(QStringLiteral("a.kvb")), kept);
    QVERIFY(Remaining(folder).contains(QStringLiteral("other.txt")));
}

void TestBackupRetention::byCountKeepsTheNewest()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("sub"));
    MakeBackup(folder, QStringLiteral("sub/deep.kvb"), kNow.addDays(-90));
    // Names in another order than the dates, so that sorting by name would pick wrongly.
    const QStringList names{"e.kvb", "a.kvb", "d.kvb", "b.kvb", "c.kvb"};
    for (int i = 0; i < names.size(); ++i)
        MakeBackup(folder, names[i], kNow.addDays(-i));
    TRetentionRules rules;
    rules.DoDeleteCount = true;
    rules.DeleteCount = 3;
    rules.DoDeleteAge = false;
    const QStringList deleted = DeleteOldBackups(folder, QStringLiteral(".kvb"), rules,
                                                 folder + QStringLiteral("e.kvb"), kNow);
    QCOMPARE(deleted.size(), 2);
    QCOMPARE(Remaining(folder), (QStringList{"a.kvb", "d.kvb", "e.kvb"}));
    QVERIFY(QFile::exists(folder + QStringLiteral("sub/deep.kvb")));
}

void TestBackupRetention::ageAndCountTogether()
{
    // The count takes the files removed for their age into account: of four files, two are too
    // old; keeping three then removes nothing more.
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    MakeBackup(folder, QStringLiteral("1.kvb"), kNow);
    MakeBackup(folder, QStringLiteral("2.kvb"), kNow.addDays(-1));
    MakeBackup(folder, QStringLiteral("3.kvb"), kNow.addDays(-40));
    MakeBackup(folder, QStringLiteral("4.kvb"), kNow.addDays(-50));
    TRetentionRules rules{true, 30, true, 3};
    DeleteOldBackups(folder, QStringLiteral(".kvb"), rules, folder + QStringLiteral("1.kvb"), kNow);
    QCOMPARE(Remaining(folder), (QStringList{"1.kvb", "2.kvb"}));
}

void TestBackupRetention::theNewBackupIsNeverRemoved()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    MakeBackup(folder, QStringLiteral("new.kvb"), kNow);
    MakeBackup(folder, QStringLiteral("old.kvb"), kNow.addDays(-2));
    TRetentionRules rules{false, 30, true, 0};
    DeleteOldBackups(folder, QStringLiteral(".kvb"), rules, folder + QStringLiteral("new.kvb"),
                     kNow);
    QCOMPARE(Remaining(folder), QStringList{QStringLiteral("new.kvb")});
}

void TestBackupRetention::otherProfilesAndForeignFilesAreLeftAlone_data()
{
    QTest::addColumn<bool>("byAge");
    QTest::newRow("by count") << false;
    QTest::newRow("by age") << true;
}

void TestBackupRetention::otherProfilesAndForeignFilesAreLeftAlone()
{
    // Two profiles backed up into one folder, their backups dated in turns, and files that
    // only carry the extension; all of those are older than the profile's own.
    QFETCH(bool, byAge);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    MakeBackup(folder, QStringLiteral("mine-new.kvb"), kNow);
    for (int day = 1; day <= 6; ++day) {
        const bool mine = day % 2 == 1;
        MakeBackup(folder,
                   (mine ? QStringLiteral("mine-%1.kvb") : QStringLiteral("work-%1.kvb")).arg(day),
                   kNow.addDays(-40 * day), mine ? kProfile : kOtherProfile);
    }
    WriteDated(folder + QStringLiteral("foreign.kvb"), "not a backup at all", kNow.addDays(-900));
    // A ZIP archive without a backup's information names no profile.
    WriteDated(folder + QStringLiteral("plain.kvb"), EmptyZipArchive("just a comment"),
               kNow.addDays(-900));
    TRetentionRules rules;
    rules.DoDeleteAge = byAge;
    rules.DeleteAge = 30;
    rules.DoDeleteCount = !byAge;
    rules.DeleteCount = 2;
    const QStringList deleted = DeleteOldBackups(folder, QStringLiteral(".kvb"), rules,
                                                 folder + QStringLiteral("mine-new.kvb"), kNow);
    // By count the newest two of the profile stay; by age only the new one.
    const QStringList mineKept = byAge ? QStringList{"mine-new.kvb"}
                                       : QStringList{"mine-1.kvb", "mine-new.kvb"};
    const QStringList others = {"plain.kvb", "work-2.kvb", "work-4.kvb", "work-6.kvb"};
    QCOMPARE(Remaining(folder), QStringList{"foreign.kvb"} + mineKept + others);
    QCOMPARE(deleted.size(), byAge ? 3 : 2);
}

QTEST_GUILESS_MAIN(TestBackupRetention)
#include "TestBackupRetention.moc"
