// kvb in process: the modes of backup files and of the files a restore writes, on a copy of the
// real profile.

#include "util/FixtureProfiles.h"
#include "util/FolderSnapshot.h"
#include "util/KvbRun.h"
#include "util/PermissionBits.h"
#include "util/ScratchEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <zip.h>

namespace {

// Makes the backup at path look like one written before modes were recorded: libzip then gave
// every entry its default mode. The entries' data is copied as it is.
bool ForgetRecordedModes(const QString& path)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), 0, &code);
    if (!archive)
        return false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (zip_file_set_external_attributes(archive, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                             0100666u << 16) != 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// A mode that stands for "what a new file gets from the umask".
constexpr int kUsualMode = -2;

} // namespace

class TestKvbFileModes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backupFilesAreOwnerOnly();
    void restoredModes_data();
    void restoredModes();

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    QString m_profiles;
    QString m_backups;
};

void TestKvbFileModes::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_profiles = m_env->Home() + QStringLiteral(".thunderbird/");
    m_backups = m_env->Home() + QStringLiteral("backups/");
}

void TestKvbFileModes::cleanup()
{
    m_env.reset();
}

void TestKvbFileModes::backupFilesAreOwnerOnly()
{
    // A private profile, as Thunderbird keeps it.
    for (const char* file : {"logins.json", "key4.db", "cert9.db", "openpgp.sqlite"})
        QVERIFY(SetPermissionBits(m_profiles + QStringLiteral("tb-real/") + QLatin1String(file),
                                  0600));
    const QString backup = m_backups + QStringLiteral("private.kvb");
    QCOMPARE(RunKvbInProcess({"backup", "--to", m_backups, "--name", "private"}).Code, 0);
    QCOMPARE(PermissionBits(backup), 0600);

    // Also when it replaces a backup of that name that anybody could read, and when the test
    // of the CRC is left out.
    QVERIFY(SetPermissionBits(backup, 0644));
    QCOMPARE(
        RunKvbInProcess({"backup", "--to", m_backups, "--name", "private", "--no-verify"}).Code,
        0);
    QCOMPARE(PermissionBits(backup), 0600);
    // Nothing else of the run is left beside it.
    QCOMPARE(QDir(m_backups).entryList(QDir::Files | QDir::Hidden), QStringList{"private.kvb"});
}

void TestKvbFileModes::restoredModes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<int>("targetMode"); // of a file the restore replaces; -1: none there
    QTest::addColumn<int>("expected");

    QTest::newRow("saved passwords") << "logins.json" << 0600 << true << -1 << 0600;
    QTest::newRow("key database") << "key4.db" << 0600 << true << -1 << 0600;
    QTest::newRow("over a readable one") << "logins.json" << 0600 << true << 0644 << 0600;
    QTest::newRow("as the user chose") << "cert9.db" << 0640 << true << -1 << 0640;
    QTest::newRow("a program") << "mailViews.dat" << 0755 << true << -1 << 0755;
    QTest::newRow("read-only stays usable") << "mailViews.dat" << 0444 << true << -1 << 0644;
    QTest::newRow("passwords, none recorded") << "logins.json" << 0644 << false << -1 << 0600;
    QTest::newRow("keys, none recorded") << "key4.db" << 0644 << false << -1 << 0600;
    QTest::newRow("certificates, none recorded") << "cert9.db" << 0644 << false << -1 << 0600;
    QTest::newRow("OpenPGP keys, none recorded") << "openpgp.sqlite" << 0644 << false << -1 << 0600;
    QTest::newRow("OpenPGP passphrase, none recorded")
        << "encrypted-openpgp-passphrase.txt" << 0644 << false << -1 << 0600;
    QTest::newRow("secrets over a readable one, none recorded")
        << "logins.json" << 0644 << false << 0644 << 0600;
    QTest::newRow("no secret, none recorded")
        << "mailViews.dat" << 0600 << false << -1 << kUsualMode;
}

void TestKvbFileModes::restoredModes()
{
    QFETCH(QString, file);
    QFETCH(int, sourceMode);
    QFETCH(bool, recorded);
    QFETCH(int, targetMode);
    QFETCH(int, expected);
    if (expected == kUsualMode)
        expected = NewFilePermissionBits();

    const QString source = m_profiles + QStringLiteral("tb-real/") + file;
    const QString target = m_profiles + QStringLiteral("second/") + file;
    QVERIFY(SetPermissionBits(source, sourceMode));
    if (targetMode >= 0) {
        QVERIFY(QFile::copy(m_profiles + QStringLiteral("tb-real/prefs.js"), target));
        QVERIFY(SetPermissionBits(target, targetMode));
    }
    const QString backup = m_backups + QStringLiteral("modes.kvb");
    QCOMPARE(RunKvbInProcess({"backup", "--to", m_backups, "--name", "modes", "--no-verify"}).Code,
             0);
    if (!recorded)
        QVERIFY(ForgetRecordedModes(backup));
    const TKvbResult restore =
        RunKvbInProcess({"restore", backup, "--profile", "second", "--yes"});
    QVERIFY2(restore.Code == 0, qPrintable(restore.Err));
    QCOMPARE(FileBytes(target), FileBytes(source));
    QCOMPARE(QString::number(PermissionBits(target), 8), QString::number(expected, 8));
}

QTEST_GUILESS_MAIN(TestKvbFileModes)
#include "TestKvbFileModes.moc"
