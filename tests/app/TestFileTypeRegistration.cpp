#include "app/FileTypeRegistration.h"
#include "platform/Processes.h"
#include "util/ScratchEnvironment.h"

#include <QFile>
#include <QTest>

namespace {

// Records the programs the registration runs instead of running them.
class TRecordingProcesses : public IProcesses
{
public:
    QStringList Runs;
    QStringList RunningProgramFiles() override { return {}; }
    bool IsFileLockedByOtherProcess(const QString&) override { return false; }
    bool RunProgram(const QString& program, const QStringList& args) override
    {
        Runs.append(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        return false; // a missing tool must not make the registration fail
    }
};

} // namespace

class TestFileTypeRegistration : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        auto processes = std::make_unique<TRecordingProcesses>();
        m_processes = processes.get();
        InstallProcesses(std::move(processes));
    }
    void cleanup()
    {
        InstallProcesses(nullptr);
        m_env.reset();
    }

    void desktopCachesAreRebuilt()
    {
        QVERIFY(RegisterFileType(QStringLiteral(".kvb"), QStringLiteral("Kavoren"), 1,
                                 QStringLiteral("%1"), QStringLiteral("/opt/kavoren")));
        const QString data = m_env->Home() + QStringLiteral(".local/share/");
        QCOMPARE(m_processes->Runs,
                 QStringList({QStringLiteral("update-mime-database ") + data + "mime",
                              QStringLiteral("update-desktop-database ") + data + "applications"}));
        QVERIFY(FileTypeMimeFile(QStringLiteral(".kvb")).startsWith(data + "mime/packages/"));
        QVERIFY(FileTypeDesktopFile(QStringLiteral(".kvb")).startsWith(data + "applications/"));
        QVERIFY(IsFileTypeRegistered(QStringLiteral(".kvb"), QStringLiteral("/opt/kavoren")));
    }

    void registerThenQuery_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::newRow("plain") << "/opt/kavoren/bin/kavoren";
        QTest::newRow("blanks") << "/home/u/My Programs/kavoren";
        QTest::newRow("quote, dollar, backslash, percent")
            << "/home/u/we\"ird $dir\\50%/kavoren";
    }
    void registerThenQuery()
    {
        QFETCH(QString, exe);
        QVERIFY(!IsFileTypeRegistered(QStringLiteral(".kvb"), exe));
        QVERIFY(RegisterFileType(QStringLiteral(".kvb"), QStringLiteral("Kavoren"), 1,
                                 QStringLiteral("%1"), exe));
        QVERIFY(IsFileTypeRegistered(QStringLiteral(".kvb"), exe));
        // Letter case of the program path does not matter; another program does.
        QVERIFY(IsFileTypeRegistered(QStringLiteral(".kvb"), exe.toUpper()));
        QVERIFY(!IsFileTypeRegistered(QStringLiteral(".kvb"), QStringLiteral("/usr/bin/other")));
        // One extension does not register the other.
        QVERIFY(!IsFileTypeRegistered(QStringLiteral(".kvp"), exe));
        QVERIFY(FileTypeDesktopFile(QStringLiteral(".kvb")).startsWith(m_env->Home()));
    }

    void filesFollowTheDesktopFormats()
    {
        const QString exe = QStringLiteral("/opt/k v/kavoren");
        QVERIFY(RegisterFileType(QStringLiteral(".kvp"), QStringLiteral("Kavoren"), 2,
                                 QStringLiteral("%1"), exe));
        QFile desktop(FileTypeDesktopFile(QStringLiteral(".kvp")));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(desktop.readAll());
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(entry.contains(QStringLiteral("\nExec=\"/opt/k v/kavoren\" %f\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/x-kavoren-kvp;\n")));
        QFile mime(FileTypeMimeFile(QStringLiteral(".kvp")));
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(mime.readAll());
        QVERIFY(xml.contains(QStringLiteral("<mime-type type=\"application/x-kavoren-kvp\">")));
        QVERIFY(xml.contains(QStringLiteral("<glob pattern=\"*.kvp\"/>")));
    }

    void entryForAnotherProgramIsNotOurs()
    {
        QVERIFY(RegisterFileType(QStringLiteral(".kvb"), QStringLiteral("Kavoren"), 1,
                                 QStringLiteral("%1"), QStringLiteral("/old/place/kavoren")));
        QVERIFY(!IsFileTypeRegistered(QStringLiteral(".kvb"), QStringLiteral("/new/kavoren")));
        // The path must start the command, not merely occur in it.
        QVERIFY(!IsFileTypeRegistered(QStringLiteral(".kvb"), QStringLiteral("place/kavoren")));
    }

    void unwritableDataFolderFails()
    {
        // A file where the applications folder should be: the entry cannot be written.
        const QString dir = FileTypeDesktopFile(QStringLiteral(".kvb"));
        const QString apps = dir.left(dir.lastIndexOf(QLatin1Char('/')));
        QDir().mkpath(apps.left(apps.lastIndexOf(QLatin1Char('/'))));
        QFile blocker(apps);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!RegisterFileType(QStringLiteral(".kvb"), QStringLiteral("Kavoren"), 1,
                                  QStringLiteral("%1"), QStringLiteral("/opt/kavoren")));
        QVERIFY(!IsFileTypeRegistered(QStringLiteral(".kvb"), QStringLiteral("/opt/kavoren")));
    }

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    TRecordingProcesses* m_processes = nullptr;
};

QTEST_GUILESS_MAIN(TestFileTypeRegistration)
#include "TestFileTypeRegistration.moc"
