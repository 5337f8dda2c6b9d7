// kvb in process: mail folders whose names differ only in letter case ("Projekt" and
// "projekt", legal on Linux and common with IMAP) are two folders in a backup and a restore.

#include "format/ZipArchive.h"
#include "util/FixtureProfiles.h"
#include "util/FolderSnapshot.h"
#include "util/KvbRun.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// A failed check here returns only from this helper: the failure is recorded for the running test,
// but the caller goes on with its next file.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates no folders, so "Projekt.sbd" must exist before "Projekt.sbd/Archiv" can be
    // opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The subject goes into both header and body, so mailboxes with different subjects differ in their
// bytes and a mix-up of the twins shows in the final comparison.
QByteArray Mailbox(const char* subject)
{
    return QByteArray("From - Mon Jan 05 10:00:00 2026\r\nSubject: ") + subject +
           "\r\n\r\nBody of " + subject + "\r\n";
}

// The twins below Local Folders, each spelling with its own mailbox, index and sub-folder.
const QMap<QString, QByteArray> kTwins = {
    {QStringLiteral("Projekt"), Mailbox("upper")},
    {QStringLiteral("Projekt.msf"), QByteArray("index of upper")},
    {QStringLiteral("projekt"), Mailbox("lower")},
    {QStringLiteral("projekt.msf"), QByteArray("index of lower")},
    {QStringLiteral("Projekt.sbd/Archiv"), Mailbox("upper archive")},
    {QStringLiteral("Projekt.sbd/Archiv.msf"), QByteArray("index of upper archive")},
    {QStringLiteral("projekt.sbd/Archiv"), Mailbox("lower archive")},
    {QStringLiteral("projekt.sbd/archiv"), Mailbox("lower archive, lower case")},
};

} // namespace

class TestKvbCaseTwins : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void caseTwinsSurviveARoundTrip();

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    QString m_profiles;
    QString m_backups;
};

void TestKvbCaseTwins::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_profiles = m_env->Home() + QStringLiteral(".thunderbird/");
    m_backups = m_env->Home() + QStringLiteral("backups/");
}

void TestKvbCaseTwins::cleanup()
{
    m_env.reset();
}

void TestKvbCaseTwins::caseTwinsSurviveARoundTrip()
{
    const QString source = m_profiles + QStringLiteral("tb-real/Mail/Local Folders/");
    // Each key is a path relative to Local Folders. The twins need a file system that tells letter
    // case apart; elsewhere the later spelling would overwrite the earlier one.
    for (auto it = kTwins.begin(); it != kTwins.end(); ++it)
        WriteFile(source + it.key(), it.value());

    // The backup's own checks (CRC test, completeness) pass.
    const TKvbResult backup = RunKvbInProcess(
        {"backup", "--to", m_backups, "--name", "twins", "--categories", "TB_LocalFolders"});
    QVERIFY2(backup.Code == 0, qPrintable(backup.Err));
    const QString archive = m_backups + QStringLiteral("twins.kvb");
    TZipReader reader;
    reader.Open(archive);
    QStringList names;
    // The marker "Local Folders/" has 14 characters, so a name ending in "Local
    // Folders/Projekt.sbd/Archiv" is cut to "Projekt.sbd/Archiv", the form of the keys in kTwins.
    for (const TZipEntry& entry : reader.Entries())
        names << entry.Name.mid(entry.Name.indexOf(QStringLiteral("Local Folders/")) + 14);
    // The lookup respects letter case, so one twin cannot answer for the other.
    for (auto it = kTwins.begin(); it != kTwins.end(); ++it)
        QVERIFY2(names.contains(it.key()), qPrintable(it.key()));
    reader.Close();
    const TKvbResult test = RunKvbInProcess({"test", archive});
    QVERIFY2(test.Code == 0, qPrintable(test.Out + test.Err));

    // The restore goes into another profile than the source, so the files written above cannot
    // satisfy the comparison at the end.
    const TKvbResult restore = RunKvbInProcess({"restore", archive, "--profile", "second",
                                                "--yes", "--categories", "TB_LocalFolders"});
    QVERIFY2(restore.Code == 0, qPrintable(restore.Err));
    // Checked besides the exit code, because a run can end with 0 and still print a message.
    QVERIFY2(!restore.Err.contains(QStringLiteral("10311")), qPrintable(restore.Err));
    // The backup's Local Folders come into the target's import folder.
    const QString storage =
        m_profiles + QStringLiteral("second/Mail/Local Folders/Kavoren Storage.sbd/");
    // Only files are listed, so the ".sbd" folder beside the imported mailbox does not count. The
    // size check also guards the access to imports[0].
    const QStringList imports = QDir(storage).entryList(QDir::Files);
    QCOMPARE(imports.size(), 1);
    const QString target = storage + imports[0] + QStringLiteral(".sbd/");
    // Contents are compared under the exact spelling of each key, which catches twins that were
    // merged, renamed or swapped.
    for (auto it = kTwins.begin(); it != kTwins.end(); ++it)
        QCOMPARE(FileBytes(target + it.key()), it.value());
}

QTEST_GUILESS_MAIN(TestKvbCaseTwins)
#include "TestKvbCaseTwins.moc"
