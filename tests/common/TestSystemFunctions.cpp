#include "common/RegistryFunctions.h"
#include "common/SystemFunctions.h"
#include "common/WindowsVersion.h"
#include "platform/Shell.h"
#include "platform/unix/FileRegistry.h"
#include "util/ScratchEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QtTest>

namespace {

void MakeFile(const QString& path, const QByteArray& content = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Records what would have been handed to the desktop.
class TRecordingShell : public IShell
{
public:
    QList<QUrl> Opened;
    bool Answer = true;
    bool OpenUrl(const QUrl& url) override
    {
        Opened.append(url);
        return Answer;
    }
    QString BrowseForFolder(const QString&, const QString& start) override { return start; }
};

const QString kShellFolders =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\");

} // namespace

class TestSystemFunctions : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchEnvironment> m_env;
    TRecordingShell* m_shell = nullptr;

    QString Home() const { return m_env->Home(); }

private slots:
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(std::make_unique<TFileRegistry>(m_env->RegistryFile()));
        auto shell = std::make_unique<TRecordingShell>();
        m_shell = shell.get();
        InstallShell(std::move(shell));
    }
    void cleanup()
    {
        InstallShell(nullptr);
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void windowsVersionTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("kind");
        QTest::newRow("0") << 0 << "wvOther" << "Unknown" << 0;
        QTest::newRow("1") << 1 << "wv95" << "Windows 95" << 1;
        QTest::newRow("2") << 2 << "wv98" << "Windows 98" << 1;
        QTest::newRow("3") << 3 << "wvME" << "Windows ME" << 1;
        QTest::newRow("4") << 4 << "wvNT" << "Windows NT" << 2;
        QTest::newRow("5") << 5 << "wv2000" << "Windows 2000" << 2;
        QTest::newRow("6") << 6 << "wvXP" << "Windows XP" << 2;
        QTest::newRow("7") << 7 << "wvVista" << "Windows Vista" << 2;
        QTest::newRow("8") << 8 << "wvWin7" << "Windows 7" << 2;
        QTest::newRow("9") << 9 << "wvLinux" << "Linux" << 0;
    }
    void windowsVersionTable()
    {
        QFETCH(int, code);
        QFETCH(QString, stored);
        QFETCH(QString, display);
        QFETCH(int, kind);
        QCOMPARE(WindowsVersionStoredText(uint8_t(code)), stored);
        QCOMPARE(int(WindowsVersionFromStoredText(stored)), code);
        QCOMPARE(int(WindowsVersionFromStoredText(stored.toUpper())), code);
        QCOMPARE(WindowsVersionDisplayText(uint8_t(code)), display);
        QCOMPARE(PlatformKindOf(uint8_t(code)), kind);
    }

    void unknownWindowsVersions()
    {
        QCOMPARE(int(WindowsVersionFromStoredText("wvWin11")), 0);
        QCOMPARE(int(WindowsVersionFromStoredText("")), 0);
        QCOMPARE(int(WindowsVersionFromStoredText(" wvXP")), 0);
        QCOMPARE(WindowsVersionStoredText(42), QStringLiteral("wvOther"));
        QCOMPARE(WindowsVersionDisplayText(42), QStringLiteral("Unknown"));
        QCOMPARE(PlatformKindOf(42), 0);
    }

    void windowsVersionOfSystem_data()
    {
        QTest::addColumn<bool>("nt");
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::addColumn<uint>("build");
        QTest::addColumn<int>("code");
        QTest::newRow("95") << false << 4u << 0u << (0x0400u << 16 | 950) << 1;
        QTest::newRow("98") << false << 4u << 10u << (0x040Au << 16 | 1998) << 2;
        QTest::newRow("ME") << false << 4u << 90u << (0x045Au << 16 | 3000) << 3;
        QTest::newRow("NT 4") << true << 4u << 0u << 1381u << 4;
        QTest::newRow("2000") << true << 5u << 0u << 2195u << 5;
        QTest::newRow("XP") << true << 5u << 1u << 2600u << 6;
        QTest::newRow("2003") << true << 5u << 2u << 3790u << 6;
        QTest::newRow("Vista") << true << 6u << 0u << 6000u << 7;
        QTest::newRow("7") << true << 6u << 1u << 7600u << 8;
        QTest::newRow("8") << true << 6u << 2u << 9200u << 8;
        QTest::newRow("10") << true << 10u << 0u << 19045u << 8;
    }
    void windowsVersionOfSystem()
    {
        QFETCH(bool, nt);
        QFETCH(uint, major);
        QFETCH(uint, minor);
        QFETCH(uint, build);
        QFETCH(int, code);
        QCOMPARE(int(WindowsVersionCodeOf(nt, major, minor, build)), code);
    }

    void thisSystem()
    {
        QCOMPARE(int(GetWindowsVersionCode()), int(wvLinux));
        QCOMPARE(GetPlatformKind(), 0);
    }

    void fileVersionOfForeignProgram()
    {
        const QString folder = Home() + "opt/thunderbird/";
        MakeFile(folder + "thunderbird", "#!/bin/sh\n");
        MakeFile(folder + "application.ini",
                 "[App]\nVendor=Mozilla\nName=Thunderbird\nVersion=115.3.1esr\nBuildID=1\n\n"
                 "[Gecko]\nVersion=115.3.1\n");
        QVERIFY(QDir().mkpath(Home() + "bin"));
        QVERIFY(QFile::link(folder + "thunderbird", Home() + "bin/thunderbird"));
        QCOMPARE(GetFileVersion(folder + "thunderbird").ToString(), QStringLiteral("115.3.1.0"));
        QCOMPARE(GetFileVersion(Home() + "bin/thunderbird").ToString(),
                 QStringLiteral("115.3.1.0"));
        MakeFile(folder + "application.ini", "[Gecko]\nVersion=9\n[App]\nversion = 128.5.2.7\n");
        QCOMPARE(GetFileVersion(folder + "thunderbird").ToString(), QStringLiteral("128.5.2.7"));
        // Nothing declared, or no such file.
        MakeFile(folder + "application.ini", "[Gecko]\nVersion=115.0\n");
        QCOMPARE(GetFileVersion(folder + "thunderbird").ToString(), QStringLiteral("0.0.0.0"));
        QCOMPARE(GetFileVersion(Home() + "bin/missing").ToString(), QStringLiteral("0.0.0.0"));
        MakeFile(Home() + "lonely", "x");
        QCOMPARE(GetFileVersion(Home() + "lonely").ToString(), QStringLiteral("0.0.0.0"));
    }

    void fileVersionOfOwnProgram()
    {
        QCOMPARE(GetFileVersion(QCoreApplication::applicationFilePath()),
                 TVersion(QStringLiteral(KAVOREN_VERSION_TEXT)));
    }

    void specialFolders()
    {
        QCOMPARE(DesktopFolder(), Home() + "Desktop/");
        QCOMPARE(DocumentsFolder(), Home() + "Documents/");
        QCOMPARE(FavoritesFolder(), QString());
        QCOMPARE(AppDataFolder(), Home() + ".local/share/");
        QCOMPARE(LocalAppDataFolder(), Home() + ".local/share/");
    }

    void tempFolder()
    {
        const QByteArray saved = qgetenv("TMPDIR");
        QVERIFY(QDir().mkpath(Home() + "Temp/Real"));
        QVERIFY(QFile::link(Home() + "Temp/Real", Home() + "tmp-link"));
        qputenv("TMPDIR", "%USERPROFILE%/tmp-link");
        const QString temp = TempFolder();
        qunsetenv("TMPDIR");
        const QString fallback = TempFolder();
        qputenv("TMPDIR", saved);
        QCOMPARE(temp, QFileInfo(Home() + "Temp/Real").canonicalFilePath() + '/');
        QCOMPARE(fallback, QFileInfo("/tmp").canonicalFilePath() + '/');
    }

    void appDataRedirectedInRegistry()
    {
        QVERIFY(QDir().mkpath(Home() + "Roaming"));
        QVERIFY(WriteString(RootKey::CurrentUser, kShellFolders, "AppData", Home() + "Roaming"));
        QVERIFY(WriteString(RootKey::CurrentUser, kShellFolders, "Local AppData",
                            Home() + "missing"));
        QCOMPARE(AppDataFolder(), Home() + "Roaming/");
        QCOMPARE(LocalAppDataFolder(), Home() + ".local/share/"); // not an existing folder
    }

    void readingFoldersWritesNothing()
    {
        AppDataFolder();
        LocalAppDataFolder();
        QVERIFY(!KeyExists(RootKey::CurrentUser, kShellFolders));
    }

    void openDocument()
    {
        MakeFile(Home() + "report file.txt");
        QVERIFY(OpenDocument(Home() + "report file.txt"));
        QVERIFY(OpenDocument("https://www.example.com/page?x=1"));
        QVERIFY(SendMailTo("support@example.com"));
        QVERIFY(!OpenDocument(QString()));
        QCOMPARE(m_shell->Opened,
                 QList<QUrl>({QUrl::fromLocalFile(Home() + "report file.txt"),
                              QUrl("https://www.example.com/page?x=1"),
                              QUrl("mailto:support@example.com")}));
        m_shell->Answer = false;
        QVERIFY(!OpenDocument(Home()));
        QCOMPARE(m_shell->Opened.last(), QUrl::fromLocalFile(Home()));
    }

    void showHtmlHelp()
    {
        const QString program = Home() + "program/";
        MakeFile(program + "Help/options-page-test.html", "<html/>");
        MakeFile(program + "Help/index.html", "<html/>");
        QVERIFY(ShowHtmlHelp(program + "Help.chm", "options-page-test.html#proxy"));
        QUrl expected = QUrl::fromLocalFile(program + "Help/options-page-test.html");
        expected.setFragment("proxy");
        QCOMPARE(m_shell->Opened.last(), expected);
        // The help folder itself, and the index page for an empty topic.
        QVERIFY(ShowHtmlHelp(program + "Help/", QString()));
        QCOMPARE(m_shell->Opened.last(), QUrl::fromLocalFile(program + "Help/index.html"));
        QVERIFY(ShowHtmlHelp(program + "Help", "options-page-test.html"));
        QCOMPARE(m_shell->Opened.last(),
                 QUrl::fromLocalFile(program + "Help/options-page-test.html"));
        // Pages are found without regard to letter case ("Index.html" from the help menu).
        QVERIFY(ShowHtmlHelp(program + "Help.chm", "Index.html#Backup"));
        expected = QUrl::fromLocalFile(program + "Help/index.html");
        expected.setFragment("Backup");
        QCOMPARE(m_shell->Opened.last(), expected);
        // A page that is not there opens nothing, nor does a topic that leaves the folder.
        MakeFile(program + "outside.html", "<html/>");
        const qsizetype opened = m_shell->Opened.size();
        QVERIFY(!ShowHtmlHelp(program + "Help.chm", "no-such-page-anywhere.html#x"));
        QVERIFY(!ShowHtmlHelp(program + "Other.chm", "options-page-test.html"));
        QVERIFY(!ShowHtmlHelp(program + "Help.chm", "../outside.html"));
        QVERIFY(!ShowHtmlHelp(QString(), "index.html"));
        QCOMPARE(m_shell->Opened.size(), opened);
    }

    void browseForFolderGoesToTheShell()
    {
        QCOMPARE(BrowseForFolder("title", "/start/"), QStringLiteral("/start/"));
    }

    void jpegResource()
    {
        // A resource file made here with Qt's resource compiler: one good picture, one damaged.
        const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
        if (!QFileInfo(rcc).isExecutable())
            QSKIP("Qt's resource compiler is not installed");
        QVERIFY(QDir().mkpath(Home() + "res"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(Home() + "res/good.jpg", "JPG"));
        MakeFile(Home() + "res/bad.jpg", "not a JPEG at all");
        MakeFile(Home() + "res/pictures.qrc",
                 "<RCC><qresource prefix=\"/pictures\"><file>good.jpg</file><file>bad.jpg</file>"
                 "</qresource></RCC>");
        QCOMPARE(QProcess::execute(rcc, {"--binary", Home() + "res/pictures.qrc", "-o",
                                         Home() + "res/pictures.rcc"}),
                 0);
        QVERIFY(QResource::registerResource(Home() + "res/pictures.rcc"));
        const QImage good = LoadJpegResource("good");
        const QImage bad = LoadJpegResource("bad");
        QVERIFY(QResource::unregisterResource(Home() + "res/pictures.rcc"));
        QCOMPARE(good.size(), QSize(40, 30));
        QVERIFY(bad.isNull());
    }

    void missingJpegResource()
    {
        QVERIFY(LoadJpegResource("no-such-picture").isNull());
        QVERIFY(LoadJpegResource(QString()).isNull());
    }

    void waitSeconds()
    {
        QElapsedTimer timer;
        timer.start();
        WaitSeconds(0);
        WaitSeconds(-3);
        QVERIFY(timer.elapsed() < 500);
        WaitSeconds(1);
        QVERIFY(timer.elapsed() >= 1000);
    }
};

QTEST_GUILESS_MAIN(TestSystemFunctions)
#include "TestSystemFunctions.moc"
