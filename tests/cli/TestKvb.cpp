// kvb in process: every command's success and failure exits on a copy of the real profile.

#include "platform/StagedFile.h"
#include "prefs/PrefsFile.h"
#include "util/FixtureProfiles.h"
#include "util/FolderSnapshot.h"
#include "util/ForeignLock.h"
#include "util/KvbRun.h"
#include "util/RecordingNotifier.h"
#include "util/ScratchEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

using Result = TKvbResult;

// The command runs inside the test process, so the write hook, the simulated free space, the
// notifier and the message handler that tests install take effect in it. Code is the exit code,
// Out and Err are the two output texts.
Result Kvb(const QStringList& args)
{
    return RunKvbInProcess(args);
}

// Makes missing parent folders and truncates an existing file, so it serves for new files and for
// overwriting old ones. QVERIFY returns from this helper only: a failed open marks the test as
// failed, but the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The names whose entries differ between two snapshots.
QStringList Differences(const QMap<QString, QByteArray>& a, const QMap<QString, QByteArray>& b)
{
    // The first pass finds the names that are gone from b or changed there, the second those that
    // are new in b. A changed name is found by the first pass alone, so it is listed once.
    QStringList names;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            names << it.key();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            names << it.key();
    return names;
}

// The staging folders of restores below folder.
QStringList StagingFolders(const QString& folder)
{
    QStringList found;
    // The folder names begin with a dot, so QDir::Hidden is needed to find them. Without it the
    // list would stay empty and the checks for leftovers would pass for nothing.
    QDirIterator it(folder, {QStringLiteral(".kavoren-restore-*")}, QDir::Dirs | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Snapshot without what lies in staging folders.
QMap<QString, QByteArray> WithoutStaging(QMap<QString, QByteArray> entries)
{
    // The name is looked for anywhere in the key, so files inside a staging folder are dropped
    // too, however deep the folder lies. The map was passed by value, so the caller's snapshot
    // stays complete.
    entries.removeIf([](const auto& entry) {
        return entry.key().contains(QStringLiteral(".kavoren-restore-"));
    });
    return entries;
}

// For restoring the profile over itself. Without --yes such a run ends with code 1, as
// restoreRefusals shows, because nobody is there to answer.
const QStringList kOverrideRestore = {"--mail-mode", "override", "--yes"};

} // namespace

// The exit codes expected throughout: 0 for success, 1 for a run that was refused or failed, 2 for
// arguments that are wrong or not sufficient, and 3 for a run that was completed with warnings.
class TestKvb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void usage_data();
    void usage();
    void profilesAsJson();
    void profileChoice_data();
    void profileChoice();
    void backupOptionsRefused_data();
    void backupOptionsRefused();
    void categoriesByIdInAnyCase();
    void backupInfoTestComment();
    void backupByNameReplacesTheOldFile();
    void damagedBackupFailsTheTest();
    void protectedBackupNeedsItsPassword();
    void parameterFileRunsUnattended();
    void restoreIntoAnotherProfile_data();
    void restoreIntoAnotherProfile();
    void restoreListsSignatureFilesOutsideTheProfile();
    void restoreRefusals_data();
    void restoreRefusals();
    void exchangeAndEmptyStoresRestoreAllAccounts();
    void failedOverrideRestoreLeavesTheProfileAsItWas_data();
    void failedOverrideRestoreLeavesTheProfileAsItWas();
    void killedRestoreLeavesTheProfileAsItWas();
    void scheduledRunsFollowTheFolders();
    void restoreRefusesAnOpenProfile();
    void restoreNamesWhatItCannotWrite_data();
    void restoreNamesWhatItCannotWrite();
    void technicalDetailOnlyWhenVerbose();
    void maildirFoldersIntoAnMboxStore();

private:
    // The Exchange fixture as profile "exchange" beside "second"; the profiles folder.
    QString InstallExchangeProfile();
    std::unique_ptr<ScratchEnvironment> m_env;
    // Ends in a slash, so file names are appended directly. Only the path is set in init; the
    // folder itself appears when a backup or WriteFile first needs it.
    QString m_target;
};

// QtTest calls this before each test function and, where there is a data function, before each of
// its rows. Every case therefore starts with untouched profiles tb-real and second and may change
// them freely.
void TestKvb::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_target = m_env->Home() + QStringLiteral("backups/");
}

void TestKvb::cleanup()
{
    // Dropped here rather than by the assignment in init, which would construct the next
    // environment while the old one still exists.
    m_env.reset();
}

void TestKvb::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("nothing") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("unknown option") << QStringList{"profiles", "--frob"} << 2;
    QTest::newRow("help") << QStringList{"--help"} << 0;
    // A request for help outweighs a missing argument: info alone ends with 2 in a row below, info
    // --help with 0.
    for (const char* command :
         {"profiles", "backup", "info", "list", "test", "comment", "restore", "params", "run"})
        QTest::newRow(command) << QStringList{command, "--help"} << 0;
    QTest::newRow("verbose switch") << QStringList{"info", "--verbose", "--help"} << 0;
    QTest::newRow("info without file") << QStringList{"info"} << 2;
    QTest::newRow("run without file") << QStringList{"run"} << 2;
    QTest::newRow("params without file") << QStringList{"params"} << 2;
    // A parameter file cannot keep these: refused rather than dropped.
    QTest::newRow("params --level") << QStringList{"params", "x.kvp", "--level", "1"} << 2;
    QTest::newRow("params --no-verify") << QStringList{"params", "x.kvp", "--no-verify"} << 2;
}

void TestKvb::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const Result result = Kvb(args);
    QCOMPARE(result.Code, code);
    // The rows with code 0 are the requests for help. Their text has to be in Out, and either
    // heading will do.
    if (code == 0)
        QVERIFY(result.Out.contains(QStringLiteral("Usage:")) ||
                result.Out.contains(QStringLiteral("Commands:")));
}

void TestKvb::profilesAsJson()
{
    const Result result = Kvb({"profiles", "--json"});
    QCOMPARE(result.Code, 0);
    // Out has to be JSON and nothing else: a stray line would make the parser return a null
    // document, and the size check below would then find 0 profiles.
    const QJsonObject json = QJsonDocument::fromJson(result.Out.toUtf8()).object();
    const QJsonArray profiles = json[QStringLiteral("profiles")].toArray();
    QCOMPARE(profiles.size(), 2);
    QCOMPARE(profiles[0][QStringLiteral("name")].toString(), QStringLiteral("tb-real"));
    QCOMPARE(profiles[0][QStringLiteral("id")].toString(), QStringLiteral("Profile0"));
    QCOMPARE(profiles[0][QStringLiteral("default")].toBool(), true);
    QCOMPARE(profiles[0][QStringLiteral("usable")].toBool(), true);
    QCOMPARE(profiles[1][QStringLiteral("name")].toString(), QStringLiteral("second"));
    QVERIFY(json.contains(QStringLiteral("thunderbird")));
}

void TestKvb::profileChoice_data()
{
    // secondName is what profiles.ini calls the second profile, profile is what the command line
    // asks for. The first profile remains tb-real with the ID Profile0 in each row.
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("code");
    QTest::newRow("no such profile") << "second"
                                     << "nobody" << 1;
    // Both profiles bear the name here, so it settles nothing. The run has to stop with 2 instead
    // of taking the first match.
    QTest::newRow("two with that name") << "tb-real"
                                        << "tb-real" << 2;
    // The second profile's name equals the ID of the first. That must not count as a second match,
    // so the request is not ambiguous and the backup is made.
    QTest::newRow("the id decides over names") << "Profile0"
                                               << "Profile0" << 0;
    QTest::newRow("names compared exactly") << "second"
                                            << "TB-REAL" << 1;
}

void TestKvb::profileChoice()
{
    QFETCH(QString, secondName);
    QFETCH(QString, profile);
    QFETCH(int, code);
    // Replaces the profiles.ini that init wrote.
    WriteProfilesIni(m_env->Home(), secondName);
    const Result result = Kvb({"backup", "--profile", profile, "--to", m_target, "--name", "x",
                               "--categories", "TB_Addressbooks", "--no-verify"});
    QCOMPARE(result.Code, code);
    // The archive has to exist exactly when the code is 0, which also catches a refused run that
    // leaves a file behind.
    QCOMPARE(QFile::exists(m_target + QStringLiteral("x.kvb")), code == 0);
}

void TestKvb::backupOptionsRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::newRow("level 12") << QStringList{"--level", "12"} << 2;
    QTest::newRow("unknown category") << QStringList{"--categories", "TB_Nothing"} << 2;
    // An index may stand in place of an ID, as parameterFileRunsUnattended does with 0 and 2, but
    // 24 is not one that can be chosen.
    QTest::newRow("category 24") << QStringList{"--categories", "24"} << 2;
    QTest::newRow("missing password file") << QStringList{"--password-file", "/nonexistent"} << 2;
    // The only row with code 1: the options can be read, but no backup can be made under this
    // name.
    QTest::newRow("bad file name") << QStringList{"--name", "a:b"} << 1;
}

void TestKvb::backupOptionsRefused()
{
    QFETCH(QStringList, options);
    QFETCH(int, code);
    const Result result = Kvb(QStringList{"backup", "--to", m_target} + options);
    QCOMPARE(result.Code, code);
    // Callers read the path of the finished backup from Out, so a refusal must print nothing
    // there.
    QVERIFY(result.Out.isEmpty());
    // A target folder made before the refusal is tolerated, a file in it is not.
    QVERIFY(!QDir(m_target).exists() || QDir(m_target).isEmpty());
}

void TestKvb::categoriesByIdInAnyCase()
{
    const Result lower = Kvb({"backup", "--to", m_target, "--name", "x", "--categories",
                              "tb_addressbooks", "--no-verify"});
    QCOMPARE(lower.Code, 0);
    // One valid entry does not save the list. The message has to quote nope without the space that
    // follows the comma, so the entries are trimmed before they are looked up.
    const Result unknown = Kvb({"backup", "--to", m_target, "--name", "y", "--categories",
                                "TB_Addressbooks, nope", "--no-verify"});
    QCOMPARE(unknown.Code, 2);
    QVERIFY2(unknown.Err.contains(QStringLiteral("\"nope\"")), qPrintable(unknown.Err));
}

void TestKvb::backupInfoTestComment()
{
    const Result backup = Kvb({"backup", "--to", m_target, "--comment", "nightly"});
    QCOMPARE(backup.Code, 0);
    // The name is not given, so part of it is chosen at run time. Out holds the full path, and the
    // commands below work on the file it names.
    const QString path = backup.Out.trimmed();
    QVERIFY(path.startsWith(m_target + QStringLiteral("tb-real - ")));
    QVERIFY(path.endsWith(QStringLiteral(".kvb")));
    QVERIFY(QFile::exists(path));

    const Result info = Kvb({"info", path, "--json"});
    QCOMPARE(info.Code, 0);
    const QJsonObject json = QJsonDocument::fromJson(info.Out.toUtf8()).object();
    QCOMPARE(json[QStringLiteral("comment")].toString(), QStringLiteral("nightly"));
    QCOMPARE(json[QStringLiteral("profile")].toString(), QStringLiteral("tb-real"));
    QCOMPARE(json[QStringLiteral("protected")].toBool(), false);
    QVERIFY(json[QStringLiteral("categories")].toArray().size() > 5);

    const Result list = Kvb({"list", path, "--json"});
    QCOMPARE(list.Code, 0);
    const QJsonArray listed =
        QJsonDocument::fromJson(list.Out.toUtf8()).object()[QStringLiteral("categories")].toArray();
    // The contents listing and the summary of the same archive have to agree on the number of
    // categories.
    QCOMPARE(listed.size(), json[QStringLiteral("categories")].toArray().size());
    // Position 1 is also index 1 because category 0 was backed up too. With a selection that left
    // out category 0 this place would hold another category.
    const QJsonObject pop3 = listed[1].toObject();
    QCOMPARE(pop3[QStringLiteral("index")].toInt(), 1);
    const QJsonObject store = pop3[QStringLiteral("stores")].toArray().first().toObject();
    QCOMPARE(store[QStringLiteral("accounts")].toArray().size(), 1);
    QVERIFY(!store[QStringLiteral("folders")].toArray().isEmpty());
    QCOMPARE(Kvb({"list", m_target + QStringLiteral("none.kvb")}).Code, 1);

    QCOMPARE(Kvb({"test", path}).Code, 0);
    QCOMPARE(Kvb({"comment", path, "weekly"}).Code, 0);
    // Read anew from the archive, which shows that the comment command stored the text in the
    // file.
    const Result changed = Kvb({"info", path, "--json"});
    QCOMPARE(QJsonDocument::fromJson(changed.Out.toUtf8())
                 .object()[QStringLiteral("comment")]
                 .toString(),
             QStringLiteral("weekly"));

    const Result missing = Kvb({"info", m_target + QStringLiteral("none.kvb")});
    QCOMPARE(missing.Code, 1);
    QVERIFY(missing.Err.contains(QStringLiteral("10300")));
    // A file that exists but is no archive has to fail like a missing one, for info as well as for
    // test.
    WriteFile(m_target + QStringLiteral("text.kvb"), "not a zip file");
    QCOMPARE(Kvb({"info", m_target + QStringLiteral("text.kvb")}).Code, 1);
    QCOMPARE(Kvb({"test", m_target + QStringLiteral("text.kvb")}).Code, 1);
}

void TestKvb::backupByNameReplacesTheOldFile()
{
    // The name already has its suffix and must not get a second one: the result is mail.kvb. Other
    // tests pass a bare name such as x and find x.kvb.
    const QStringList args{"backup",   "--to",         m_target,          "--name",
                           "mail.kvb", "--categories", "TB_Addressbooks", "--no-verify"};
    const Result first = Kvb(args);
    QCOMPARE(first.Code, 0);
    QCOMPARE(first.Out.trimmed(), m_target + QStringLiteral("mail.kvb"));
    // Known content by which the replaced file can be recognised in the trash afterwards.
    WriteFile(m_target + QStringLiteral("mail.kvb"), "old backup");
    const Result second = Kvb(args);
    QCOMPARE(second.Code, 0);
    // The text written above would fail this test, so passing it shows that a real archive took
    // its place.
    QCOMPARE(Kvb({"test", m_target + QStringLiteral("mail.kvb")}).Code, 0);
    // The old file went to the trash, not away.
    QDirIterator trash(m_env->Home() + QStringLiteral(".local/share/Trash/files"), QDir::Files);
    // The search goes by content, since the name that a file gets in the trash may differ from the
    // one it had.
    bool found = false;
    while (trash.hasNext()) {
        QFile file(trash.next());
        found = found || (file.open(QIODevice::ReadOnly) && file.readAll() == "old backup");
    }
    QVERIFY(found);
    // No renamed or temporary copy may stay beside the new backup.
    QCOMPARE(QDir(m_target).entryList(QDir::Files), QStringList{QStringLiteral("mail.kvb")});

    // A relative folder is printed as the full path it stands for.
    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process, and kvb runs inside it. It is put back
    // before the first check, because a failed QCOMPARE returns at once and would leave the later
    // tests in the wrong folder.
    QDir::setCurrent(m_env->Home());
    const Result relative = Kvb(
        {"backup", "--to", "rel", "--name", "r", "--categories", "TB_Addressbooks", "--no-verify"});
    QDir::setCurrent(previous);
    QCOMPARE(relative.Code, 0);
    QCOMPARE(relative.Out.trimmed(), m_env->Home() + QStringLiteral("rel/r.kvb"));
}

void TestKvb::damagedBackupFailsTheTest()
{
    const Result backup = Kvb({"backup", "--to", m_target, "--name", "mail", "--categories",
                               "TB_Addressbooks", "--level", "0", "--no-verify"});
    QCOMPARE(backup.Code, 0);
    QFile file(m_target + QStringLiteral("mail.kvb"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Stored, not compressed: a byte in the middle of the first entry's data.
    const qsizetype at = bytes.indexOf("SQLite format");
    // -1 would mean that the text was not found, and 0 that the archive begins with file data
    // instead of an entry header.
    QVERIFY(at > 0);
    // An SQLite database has at least one page of 512 bytes, so 200 bytes after its start is still
    // inside the stored data. XOR with 0x55 flips four bits and so changes the byte whatever it
    // was, 0x00 to 0x55 for instance. The length stays the same, and the checksum gives the damage
    // away.
    bytes[at + 200] = char(bytes[at + 200] ^ 0x55);
    // readAll left the position at the end; without going back, the changed bytes would be
    // appended to the old ones.
    file.seek(0);
    file.write(bytes);
    file.close();
    const Result test = Kvb({"test", m_target + QStringLiteral("mail.kvb")});
    QCOMPARE(test.Code, 1);
    // The viewer's CRC report, naming the damaged entry.
    QVERIFY(test.Out.contains(QStringLiteral("CRC-Error")));
    QVERIFY(test.Out.contains(QStringLiteral("abook")));
}

void TestKvb::protectedBackupNeedsItsPassword()
{
    // Spaces around the word, a CRLF line end and a second line: backup and test get the same file
    // and have to derive the same password from it.
    WriteFile(m_env->Home() + QStringLiteral("pw"), "  s3cret \r\nsecond line\n");
    WriteFile(m_env->Home() + QStringLiteral("wrong"), "other\n");
    // A blank line is no password. The backup is refused with 2 instead of being made without
    // protection.
    WriteFile(m_env->Home() + QStringLiteral("empty"), "   \n");
    QCOMPARE(Kvb({"backup", "--to", m_target, "--name", "p", "--password-file",
                  m_env->Home() + QStringLiteral("empty")})
                 .Code,
             2);
    const Result backup =
        Kvb({"backup", "--to", m_target, "--name", "p", "--categories", "TB_Addressbooks",
             "--password-file", m_env->Home() + QStringLiteral("pw")});
    QCOMPARE(backup.Code, 0);
    const QString path = m_target + QStringLiteral("p.kvb");
    // No password and a wrong one: the same words from test and restore.
    const QString wrong = m_env->Home() + QStringLiteral("wrong");
    const Result testWithout = Kvb({"test", path});
    const Result restoreWithout = Kvb({"restore", path, "--profile", "second", "--yes"});
    const Result testWrong = Kvb({"test", path, "--password-file", wrong});
    const Result restoreWrong =
        Kvb({"restore", path, "--profile", "second", "--yes", "--password-file", wrong});
    // A password that was not given is a fault of the arguments, hence 2. Whether a given one is
    // wrong shows only against the archive, hence 1.
    QCOMPARE(testWithout.Code, 2);
    QCOMPARE(restoreWithout.Code, 2);
    QCOMPARE(testWithout.Err, restoreWithout.Err);
    QCOMPARE(testWrong.Code, 1);
    QCOMPARE(restoreWrong.Code, 1);
    QVERIFY2(testWrong.Err.startsWith(QStringLiteral("kvb: [2768] ")), qPrintable(testWrong.Err));
    // The restore may put words of its own in front, so only the end is compared: it has to be the
    // whole message that test printed.
    QVERIFY2(restoreWrong.Err.endsWith(testWrong.Err), qPrintable(restoreWrong.Err));
    QCOMPARE(Kvb({"test", path, "--password-file", m_env->Home() + QStringLiteral("pw")}).Code, 0);
    // The secret never shows.
    QVERIFY(!Kvb({"info", path}).Out.contains(QStringLiteral("s3cret")));
}

void TestKvb::parameterFileRunsUnattended()
{
    const QString job = m_env->Home() + QStringLiteral("jobs/nightly");
    // The job is named without a suffix, and params adds .kvp and prints the full path. The
    // category list mixes two indexes with an ID.
    const Result params = Kvb({"params", job, "--to", m_target, "--name", "Nightly", "--categories",
                               "0,2,TB_Addressbooks"});
    QCOMPARE(params.Code, 0);
    QCOMPARE(params.Out.trimmed(), job + QStringLiteral(".kvp"));
    // The mask keeps just the read bits of the group and of others; an empty result means that
    // neither can read the file.
    QCOMPARE(QFile::permissions(job + QStringLiteral(".kvp")) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // Five older backups; the options keep ten by default, so none goes.
    for (int i = 0; i < 5; ++i)
        WriteFile(m_target + QStringLiteral("old%1.kvb").arg(i), "old");
    // Created after params has run, so the five runs below are what it records. Their notices are
    // compared at the end, in the order of the runs.
    TRecordingNotifier notices;
    const Result run = Kvb({"run", job + QStringLiteral(".kvp")});
    QCOMPARE(run.Code, 0);
    const QString path = run.Out.trimmed();
    QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("Nightly 20")));
    QVERIFY(QFile::exists(path));
    // The five old files and the new one.
    QCOMPARE(QDir(m_target).entryList({QStringLiteral("*.kvb")}, QDir::Files).size(), 6);

    const Result info = Kvb({"info", path, "--json"});
    QStringList ids;
    for (const QJsonValue& c : QJsonDocument::fromJson(info.Out.toUtf8())
                                   .object()[QStringLiteral("categories")]
                                   .toArray())
        ids.append(c[QStringLiteral("id")].toString());
    QVERIFY(ids.contains(QStringLiteral("TB_Addressbooks")));
    // TB_SignatureFiles was not among the chosen categories. Finding it would mean that the run
    // ignored the selection in the file.
    QVERIFY(!ids.contains(QStringLiteral("TB_SignatureFiles")));

    QCOMPARE(Kvb({"run", m_env->Home() + QStringLiteral("none.kvp")}).Code, 1);
    {
        // Thunderbird has the profile open, and nobody is there to say whether to go on.
        ForeignLock thunderbird(m_env->Home() + QStringLiteral(".thunderbird/tb-real/.parentlock"));
        // Had the lock not been taken, the profile would count as closed and the run would
        // succeed, so the lock is checked first. It is released at the end of the block, before
        // the next case.
        QVERIFY(thunderbird.Locked());
        const Result unanswered = Kvb({"run", job + QStringLiteral(".kvp")});
        QCOMPARE(unanswered.Code, 1);
        QVERIFY2(unanswered.Err.contains(QStringLiteral("--yes")), qPrintable(unanswered.Err));
    }
    // The profile of the file is gone.
    WriteFile(m_env->Home() + QStringLiteral(".thunderbird/profiles.ini"),
              "[Profile7]\nName=tb-real\nIsRelative=1\nPath=tb-real\nDefault=1\n");
    // The new profiles.ini still lists the name tb-real and the same folder, but as Profile7
    // instead of Profile0. That must not be taken for the profile the parameter file was written
    // for.
    const Result gone = Kvb({"run", job + QStringLiteral(".kvp")});
    QCOMPARE(gone.Code, 1);
    QVERIFY(gone.Err.contains(QStringLiteral("[10281]")));
    WriteFile(m_env->Home() + QStringLiteral("bad.kvp"), "garbage");
    const Result bad = Kvb({"run", m_env->Home() + QStringLiteral("bad.kvp")});
    QCOMPARE(bad.Code, 1);
    QVERIFY(bad.Err.contains(QStringLiteral("10273")));

    // Each run told the desktop how it ended: with the backup made, or with the parameter file
    // that made none.
    using K = TNotificationKind;
    // In order: the backup made, the file that does not exist, the open profile, the profile that
    // is gone, and the garbage file. The fourth notice is checked by its kind alone.
    QCOMPARE(notices.Kinds(),
             QList<K>({K::Success, K::Failure, K::Failure, K::Failure, K::Failure}));
    QVERIFY2(notices.Shown[0].Body.contains(path), qPrintable(notices.Shown[0].Body));
    QVERIFY(notices.Shown[1].Body.contains(m_env->Home() + QStringLiteral("none.kvp")));
    QVERIFY(notices.Shown[2].Body.contains(job + QStringLiteral(".kvp")));
    QVERIFY(notices.Shown[4].Body.contains(m_env->Home() + QStringLiteral("bad.kvp")));
}

void TestKvb::restoreIntoAnotherProfile_data()
{
    QTest::addColumn<QString>("listedPath");
    QTest::newRow("plain path") << QStringLiteral("second");
    // Thunderbird accepts such a path; the restore's targets must still lie inside the profile.
    QTest::newRow("path with ../") << QStringLiteral("../.thunderbird/./second");
}

void TestKvb::restoreIntoAnotherProfile()
{
    QFETCH(QString, listedPath);
    // The profile stays in the same folder and only its spelling changes: starting from
    // .thunderbird, the path ../.thunderbird/./second leads back to .thunderbird/second.
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"), listedPath);
    const Result backup = Kvb({"backup", "--to", m_target, "--name", "full"});
    QCOMPARE(backup.Code, 0);
    const QString root = m_env->Home() + QStringLiteral(".thunderbird/");
    const Result restore =
        Kvb({"restore", m_target + QStringLiteral("full.kvb"), "--profile", "second", "--yes"});
    QCOMPARE(restore.Code, 0);
    QVERIFY(restore.Err.contains(QStringLiteral("[22200]")));

    for (const char* file : {"abook.sqlite", "logins.json", "key4.db", "cert9.db"})
        QCOMPARE(FileBytes(root + QStringLiteral("second/") + QLatin1String(file)),
                 FileBytes(root + QStringLiteral("tb-real/") + QLatin1String(file)));
    // In the source this file lies at the top of the profile; the restore puts it into the
    // target's signatures folder, which is the default place when no --signature-folder is given.
    QCOMPARE(FileBytes(root + QStringLiteral("second/signatures/signature-alice.txt")),
             FileBytes(root + QStringLiteral("tb-real/signature-alice.txt")));
    // The POP3 store (it has an account) became a new store where Thunderbird keeps it, its
    // mailboxes unchanged, and its folder is listed in the target's prefs.js.
    const QString source = root + QStringLiteral("tb-real/Mail/pop.example.invalid/");
    const QString target = root + QStringLiteral("second/Mail/pop.example.invalid/");
    for (const char* file : {"Inbox", "Sent", "Trash"})
        QCOMPARE(FileBytes(target + QLatin1String(file)), FileBytes(source + QLatin1String(file)));
    const QByteArray prefs = FileBytes(root + QStringLiteral("second/prefs.js"));
    QVERIFY(prefs.contains("Mail/pop.example.invalid"));
    // The added identities attach the signature files restored with them, not the source's.
    for (const char* file : {"signature-alice.txt", "bob.sig"}) {
        // Thunderbird keeps the signature path twice, absolute and relative to the profile folder,
        // which it writes as [ProfD]. Both have to name the restored file: for bob.sig the
        // absolute path ends in second/signatures/bob.sig, and the relative one is
        // [ProfD]signatures/bob.sig.
        const QByteArray restored = QByteArray("signatures/") + file;
        const QByteArray absolute = (root + QStringLiteral("second/")).toUtf8() + restored;
        QVERIFY2(prefs.contains(".sig_file\", \"" + absolute + '"'), file);
        QVERIFY2(prefs.contains(".sig_file-rel\", \"[ProfD]" + restored + '"'), file);
    }
    // The checks above would also pass if the old paths stood beside the new ones, so their
    // absence is checked separately.
    QVERIFY(!prefs.contains("tb-real/signature-alice.txt"));
    QVERIFY(!prefs.contains("home/signatures/bob.sig"));
}

void TestKvb::restoreListsSignatureFilesOutsideTheProfile()
{
    // The mail without the signature files: the identities still name the source's files, one
    // in the source profile, one beside it. Thunderbird would attach whatever lies there.
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    // Categories 0 to 4 bring the mail folders with their accounts. The signature files belong to
    // category 10 and stay out of the archive.
    QCOMPARE(Kvb({"backup", "--to", m_target, "--name", "mail", "--categories", "0,1,2,3,4"}).Code,
             0);
    const Result restore = Kvb({"restore", m_target + QStringLiteral("mail.kvb"), "--profile",
                                "second", "--yes", "--json"});
    // Everything asked for was restored, so this is no failure, but the warnings lift the code
    // from 0 to 3.
    QCOMPARE(restore.Code, 3);
    const QString root = m_env->Home() + QStringLiteral(".thunderbird/");
    // Each line joins the address of an identity with the file its signature setting names. The
    // whole list is compared, so the order and the absence of further warnings count too.
    const QStringList expected{QStringLiteral("alice@example.invalid: ") + root +
                                   QStringLiteral("tb-real/signature-alice.txt"),
                               QStringLiteral("bob@example.invalid: ") + m_env->Home() +
                                   QStringLiteral("signatures/bob.sig")};
    QStringList warnings;
    for (const QJsonValue& line :
         QJsonDocument::fromJson(restore.Out.toUtf8())[QStringLiteral("warnings")].toArray())
        warnings << line.toString();
    QCOMPARE(warnings, expected);
    // The warnings appear twice with --json: as an array in Out for programs and as text in Err
    // for people.
    for (const QString& line : expected)
        QVERIFY2(restore.Err.contains(line), qPrintable(restore.Err));
}

void TestKvb::restoreRefusals_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::newRow("no --yes") << QStringList{"--profile", "second"} << 1;
    QTest::newRow("no profile") << QStringList{"--yes"} << 2;
    QTest::newRow("unknown mode") << QStringList{"--profile", "second", "--mail-mode", "x"} << 2;
    // Without --categories the restore takes all that the full backup holds, the IMAP and RSS
    // stores included. maildirFoldersIntoAnMboxStore limits the same mode to the POP3 folders and
    // succeeds.
    QTest::newRow("import takes no IMAP or RSS store")
        << QStringList{"--profile", "second", "--mail-mode", "import", "--yes"} << 2;
    // The target has no RSS store that could be replaced. Restoring tb-real over itself in this
    // mode works, since each store finds its counterpart there.
    QTest::newRow("nothing to override for RSS")
        << QStringList{"--profile", "second", "--mail-mode", "override", "--yes"} << 1;
    QTest::newRow("category the backup lacks")
        << QStringList{"--profile", "second", "--categories", "TB_Nothing", "--yes"} << 2;
}

void TestKvb::restoreRefusals()
{
    QFETCH(QStringList, options);
    QFETCH(int, code);
    const Result backup = Kvb({"backup", "--to", m_target, "--name", "full", "--no-verify"});
    QCOMPARE(backup.Code, 0);
    const QString second = m_env->Home() + QStringLiteral(".thunderbird/second/");
    // Taken after the backup and directly before the restore, so a difference can come from the
    // restore alone.
    const QByteArray prefsBefore = FileBytes(second + QStringLiteral("prefs.js"));
    const Result restore =
        Kvb(QStringList{"restore", m_target + QStringLiteral("full.kvb")} + options);
    QCOMPARE(restore.Code, code);
    // Refused before anything was written.
    QCOMPARE(FileBytes(second + QStringLiteral("prefs.js")), prefsBefore);
    // The second profile starts without this address book, so its presence would show that the
    // restore had begun to write.
    QVERIFY(!QFile::exists(second + QStringLiteral("abook.sqlite")));
}

// What an account is, whatever its keys: its server's type and login, its identities' addresses
// and, for each identity, its outgoing server's type and where it sends to.
QStringList DescribeAccounts(const QString& prefsPath)
{
    QFile file(prefsPath);
    // One marker line rather than an empty list, which would look like a profile without accounts.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no prefs.js>")};
    const auto prefs = TTBPrefsFile::CreateFromLines(QString::fromUtf8(file.readAll()).split('\n'));
    auto value = [&](const QString& key, const char* name) {
        return prefs->GetValue(key, QLatin1String(name));
    };
    // An identity whose outgoing server is missing from this list gets "(not listed)" in its text.
    // A restore that copies a server's settings without registering it therefore fails the
    // comparison.
    const QStringList listed = prefs->GetValueList(QStringLiteral("mail"), QStringLiteral("smtpservers"));
    QStringList accounts;
    // Follows the keys from the account to its server and its identities and from an identity to
    // its outgoing server. The keys serve for looking up values and do not enter the text, because
    // a restore may have to give an account another key in the target.
    for (const QString& a : prefs->GetValueList(QStringLiteral("mail.accountmanager"),
                                                QStringLiteral("accounts"))) {
        const QString server = QStringLiteral("mail.server.") + value(QStringLiteral("mail.account.") + a, "server");
        // A server of type none is Local Folders. It exists in the target before the restore as
        // well and says nothing about the accounts restored.
        if (value(server, "type") == QLatin1String("none"))
            continue;
        QString text = value(server, "type") + QLatin1Char(' ') + value(server, "userName") +
                       QLatin1Char(' ') + value(server, "ews_url");
        for (const QString& id : prefs->GetValueList(QStringLiteral("mail.account.") + a,
                                                     QStringLiteral("identities"))) {
            const QString identity = QStringLiteral("mail.identity.") + id;
            const QString out = value(identity, "smtpServer");
            // The same key is looked up in two branches: the type and the host name under
            // mail.smtpserver, the Exchange address and its login under mail.outgoingserver.
            const QString smtp = QStringLiteral("mail.smtpserver.") + out;
            const QString outgoing = QStringLiteral("mail.outgoingserver.") + out;
            text += QStringLiteral(" | ") + value(identity, "useremail") + QStringLiteral(" via ") +
                    value(smtp, "type") + value(smtp, "hostname") + value(outgoing, "ews_url") +
                    value(outgoing, "username") +
                    (listed.contains(out) ? QString() : QStringLiteral(" (not listed)"));
        }
        accounts.append(text);
    }
    // Makes the order of the accounts irrelevant. The order of the identities within an account
    // still counts.
    accounts.sort();
    return accounts;
}

QString TestKvb::InstallExchangeProfile()
{
    const QString root = m_env->Home() + QStringLiteral(".thunderbird/");
    InstallFixtureProfile(m_env->Home(), QStringLiteral("tb-exchange"),
                          QStringLiteral("/tmp/kavoren-tb-exchange/home/"));
    // Replaces the file from init. Profile0 is now exchange, and tb-real is no longer listed,
    // although its folder is still there.
    WriteFile(root + QStringLiteral("profiles.ini"),
              "[Profile0]\nName=exchange\nIsRelative=1\nPath=tb-exchange\nDefault=1\n\n"
              "[Profile1]\nName=second\nIsRelative=1\nPath=second\n\n"
              "[General]\nStartWithLastProfile=1\nVersion=2\n");
    return root;
}

void TestKvb::maildirFoldersIntoAnMboxStore()
{
    // The fixture's maildir POP3 store into the import folder of Local Folders kept as mbox
    // files: the message must come back in the form Thunderbird reads there.
    const QString root = InstallExchangeProfile();
    QCOMPARE(Kvb({"backup", "--profile", "exchange", "--to", m_target, "--name", "ex"}).Code, 0);
    const Result restore =
        Kvb({"restore", m_target + QStringLiteral("ex.kvb"), "--profile", "second", "--yes",
             "--mail-mode", "import", "--categories", "TB_POP3Folders"});
    QCOMPARE(restore.Code, 0);
    const QString storage = root + QStringLiteral("second/Mail/Local Folders/Kavoren Storage.sbd/");
    // In an mbox store a folder is a file, and its subfolders lie in a folder of the same name
    // with .sbd added. The one file here stands for this import; its name is chosen at run time,
    // so it is read from the disk and used to build the path of the imported Inbox.
    const QStringList imports = QDir(storage).entryList(QDir::Files);
    QCOMPARE(imports.size(), 1);
    const QString inbox = storage + imports[0] + QStringLiteral(".sbd/Inbox");
    // In the maildir source Inbox is a folder with cur below it. Finding a file here shows that
    // the store was converted.
    QVERIFY2(QFileInfo(inbox).isFile(), qPrintable(inbox));
    const QByteArray message = FileBytes(
        root + QStringLiteral("tb-exchange/Mail/pop.example.invalid/Inbox/cur/1767603600000.eml"));
    const QByteArray mbox = FileBytes(inbox);
    // An mbox file starts each message with such a line. The message itself has to follow with the
    // same bytes as the .eml file.
    QVERIFY(mbox.startsWith("From - "));
    QVERIFY(mbox.contains(message));
}

void TestKvb::exchangeAndEmptyStoresRestoreAllAccounts()
{
    // Thunderbird's own Exchange account, a maildir POP3 store and an IMAP account that has
    // downloaded nothing (its store folder holds no file), restored into a profile that has
    // only Local Folders.
    const QString root = InstallExchangeProfile();
    const QStringList source = DescribeAccounts(root + QStringLiteral("tb-exchange/prefs.js"));
    // The Exchange, POP3 and IMAP accounts; Local Folders is left out by DescribeAccounts.
    QCOMPARE(source.size(), 3);
    QVERIFY(source.filter(QStringLiteral("ews erika")).size() == 1);

    const Result backup = Kvb({"backup", "--profile", "exchange", "--to", m_target, "--name", "ex"});
    QCOMPARE(backup.Code, 0);
    const QStringList restoreArgs{"restore", m_target + QStringLiteral("ex.kvb"), "--profile",
                                  "second", "--yes", "--json"};
    const Result restore = Kvb(restoreArgs);
    QCOMPARE(restore.Code, 0);
    // The target had no account of its own, so the lists have to be equal: nothing lost, nothing
    // added, and each identity tied to the same outgoing server as before.
    QCOMPARE(DescribeAccounts(root + QStringLiteral("second/prefs.js")), source);
    const QJsonObject first = QJsonDocument::fromJson(restore.Out.toUtf8()).object();
    QCOMPARE(first[QStringLiteral("accountsAdded")].toInt(), 3);
    QCOMPARE(first[QStringLiteral("accountsReused")].toInt(), 0);
    // No file was restored for this category, since its store is empty. It has to be reported all
    // the same, because its account was.
    QVERIFY(first[QStringLiteral("categories")].toArray().contains(QStringLiteral("TB_IMAPFolders")));
    QVERIFY(first[QStringLiteral("files")].toInt() > 0);
    QVERIFY(first[QStringLiteral("bytes")].toInteger() > 0);

    // The maildir message came back as its own file.
    const QString message = QStringLiteral("Inbox/cur/1767603600000.eml");
    QCOMPARE(FileBytes(root + QStringLiteral("second/Mail/pop.example.invalid/") + message),
             FileBytes(root + QStringLiteral("tb-exchange/Mail/pop.example.invalid/") + message));

    // The same backup again: every account is found in the profile, none is added twice.
    const Result again = Kvb(restoreArgs);
    QCOMPARE(again.Code, 0);
    const QJsonObject second = QJsonDocument::fromJson(again.Out.toUtf8()).object();
    QCOMPARE(second[QStringLiteral("accountsAdded")].toInt(), 0);
    QCOMPARE(second[QStringLiteral("accountsReused")].toInt(), 3);
    // Counting accounts as reused is not enough; they must also have kept their settings and
    // identities.
    QCOMPARE(DescribeAccounts(root + QStringLiteral("second/prefs.js")), source);
}

void TestKvb::scheduledRunsFollowTheFolders()
{
    // Two parameter files for Local Folders, written before its folders change.
    const QString jobs = m_env->Home() + QStringLiteral("jobs/");
    for (const char* name : {"added", "removed"})
        QCOMPARE(Kvb({"params", jobs + QLatin1String(name), "--to", m_target, "--name",
                      QLatin1String(name), "--categories", "TB_LocalFolders"})
                     .Code,
                 0);
    const QString local = m_env->Home() + QStringLiteral(".thunderbird/tb-real/Mail/Local Folders/");
    WriteFile(local + QStringLiteral("Later"),
              "From - Mon Jan 12 10:00:00 2026\r\nSubject: made later\r\n\r\nnew\r\n");

    TRecordingNotifier notices;
    // The parameter file was written when Later did not exist. That the backup holds the folder
    // shows that the run looks at the profile's present folders, not just at those noted in the
    // file.
    const Result added = Kvb({"run", jobs + QStringLiteral("added.kvp")});
    QCOMPARE(added.Code, 0);
    const Result list = Kvb({"list", added.Out.trimmed(), "--json"});
    QStringList folders;
    // One category was chosen, so the first entry is Local Folders; the names come from its first
    // store.
    for (const QJsonValue& folder : QJsonDocument::fromJson(list.Out.toUtf8())
                                        .object()[QStringLiteral("categories")][0]
                                        .toObject()[QStringLiteral("stores")][0]
                                        .toObject()[QStringLiteral("folders")]
                                        .toArray())
        folders.append(folder[QStringLiteral("name")].toString());
    QVERIFY2(folders.contains(QStringLiteral("Later")), qPrintable(folders.join(',')));

    // A folder the file lists that is gone: the backup is made without it, with warnings.
    QVERIFY(QFile::remove(local + QStringLiteral("Inbox.sbd/Projects")));
    QFile::remove(local + QStringLiteral("Inbox.sbd/Projects.msf"));
    const Result removed = Kvb({"run", jobs + QStringLiteral("removed.kvp")});
    // A missing folder does not stop the backup. Out still names the archive, and the code 3 tells
    // a scheduler that something was left out.
    QCOMPARE(removed.Code, 3);
    QVERIFY(QFile::exists(removed.Out.trimmed()));
    QVERIFY2(removed.Err.contains(local + QStringLiteral("Inbox.sbd/Projects")),
             qPrintable(removed.Err));
    using K = TNotificationKind;
    QCOMPARE(notices.Kinds(), QList<K>({K::Success, K::Warnings}));
    QVERIFY(notices.Shown[1].Body.contains(removed.Out.trimmed()));
}

void TestKvb::failedOverrideRestoreLeavesTheProfileAsItWas_data()
{
    // fault is a keyword by which the test chooses what to disturb, message the number that Err
    // must contain. Both disk faults end in the same message, although one strikes during the
    // writing and the other shows beforehand.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("damaged entry") << "damaged" << "[10309]";
    QTest::newRow("disk full while writing") << "full disk" << "[10266]";
    QTest::newRow("too little free space") << "no room" << "[10266]";
}

// The real profile restored over itself, every mail store replaced: a restore that cannot
// complete leaves every file, folder and prefs.js exactly as they were.
void TestKvb::failedOverrideRestoreLeavesTheProfileAsItWas()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    // Level 0 stores the mailboxes as they are, so that the damaged row can find one by its bytes.
    const Result backup = Kvb({"backup", "--to", m_target, "--name", "full", "--level", "0"});
    QCOMPARE(backup.Code, 0);
    const QString archive = m_target + QStringLiteral("full.kvb");
    const QString profile = m_env->Home() + QStringLiteral(".thunderbird/tb-real/");
    const QByteArray prefs = FileBytes(profile + QStringLiteral("prefs.js"));
    if (fault == QLatin1String("damaged")) {
        // A byte of a mailbox that lies after the first stores in the archive (stored as is).
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const QByteArray mailbox = FileBytes(profile + QStringLiteral("Mail/pop.example.invalid/Sent"));
        const qsizetype at = bytes.indexOf(mailbox);
        // An empty mailbox would be found at 0 and prove nothing. More than 10 bytes also ensure
        // that the byte at offset 5 belongs to the mailbox.
        QVERIFY(at > 0 && mailbox.size() > 10);
        bytes[at + 5] = char(bytes[at + 5] ^ 0x55);
        file.seek(0);
        file.write(bytes);
    }
    // A budget of 2000 bytes from which the hook takes the size of each staged write, refusing
    // once the rest is negative. Writes of 1500 and 600 bytes, for example, leave 500 and then
    // -100, so the second one fails. The atomic keeps the count right even if writes come from
    // different threads.
    std::atomic<qint64> room{2000};
    if (fault == QLatin1String("full disk"))
        SetStagedWriteHook([&room](qint64 size) { return (room -= size) >= 0; });
    // Here no write is made to fail; only the free space reported is small, so the restore has to
    // notice the shortage itself.
    if (fault == QLatin1String("no room"))
        SimulateAvailableBytes(4096);
    // Taken after the fault is prepared, directly before the restore.
    const QMap<QString, QByteArray> before = Snapshot(profile);

    const Result restore = Kvb(QStringList{"restore", archive, "--profile", "tb-real"} +
                               kOverrideRestore);
    // Both faults are removed before the first check. A failed check returns at once, and the hook
    // refers to the local variable room, which would be gone by the time a later test writes.
    SetStagedWriteHook({});
    SimulateAvailableBytes(-1);
    QCOMPARE(restore.Code, 1);
    QVERIFY2(restore.Err.contains(message), qPrintable(restore.Err));
    // No room: the message names where the files were to go, not the backup that was read.
    if (message == QLatin1String("[10266]")) {
        // Without the closing slash, so that a message naming the folder itself matches as well as
        // one naming a file below it.
        QVERIFY2(restore.Err.contains(profile.chopped(1)), qPrintable(restore.Err));
        QVERIFY2(!restore.Err.contains(archive), qPrintable(restore.Err));
    }
    const QStringList changed = Differences(Snapshot(profile), before);
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QStringLiteral(", "))));
    QCOMPARE(FileBytes(profile + QStringLiteral("prefs.js")), prefs);
    // Nor may a file of the profile have been moved to the trash on the way to the failure.
    QVERIFY(QDir(m_env->Home() + QStringLiteral(".local/share/Trash")).isEmpty());

    // Once the fault is gone the same restore goes through and leaves nothing behind.
    if (fault == QLatin1String("damaged"))
        return;
    // Only the two disk faults get here, because the damaged archive stays damaged.
    const Result again = Kvb(QStringList{"restore", archive, "--profile", "tb-real"} +
                             kOverrideRestore);
    QCOMPARE(again.Code, 0);
    QVERIFY(StagingFolders(m_env->Home()).isEmpty());
    // The archive was made from this very state, so the Inbox has to be the same after the stores
    // were really replaced.
    QCOMPARE(FileBytes(profile + QStringLiteral("Mail/Local Folders/Inbox")),
             before.value(QStringLiteral("Mail/Local Folders/Inbox")));
}

// A restore killed while it writes leaves the profile as it was; the next restore removes
// what the killed one left.
void TestKvb::killedRestoreLeavesTheProfileAsItWas()
{
    const Result backup = Kvb({"backup", "--to", m_target, "--name", "full"});
    QCOMPARE(backup.Code, 0);
    const QString profile = m_env->Home() + QStringLiteral(".thunderbird/tb-real/");
    const QMap<QString, QByteArray> before = Snapshot(profile);
    const QStringList args = QStringList{"restore", m_target + QStringLiteral("full.kvb"),
                                         "--profile", "tb-real"} +
                             kOverrideRestore;

    // The kill has to hit a process other than the test itself. The test program therefore starts
    // itself a second time, and main sees from the variable set below that it is to run the
    // restore instead of the tests.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Joined with line breaks, at which RunChildRestore splits them again; spaces in paths or
    // options do no harm that way.
    env.insert(QStringLiteral("KAVOREN_KVB_CHILD"), args.join(QLatin1Char('\n')));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // The child reports its first staged write and then sleeps, so the kill falls in the middle of
    // a restore and not before or after it. The wait is limited to 60 seconds in case no report
    // comes.
    QVERIFY(child.waitForReadyRead(60000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("writing"));
    child.kill();
    QVERIFY(child.waitForFinished());

    QVERIFY(!StagingFolders(profile).isEmpty()); // killed while it wrote
    // Files in staging folders may remain at this point; everything else has to be as it was.
    const QStringList changed = Differences(WithoutStaging(Snapshot(profile)), before);
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QStringLiteral(", "))));

    // The same restore again must not stumble over the remains. It has to succeed and clear them
    // away along with its own staging folders.
    const Result next = Kvb(args);
    QCOMPARE(next.Code, 0);
    QVERIFY(StagingFolders(m_env->Home()).isEmpty());
    // The program's own data folder must not keep a file about either restore.
    QVERIFY(QDir(m_env->Home() + QStringLiteral(".local/share/kavoren/restores"))
                .entryList(QDir::Files | QDir::Hidden)
                .isEmpty());
}

void TestKvb::restoreRefusesAnOpenProfile()
{
    const Result backup = Kvb({"backup", "--to", m_target, "--name", "full", "--no-verify"});
    QCOMPARE(backup.Code, 0);
    const QString second = m_env->Home() + QStringLiteral(".thunderbird/second/");
    const QByteArray prefsBefore = FileBytes(second + QStringLiteral("prefs.js"));
    const QStringList restore{"restore", m_target + QStringLiteral("full.kvb"), "--profile",
                              "second", "--yes"};
    {
        // Held to the end of the block, so the refused attempt and the forced one both meet an
        // open profile.
        ForeignLock thunderbird(second + QStringLiteral(".parentlock"));
        QVERIFY(thunderbird.Locked());
        // --yes answers questions; it does not overrule an open profile.
        const Result refused = Kvb(restore);
        QCOMPARE(refused.Code, 1);
        QVERIFY2(refused.Err.contains(QStringLiteral("[10296]")), qPrintable(refused.Err));
        QCOMPARE(FileBytes(second + QStringLiteral("prefs.js")), prefsBefore);
        QVERIFY(!QFile::exists(second + QStringLiteral("abook.sqlite")));

        // The lock is still held; --force is the option that goes ahead in spite of it.
        QCOMPARE(Kvb(restore + QStringList{"--force"}).Code, 0);
        QVERIFY(QFile::exists(second + QStringLiteral("abook.sqlite")));
    }
}

void TestKvb::restoreNamesWhatItCannotWrite_data()
{
    // blocked is a path below the target profile that the test occupies before the restore,
    // message the number expected for it.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<int>("message");
    // A folder stands where the address book goes: nothing can be staged for it.
    QTest::newRow("folder in a file's place") << QStringList{} << "abook.sqlite" << 10319;
    // The signatures' folder would have to be made below a file.
    QTest::newRow("signature folder below a file")
        << QStringList{"--signature-folder", "@blocked/signatures"} << "afile" << 2006;
}

void TestKvb::restoreNamesWhatItCannotWrite()
{
    QFETCH(QStringList, options);
    QFETCH(QString, blocked);
    QFETCH(int, message);
    QCOMPARE(Kvb({"backup", "--to", m_target, "--name", "full", "--no-verify"}).Code, 0);
    const QString second = m_env->Home() + QStringLiteral(".thunderbird/second/");
    // The number tells the two rows apart: for 10319 a folder, which is not even empty, takes the
    // place of the file; for 2006 a file stands where a folder would be needed.
    if (message == 10319)
        QVERIFY(QDir().mkpath(second + blocked + QStringLiteral("/inside")));
    else
        WriteFile(second + blocked, "a file");
    // QtTest calls the data function before init, when the scratch home does not exist yet. The
    // row therefore holds a placeholder, and the full path is put in here.
    options.replaceInStrings(QStringLiteral("@blocked"), second + blocked);
    // The obstacle made above belongs to the state that has to be kept, so the snapshot follows
    // it.
    const QMap<QString, QByteArray> before = Snapshot(second);
    const Result refused = Kvb(QStringList{"restore", m_target + QStringLiteral("full.kvb"),
                                           "--profile", "second", "--yes"} +
                               options);
    QCOMPARE(refused.Code, 1);
    // The message names the place in the target, not the backup, and nothing was changed.
    QVERIFY2(refused.Err.contains(QStringLiteral("[%1]").arg(message)) &&
                 refused.Err.contains(second + blocked),
             qPrintable(refused.Err));
    QVERIFY2(!refused.Err.contains(QStringLiteral("full.kvb")), qPrintable(refused.Err));
    // Staging folders are not filtered out here, so a file left in one would count as a
    // difference.
    QCOMPARE(Differences(before, Snapshot(second)), QStringList());
}

void TestKvb::technicalDetailOnlyWhenVerbose()
{
    // A profile listed but never started: the user reads the numbered message; what the
    // program knows beyond it (the folder it looked at) is logged only with --verbose.
    WriteProfilesIni(m_env->Home(), QStringLiteral("fresh"), QStringLiteral("fresh"));
    // The folder is there but empty, as for a profile that Thunderbird has listed and not yet
    // filled.
    QDir().mkpath(m_env->Home() + QStringLiteral(".thunderbird/fresh"));
    // A message handler is a plain function pointer, so the lambda cannot capture anything and
    // needs a static list. Being static, the list outlives the call and is cleared before use.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    const Result quiet = Kvb({"backup", "--profile", "fresh", "--to", m_target});
    // A copy of the state after the first run, because logged goes on collecting during the
    // second. The detail is shown to be missing from this copy, so finding it in logged afterwards
    // proves that the verbose run wrote it.
    const QStringList quietLog = logged;
    const Result verbose = Kvb({"backup", "--profile", "fresh", "--to", m_target, "--verbose"});
    // Put back before the checks, since a failed one returns and would leave this handler in place
    // for later tests.
    qInstallMessageHandler(previous);

    for (const Result& result : {quiet, verbose}) {
        QCOMPARE(result.Code, 1);
        QVERIFY2(result.Err.contains(QStringLiteral("[10316]")), qPrintable(result.Err));
        // The folder stays out of the message for the user even with --verbose; the detail belongs
        // in the log.
        QVERIFY(!result.Err.contains(QStringLiteral(".thunderbird/fresh")));
    }
    QVERIFY(!quietLog.join('\n').contains(QStringLiteral("profile not started yet")));
    QVERIFY(logged.join('\n').contains(QStringLiteral("profile not started yet")));
}

// The child of killedRestoreLeavesTheProfileAsItWas: runs the restore, announces its first
// write and waits there to be killed.
static int RunChildRestore(const QString& args)
{
    SetStagedWriteHook([](qint64) {
        std::fputs("writing\n", stdout);
        // Output to a pipe is buffered, so without the flush the line would stay in this process
        // and the parent would wait in vain.
        std::fflush(stdout);
        // Longer than the 60 seconds the parent waits, so the write cannot go on before the kill.
        // If the parent has ended early, the child still wakes up and finishes by itself.
        QThread::sleep(120);
        return true;
    });
    return RunKvbInProcess(args.split(QLatin1Char('\n'))).Code;
}

// Written out instead of using a QtTest macro, because the program has two roles: the test run,
// and the child that killedRestoreLeavesTheProfileAsItWas starts.
int main(int argc, char** argv)
{
    // Asked first, so that the child does not run the tests, one of which would start a further
    // child.
    const QString childArgs = qEnvironmentVariable("KAVOREN_KVB_CHILD");
    if (!childArgs.isEmpty())
        return RunChildRestore(childArgs);
    QCoreApplication app(argc, argv);
    TestKvb test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestKvb.moc"
