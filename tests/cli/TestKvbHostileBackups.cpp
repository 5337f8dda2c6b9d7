// Backups crafted to exhaust or crash their reader: each is refused as damaged, with its exit
// code and message, and a restore of it leaves the target profile as it was.

#include "platform/StagedFile.h"
#include "util/FixtureProfiles.h"
#include "util/FolderSnapshot.h"
#include "util/KvbRun.h"
#include "util/ScratchEnvironment.h"

#include <QFile>
#include <QtTest>
#include <zip.h>

namespace {

using Result = TKvbResult;

Result Kvb(const QStringList& args)
{
    return RunKvbInProcess(args);
}

QStringList EntryNames(const QString& archive)
{
    QStringList names;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
    if (!zip)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
    zip_discard(zip);
    return names;
}

// Adds or replaces the entry name with data, deflated.
bool PutEntry(const QString& archive, const QString& name, const QByteArray& data)
{
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), 0, nullptr);
    if (!zip)
        return false;
    // libzip reads the source only while it closes the archive.
    zip_source_t* source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
    const zip_int64_t index =
        zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        zip_discard(zip);
        return false;
    }
    zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    return zip_close(zip) == 0;
}

// Makes the directory (and the local header) of entry name record size as the entry's size,
// whatever its data inflates to. The CRC stays that of the real data.
bool RecordSize(const QString& archive, const QString& name, quint32 size)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const QByteArray utf8 = name.toUtf8();
    int patched = 0;
    // Central directory record, then local header: signature, where the name's length, the
    // name and the uncompressed size lie.
    for (const auto& [signature, lengthAt, nameAt, sizeAt] :
         {std::tuple{QByteArray("PK\x01\x02", 4), 28, 46, 24},
          std::tuple{QByteArray("PK\x03\x04", 4), 26, 30, 22}}) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            const int length = quint8(bytes[at + lengthAt]) | quint8(bytes[at + lengthAt + 1]) << 8;
            if (length != utf8.size() || bytes.mid(at + nameAt, length) != utf8)
                continue;
            for (int i = 0; i < 4; ++i)
                bytes[at + sizeAt + i] = char((size >> (8 * i)) & 0xff);
            ++patched;
        }
    }
    file.seek(0);
    return patched == 2 && file.write(bytes) == bytes.size();
}

} // namespace

class TestKvbHostileBackups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusedAsDamaged_data();
    void refusedAsDamaged();
    void damagedSettingsFileFailsOnlyItsCategory();

private:
    std::unique_ptr<ScratchEnvironment> m_env;
};

void TestKvbHostileBackups::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
}

void TestKvbHostileBackups::cleanup()
{
    SimulateAvailableBytes(-1);
    m_env.reset();
}

void TestKvbHostileBackups::refusedAsDamaged_data()
{
    // Exit codes of info, test and restore; the message the restore shows.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("message");
    QTest::newRow("account key nested 10,000 deep") << "deep key" << QList<int>{1, 1, 1} << "[10330]";
    QTest::newRow("accounts file of 33 MiB line breaks") << "line breaks" << QList<int>{1, 1, 1} << "[10330]";
    QTest::newRow("account line of 5 million characters") << "long line" << QList<int>{1, 1, 1} << "[10330]";
    QTest::newRow("mail folders nested 1,000 deep") << "deep folders" << QList<int>{1, 1, 1} << "[10331]";
    QTest::newRow("entry inflates past its recorded size") << "inflates" << QList<int>{0, 1, 1} << "[10309]";
    QTest::newRow("entries larger than the free space") << "no room" << QList<int>{0, 0, 1} << "[10266]";
}

void TestKvbHostileBackups::refusedAsDamaged()
{
    QFETCH(QString, fault);
    QFETCH(QList<int>, codes);
    QFETCH(QString, message);
    const QString target = m_env->Home() + QStringLiteral("backups/");
    const Result backup = Kvb({"backup", "--to", target, "--name", "full", "--no-verify"});
    QCOMPARE(backup.Code, 0);
    const QString archive = target + QStringLiteral("full.kvb");
    const QStringList names = EntryNames(archive);
    const auto linked = std::find_if(names.begin(), names.end(), [](const QString& n) {
        return n.endsWith(QLatin1String("/LinkedAccounts.prefs"));
    });
    QVERIFY(linked != names.end());
    const QString store = linked->left(linked->lastIndexOf(QLatin1Char('/')) + 1);
    const auto inbox = std::find_if(names.begin(), names.end(), [&](const QString& n) {
        return n == store + QLatin1String("Inbox");
    });
    QVERIFY(inbox != names.end());

    if (fault == QLatin1String("deep key")) {
        QStringList parts(10000, QStringLiteral("k"));
        QVERIFY(PutEntry(archive, *linked,
                         "user_pref(\"" + parts.join(QLatin1Char('.')).toUtf8() + "\", 1);\n"));
    } else if (fault == QLatin1String("line breaks")) {
        QVERIFY(PutEntry(archive, *linked, QByteArray(33 * 1024 * 1024, '\n')));
    } else if (fault == QLatin1String("long line")) {
        QVERIFY(PutEntry(archive, *linked,
                         "user_pref(\"mail.server.server1.name\", \"" +
                             QByteArray(5 * 1000 * 1000, 'x') + "\");\n"));
    } else if (fault == QLatin1String("deep folders")) {
        QStringList parts(1000, QStringLiteral("d.sbd"));
        QVERIFY(PutEntry(archive, store + parts.join(QLatin1Char('/')) + QStringLiteral("/d"),
                         "From - \n"));
    } else if (fault == QLatin1String("inflates")) {
        // A thousandfold ratio: its directory says 10 bytes, its data inflates to 8 MiB.
        QVERIFY(PutEntry(archive, *inbox, QByteArray(8 * 1024 * 1024, '\0')));
        QVERIFY(RecordSize(archive, *inbox, 10));
    } else if (fault == QLatin1String("no room")) {
        QVERIFY(PutEntry(archive, *inbox, QByteArray(8 * 1024 * 1024, '\0')));
        SimulateAvailableBytes(1024 * 1024);
    }

    const QString second = m_env->Home() + QStringLiteral(".thunderbird/second/");
    const QMap<QString, QByteArray> before = Snapshot(second);
    const QList<Result> results{
        Kvb({"info", archive}),
        Kvb({"test", archive}),
        Kvb({"restore", archive, "--profile", "second", "--yes"}),
    };
    for (qsizetype i = 0; i < results.size(); ++i)
        QVERIFY2(results[i].Code == codes[i],
                 qPrintable(QStringLiteral("command %1 ended with %2: %3")
                                .arg(i)
                                .arg(results[i].Code)
                                .arg(results[i].Err)));
    QVERIFY2(results.last().Err.contains(message), qPrintable(results.last().Err));
    // A test that fails names the entry (or the part) it found damaged.
    if (codes[1] == 1 && codes[0] == 0)
        QVERIFY2(results[1].Out.contains(inbox->mid(inbox->lastIndexOf(QLatin1Char('/')) + 1)),
                 qPrintable(results[1].Out));
    // The restore wrote nothing: every file of the target as it was, no staging left.
    QCOMPARE(Snapshot(second), before);
}

void TestKvbHostileBackups::damagedSettingsFileFailsOnlyItsCategory()
{
    // The settings file is read only once the files are in place: a damaged one must end the
    // restore with errors that name its category, and the rest of the restore must still be
    // completed, so that the next restore finds nothing left half done.
    const QString target = m_env->Home() + QStringLiteral("backups/");
    QCOMPARE(Kvb({"backup", "--to", target, "--name", "full", "--no-verify"}).Code, 0);
    const QString archive = target + QStringLiteral("full.kvb");
    QVERIFY(EntryNames(archive).contains(QStringLiteral("PrefsData/Settings.prefs")));
    const QStringList parts(100, QStringLiteral("k"));
    QVERIFY(PutEntry(archive, QStringLiteral("PrefsData/Settings.prefs"),
                     "user_pref(\"" + parts.join(QLatin1Char('.')).toUtf8() + "\", 1);\n"));

    const Result restore = Kvb({"restore", archive, "--profile", "second", "--yes"});
    QVERIFY2(restore.Code == 1, qPrintable(restore.Err));
    QVERIFY2(restore.Err.contains(QStringLiteral("TB_Settings")), qPrintable(restore.Err));
    QCOMPARE(Kvb({"restore", archive, "--profile", "second", "--yes", "--categories",
                  "TB_MailTags"})
                 .Code,
             0);
}

QTEST_GUILESS_MAIN(TestKvbHostileBackups)
#include "TestKvbHostileBackups.moc"
