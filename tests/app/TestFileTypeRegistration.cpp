/*
 * Registers the extensions .kvb and .kvp for a program and checks the desktop, MIME and icon files
 * that this leaves in the user's data folder. init() moves that folder into a scratch home and
 * installs a recorder in place of real processes, so the cache tools are noted but not run.
 * RegisterFileType() writes, IsFileTypeRegistered() reads back, and the two have to agree on
 * quoting and on which program an entry belongs to. Both types share one launcher, so the outcome
 * of a call depends on what was registered before.
 */
#include "app/FileTypeRegistration.h"
#include "platform/Processes.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// A file that cannot be opened gives "<missing>", which a failed comparison then prints and which
// is not mistaken for an empty file.
QString FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                          : QStringLiteral("<missing>");
}

// A data file that the installation puts in place and the registration writes for the user.
QString SharedDataFile(const QString& name)
{
    return FileText(QStringLiteral(KAVOREN_TEST_DATA "/../../resources/desktop/") + name);
}

// Records the programs the registration runs instead of running them.
class TRecordingProcesses : public IProcesses
{
public:
    // In the order of the calls, each as program and arguments joined by blanks, for example
    // "update-mime-database /home/u/.local/share/mime".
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
        // Taken before the move, after which the local pointer is null. The recorder belongs to
        // InstallProcesses() from then on, so m_processes is not to be used after cleanup().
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
        // Succeeds although the recorder answers false for both tools: the caches are an extra,
        // and the written files decide the result.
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
        // In a desktop entry's Exec line a quote, a dollar sign and a backslash need escaping
        // inside quotes, and a percent sign is doubled. This path has all four, so the query finds
        // it again only if it undoes what the registration wrote.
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
        // What an earlier version wrote: a hidden entry of its own for each type.
        const QString legacy = m_env->Home() + ".local/share/applications/kavoren-kvp.desktop";
        QDir().mkpath(QFileInfo(legacy).absolutePath());
        QFile old(legacy);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[Desktop Entry]\nType=Application\nName=Kavoren\nNoDisplay=true\n");
        old.close();

        QVERIFY(RegisterFileType(QStringLiteral(".kvp"), QStringLiteral("Kavoren"), 2,
                                 QStringLiteral("%1"), exe));
        // The registration removes it; left alone it would remain as a second entry beside the
        // shared launcher.
        QVERIFY(!QFile::exists(legacy));
        const QString entry = FileText(FileTypeDesktopFile(QStringLiteral(".kvp")));
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // The "%1" given above is written as %f, the desktop format's field for one file, and the
        // blank in the path calls for the quotes. The line breaks around the text make sure that
        // the whole line matches.
        QVERIFY(entry.contains(QStringLiteral("\nExec=\"/opt/k v/kavoren\" %f\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/x-kavoren-kvp;\n")));
        // Shown in the menus, with the program's icon, which is put in place for the user.
        QVERIFY(!entry.contains(QStringLiteral("NoDisplay")));
        QVERIFY(entry.contains(QStringLiteral("\nIcon=") + DesktopAppId() + QLatin1Char('\n')));
        QVERIFY(FileTypeIconFile().endsWith("/icons/hicolor/scalable/apps/" + DesktopAppId() +
                                            ".svg"));
        QCOMPARE(FileText(FileTypeIconFile()), SharedDataFile(DesktopAppId() + ".svg"));
        // The type as an installation defines it, with its describing comment.
        const QString xml = FileText(FileTypeMimeFile(QStringLiteral(".kvp")));
        QCOMPARE(xml, SharedDataFile(QStringLiteral("kavoren-kvp.xml")));
        QVERIFY(xml.contains(QStringLiteral("<mime-type type=\"application/x-kavoren-kvp\">")));
        QVERIFY(xml.contains(QStringLiteral("<glob pattern=\"*.kvp\"/>")));
        QVERIFY(xml.contains(QStringLiteral("<icon name=\"") + DesktopAppId() + "\"/>"));

        // One launcher for both types; the installed one differs only in its command and types.
        QVERIFY(RegisterFileType(QStringLiteral(".kvb"), QStringLiteral("Kavoren"), 1,
                                 QStringLiteral("%1"), exe));
        const QString both = FileText(FileTypeDesktopFile(QStringLiteral(".kvb")));
        // The second type is added behind the first, so the order is that of the calls: kvp, then
        // kvb. A rewrite from nothing would lose .kvp here.
        QVERIFY(both.contains(
            QStringLiteral("\nMimeType=application/x-kavoren-kvp;application/x-kavoren-kvb;\n")));
        QVERIFY(IsFileTypeRegistered(QStringLiteral(".kvp"), exe));
        QVERIFY(IsFileTypeRegistered(QStringLiteral(".kvb"), exe));
        // Takes a copy and cuts the two lines with the line break before them, so no empty lines
        // remain. What is left must equal the installed launcher, which guards against the two
        // drifting apart.
        const auto withoutCommand = [](QString text) {
            text.remove(QRegularExpression(QStringLiteral("\n(Exec|MimeType)=[^\n]*")));
            return text;
        };
        QCOMPARE(withoutCommand(both),
                 withoutCommand(SharedDataFile(DesktopAppId() + QStringLiteral(".desktop"))));

        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validator.isEmpty()) {
            QProcess validate;
            validate.start(validator, {FileTypeDesktopFile(QStringLiteral(".kvb"))});
            QVERIFY(validate.waitForFinished(30000));
            // readAll() gives only the standard output, so the error output is added. A mere
            // warning with exit code 0 fails the test as well.
            const QByteArray out = validate.readAll() + validate.readAllStandardError();
            QVERIFY2(validate.exitCode() == 0 && out.isEmpty(), out.constData());
        }
    }

    void anotherProgramStartsTheLauncherAfresh()
    {
        QVERIFY(RegisterFileType(QStringLiteral(".kvb"), QStringLiteral("Kavoren"), 1,
                                 QStringLiteral("%1"), QStringLiteral("/old/kavoren")));
        // The launcher holds one command, so it cannot serve /old for .kvb and /new for .kvp. The
        // later call wins, and .kvb ends up registered for neither program.
        QVERIFY(RegisterFileType(QStringLiteral(".kvp"), QStringLiteral("Kavoren"), 2,
                                 QStringLiteral("%1"), QStringLiteral("/new/kavoren")));
        QVERIFY(IsFileTypeRegistered(QStringLiteral(".kvp"), QStringLiteral("/new/kavoren")));
        QVERIFY(!IsFileTypeRegistered(QStringLiteral(".kvb"), QStringLiteral("/new/kavoren")));
        QVERIFY(!IsFileTypeRegistered(QStringLiteral(".kvb"), QStringLiteral("/old/kavoren")));
    }

    void extensionWithoutDataIsRefused()
    {
        // A refusal must leave nothing behind: there is no launcher at all afterwards, as the home
        // was empty at the start.
        QVERIFY(!RegisterFileType(QStringLiteral(".dmb"), QStringLiteral("Other"), 1,
                                  QStringLiteral("%1"), QStringLiteral("/opt/kavoren")));
        QVERIFY(!QFile::exists(FileTypeDesktopFile(QStringLiteral(".dmb"))));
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
        // Cutting at the last slash twice: ".../applications/x.desktop" gives the folder, then its
        // parent. Only the parent is created, which leaves the name applications free for the
        // file.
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
