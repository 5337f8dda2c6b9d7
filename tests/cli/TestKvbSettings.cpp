// kvb only reads the settings: a scheduled run must not overwrite what an open options dialog
// is editing. Every command leaves the settings store's bytes and modification time alone.

#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "util/FileStamp.h"
#include "util/KvbRun.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The key begins and ends with a backslash, so a subkey can be appended as it stands, as in kKey +
// "Messages\\".
const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
constexpr RootKey kCU = RootKey::CurrentUser;

using Result = TKvbResult;

Result Kvb(const QStringList& args)
{
    return RunKvbInProcess(args);
}

// Creates missing parent folders first, since QFile::open does not. Returns false when the file
// cannot be opened or the write falls short; empty bytes succeed (0 == 0), which the empty Trash
// needs.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A profile as Thunderbird leaves it after its first start, with a message in the inbox.
bool InstallProfile(const QString& home)
{
    // Home() is joined without a separator here and in Backups(), so it has to end in a slash.
    const QString root = home + QStringLiteral(".thunderbird/");
    const QString local = root + QStringLiteral("main/Mail/Local Folders");
    // With IsRelative=1, Path=main means the folder main beside profiles.ini, where the mail files
    // and prefs.js go. The chain stops at the first file that fails, and init then fails.
    return WriteFile(root + QStringLiteral("profiles.ini"),
                     "[Profile0]\nName=main\nIsRelative=1\nPath=main\nDefault=1\n\n"
                     "[General]\nStartWithLastProfile=1\nVersion=2\n") &&
           WriteFile(local + QStringLiteral("/Inbox"),
                     "From - Mon Jan  1 00:00:00 2024\nSubject: hello\n\nbody\n") &&
           WriteFile(local + QStringLiteral("/Trash"), "") &&
           WriteFile(root + QStringLiteral("main/prefs.js"),
                     QStringLiteral(
                         "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
                         "user_pref(\"mail.accountmanager.localfoldersserver\", \"server1\");\n"
                         "user_pref(\"mail.account.account1.server\", \"server1\");\n"
                         "user_pref(\"mail.server.server1.directory\", \"%1\");\n"
                         "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
                         "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
                         "user_pref(\"mail.server.server1.type\", \"none\");\n")
                         .arg(local)
                         .toUtf8());
}

} // namespace

// init gives each data row its own scratch home with one profile, so no row sees files of an
// earlier one; a row that needs a backup or a job file makes it through its "prepare" arguments.
class TestKvbSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandLeavesTheStoreAlone_data();
    void commandLeavesTheStoreAlone();
    void missingStoreStaysMissing();

private:
    QString Backups() const { return m_env->Home() + QStringLiteral("backups/"); }
    // Replaces the placeholders "<backups>", "<backup>" and "<job>" with their paths.
    QStringList Expand(QStringList args) const;

    std::unique_ptr<ScratchEnvironment> m_env;
};

void TestKvbSettings::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallRegistry(nullptr);
    QVERIFY(InstallProfile(m_env->Home()));
}

void TestKvbSettings::cleanup()
{
    InstallRegistry(nullptr);
    m_env.reset();
}

// QtTest calls the _data function before init, when there is no home folder yet, so the table
// holds placeholders and the test fills them in here. An argument is replaced only when it matches
// as a whole; args is a copy, so the caller's list keeps its placeholders.
QStringList TestKvbSettings::Expand(QStringList args) const
{
    for (QString& arg : args) {
        if (arg == QLatin1String("<backups>"))
            arg = Backups();
        else if (arg == QLatin1String("<backup>"))
            arg = Backups() + QStringLiteral("mail.kvb");
        else if (arg == QLatin1String("<job>"))
            arg = m_env->Home() + QStringLiteral("nightly.kvp");
    }
    return args;
}

void TestKvbSettings::commandLeavesTheStoreAlone_data()
{
    QTest::addColumn<QStringList>("prepare"); // run first, before the store is looked at
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // The name has to stay "mail": Expand turns "<backup>" into mail.kvb in the same folder.
    const QStringList backup{"backup", "--to", "<backups>", "--name", "mail"};
    QTest::newRow("profiles") << QStringList{} << QStringList{"profiles"} << 0;
    QTest::newRow("profiles --json") << QStringList{} << QStringList{"profiles", "--json"} << 0;
    QTest::newRow("backup") << QStringList{} << backup << 0;
    QTest::newRow("info") << backup << QStringList{"info", "<backup>"} << 0;
    QTest::newRow("list") << backup << QStringList{"list", "<backup>"} << 0;
    QTest::newRow("test") << backup << QStringList{"test", "<backup>"} << 0;
    QTest::newRow("params") << QStringList{} << QStringList{"params",    "<job>",  "--to",
                                                            "<backups>", "--name", "Nightly"}
                            << 0;
    QTest::newRow("run") << QStringList{"params", "<job>", "--to", "<backups>", "--name", "Nightly"}
                         << QStringList{"run", "<job>"} << 0;
    // No profile is called nobody, so this row covers a command that ends in an error.
    QTest::newRow("refused backup")
        << QStringList{} << QStringList{"backup", "--profile", "nobody"} << 1;
}

void TestKvbSettings::commandLeavesTheStoreAlone()
{
    QFETCH(QStringList, prepare);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    // Runs before the store is set up, so whatever it does to the settings is not part of the
    // comparison.
    if (!prepare.isEmpty()) {
        const Result prepared = Kvb(Expand(prepare));
        QVERIFY2(prepared.Code == 0, qPrintable(prepared.Err));
    }

    // The store as a window left it: some values missing (a window's load would write them),
    // one out of range (a window's save would correct it), a message turned off in the message
    // itself (a window's save with the box checked would delete the flag).
    QVERIFY(DeleteKey(kCU, kKey));
    QVERIFY(WriteInteger(kCU, kKey, QStringLiteral("CompressionLevel"), 12));
    QVERIFY(WriteBool(kCU, kKey, QStringLiteral("ShowAppActiveMsg"), true));
    QVERIFY(WriteInteger(kCU, kKey + QStringLiteral("Messages\\"), QStringLiteral("10256"), 0));
    QVERIFY(WriteString(kCU, kKey, QStringLiteral("RecentBackupFolder"),
                        m_env->Home() + QStringLiteral("elsewhere")));
    // Comes after the last write, which would renew the file's time, and before the stamp, so that
    // a rewrite with the same bytes still shows as a changed time.
    QVERIFY(AgeFile(m_env->RegistryFile()));
    const FileStamp before = FileStamp::Of(m_env->RegistryFile());
    // A store missing both before and after would prove nothing about the command.
    QVERIFY(before.Exists);

    const Result result = Kvb(Expand(args));
    // A command that stopped early would leave the store alone too; the exit code shows that it
    // went the expected way.
    QVERIFY2(result.Code == code, qPrintable(QString::number(result.Code) + ": " + result.Err));

    const FileStamp after = FileStamp::Of(m_env->RegistryFile());
    QVERIFY2(after == before, qPrintable(Describe(before) + " / " + Describe(after)));
}

void TestKvbSettings::missingStoreStaysMissing()
{
    // init writes a profile but no settings, so the test starts without a store file.
    QVERIFY(!QFile::exists(m_env->RegistryFile()));
    const Result profiles = Kvb({"profiles"});
    QCOMPARE(profiles.Code, 0);
    // The profile's name from profiles.ini shows that the command did its reading without a store.
    QVERIFY(profiles.Out.contains(QStringLiteral("main")));
    const Result backup = Kvb({"backup", "--to", Backups(), "--name", "first"});
    QVERIFY2(backup.Code == 0, qPrintable(backup.Err));
    QVERIFY(QFile::exists(Backups() + QStringLiteral("first.kvb")));
    QVERIFY(!QFile::exists(m_env->RegistryFile()));
}

QTEST_GUILESS_MAIN(TestKvbSettings)
#include "TestKvbSettings.moc"
