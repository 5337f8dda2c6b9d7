/*
 * Checks the functions that ask about or act on the surrounding system: version codes, file
 * versions, standard folders, opening of documents and help, and waiting. Each test runs in a
 * scratch home folder with its own registry file and a recording desktop, so nothing is really
 * opened and the user's settings stay out of it. The environment is set up first and torn down
 * last, because the registry file lies inside it. Tests that change process-wide state, such as a
 * variable or the working folder, restore it before comparing, since a failed comparison returns
 * at once.
 */
#include "common/RegistryFunctions.h"
#include "common/SystemFunctions.h"
#include "common/WindowsVersion.h"
#include "platform/unix/FileRegistry.h"
#include "util/FakeClock.h"
#include "util/RecordingDesktop.h"
#include "util/ScratchEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Creates missing parent folders and replaces the content of an existing file, which lets a test
// rewrite the same file for its next case. A failed check in here leaves just this helper, and the
// calling test goes on.
void MakeFile(const QString& path, const QByteArray& content = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

const QString kShellFolders =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\");

} // namespace

class TestSystemFunctions : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchEnvironment> m_env;
    // Creating the object is enough to make it the desktop in use, and destroying it leaves the
    // program without one.
    std::unique_ptr<TRecordingDesktop> m_desktop;

    // The result ends in a slash, so names are appended to it directly.
    QString Home() const { return m_env->Home(); }

private slots:
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(std::make_unique<TFileRegistry>(m_env->RegistryFile()));
        m_desktop = std::make_unique<TRecordingDesktop>();
    }
    void cleanup()
    {
        // Reverse order of init(): the registry store must be released before the folder holding
        // its file goes.
        m_desktop.reset();
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void windowsVersionTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("kind");
        // Kind 1 covers codes 1 to 3, kind 2 covers 4 to 8, and 0 stands for everything else,
        // which includes code 9.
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
        // Code and stored text must map to each other in both directions, or a saved setting would
        // come back as another system. Reading also ignores letter case.
        QCOMPARE(int(WindowsVersionFromStoredText(stored)), code);
        QCOMPARE(int(WindowsVersionFromStoredText(stored.toUpper())), code);
        QCOMPARE(WindowsVersionDisplayText(uint8_t(code)), display);
        QCOMPARE(PlatformKindOf(uint8_t(code)), kind);
    }

    void unknownWindowsVersions()
    {
        QCOMPARE(int(WindowsVersionFromStoredText("wvWin11")), 0);
        QCOMPARE(int(WindowsVersionFromStoredText("")), 0);
        // Blanks are not trimmed, so a leading one makes a known text unknown.
        QCOMPARE(int(WindowsVersionFromStoredText(" wvXP")), 0);
        // A code outside the table gives the same answers as code 0 and no failure.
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
        // In the three rows without the NT flag, the upper half of the build number repeats the
        // version: 0x040A is 4 and 10, and 0x045A is 4 and 90. The lower half is the build itself.
        QTest::newRow("95") << false << 4u << 0u << (0x0400u << 16 | 950) << 1;
        QTest::newRow("98") << false << 4u << 10u << (0x040Au << 16 | 1998) << 2;
        QTest::newRow("ME") << false << 4u << 90u << (0x045Au << 16 | 3000) << 3;
        // Version 4.0 occurs twice in the table, so only the NT flag separates this row from "95".
        QTest::newRow("NT 4") << true << 4u << 0u << 1381u << 4;
        QTest::newRow("2000") << true << 5u << 0u << 2195u << 5;
        QTest::newRow("XP") << true << 5u << 1u << 2600u << 6;
        // There is no code of its own for this version, so it shares 6 with 5.1.
        QTest::newRow("2003") << true << 5u << 2u << 3790u << 6;
        QTest::newRow("Vista") << true << 6u << 0u << 6000u << 7;
        QTest::newRow("7") << true << 6u << 1u << 7600u << 8;
        // Everything from 6.1 upwards gives 8, the highest NT code, so newer systems are not
        // reported as unknown.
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
        // These expected values hold when the tests run on Linux.
        QCOMPARE(int(GetWindowsVersionCode()), int(wvLinux));
        QCOMPARE(GetPlatformKind(), 0);
    }

    void fileVersionOfForeignProgram()
    {
        const QString folder = Home() + "opt/thunderbird/";
        MakeFile(folder + "thunderbird", "#!/bin/sh\n");
        // The version is read from the file next to the program. Of "115.3.1esr" the letters are
        // dropped and the absent fourth part becomes 0, giving 115.3.1.0.
        MakeFile(folder + "application.ini",
                 "[App]\nVendor=Mozilla\nName=Thunderbird\nVersion=115.3.1esr\nBuildID=1\n\n"
                 "[Gecko]\nVersion=115.3.1\n");
        QVERIFY(QDir().mkpath(Home() + "bin"));
        // The version file lies beside the link's target and not beside the link, so the link has
        // to be followed before looking for it.
        QVERIFY(QFile::link(folder + "thunderbird", Home() + "bin/thunderbird"));
        QCOMPARE(GetFileVersion(folder + "thunderbird").ToString(), QStringLiteral("115.3.1.0"));
        QCOMPARE(GetFileVersion(Home() + "bin/thunderbird").ToString(),
                 QStringLiteral("115.3.1.0"));
        // The 9 comes first but belongs to another section, so sections must be respected. The key
        // is also found in lower case and with blanks round the equals sign.
        MakeFile(folder + "application.ini", "[Gecko]\nVersion=9\n[App]\nversion = 128.5.2.7\n");
        QCOMPARE(GetFileVersion(folder + "thunderbird").ToString(), QStringLiteral("128.5.2.7"));
        // Nothing declared, or no such file.
        MakeFile(folder + "application.ini", "[Gecko]\nVersion=115.0\n");
        QCOMPARE(GetFileVersion(folder + "thunderbird").ToString(), QStringLiteral("0.0.0.0"));
        QCOMPARE(GetFileVersion(Home() + "bin/missing").ToString(), QStringLiteral("0.0.0.0"));
        // This program has no version file beside it, which must give zeros and no failure.
        MakeFile(Home() + "lonely", "x");
        QCOMPARE(GetFileVersion(Home() + "lonely").ToString(), QStringLiteral("0.0.0.0"));
    }

    void fileVersionOfOwnProgram()
    {
        // The program's own version has to agree with the text compiled in by the build, as no
        // version file is written here.
        QCOMPARE(GetFileVersion(QCoreApplication::applicationFilePath()),
                 TVersion(QStringLiteral(KAVOREN_VERSION_TEXT)));
    }

    void specialFolders()
    {
        QCOMPARE(DesktopFolder(), Home() + "Desktop/");
        QCOMPARE(DocumentsFolder(), Home() + "Documents/");
        // No such folder is known here, and the answer is empty text, not a guessed path.
        QCOMPARE(FavoritesFolder(), QString());
        // Both data folders are the same place unless the registry redirects one of them.
        QCOMPARE(AppDataFolder(), Home() + ".local/share/");
        QCOMPARE(LocalAppDataFolder(), Home() + ".local/share/");
    }

    void tempFolder()
    {
        const QByteArray saved = qgetenv("TMPDIR");
        QVERIFY(QDir().mkpath(Home() + "Temp/Real"));
        QVERIFY(QFile::link(Home() + "Temp/Real", Home() + "tmp-link"));
        // Two steps are needed to resolve this value: the variable between percent signs is
        // replaced by the home folder, and then the link is followed to Temp/Real.
        qputenv("TMPDIR", "%USERPROFILE%/tmp-link");
        const QString temp = TempFolder();
        qunsetenv("TMPDIR");
        const QString fallback = TempFolder();
        qputenv("TMPDIR", saved);
        // The expected paths are canonical too, because the home folder or /tmp may itself be
        // reached through a link.
        QCOMPARE(temp, QFileInfo(Home() + "Temp/Real").canonicalFilePath() + '/');
        QCOMPARE(fallback, QFileInfo("/tmp").canonicalFilePath() + '/');
    }

    void appDataRedirectedInRegistry()
    {
        QVERIFY(QDir().mkpath(Home() + "Roaming"));
        QVERIFY(WriteString(RootKey::CurrentUser, kShellFolders, "AppData", Home() + "Roaming"));
        // The redirection is obeyed only for a folder that exists, so this entry must be passed
        // over while the one above takes effect.
        QVERIFY(WriteString(RootKey::CurrentUser, kShellFolders, "Local AppData",
                            Home() + "missing"));
        QCOMPARE(AppDataFolder(), Home() + "Roaming/");
        QCOMPARE(LocalAppDataFolder(), Home() + ".local/share/"); // not an existing folder
    }

    void readingFoldersWritesNothing()
    {
        // The results are ignored on purpose. What counts is that looking up a redirection does
        // not create the key it looks in.
        AppDataFolder();
        LocalAppDataFolder();
        QVERIFY(!KeyExists(RootKey::CurrentUser, kShellFolders));
    }

    void documentUrl()
    {
        MakeFile(Home() + "report file.txt");
        // The blank in the name must survive the conversion to a file address.
        QCOMPARE(DocumentUrl(Home() + "report file.txt"),
                 QUrl::fromLocalFile(Home() + "report file.txt"));
        QCOMPARE(DocumentUrl("https://www.example.com/page?x=1"),
                 QUrl("https://www.example.com/page?x=1"));
        QCOMPARE(DocumentUrl("mailto:support@example.com"), QUrl("mailto:support@example.com"));
        QVERIFY(DocumentUrl(QString()).isEmpty());
        // A relative path is taken from the working folder; a drive letter is no scheme.
        QCOMPARE(DocumentUrl("notes.txt"), QUrl::fromLocalFile(QDir::current().absoluteFilePath(
                                               "notes.txt")));
        QCOMPARE(DocumentUrl("C:/notes.txt").scheme(), QStringLiteral("file"));
        // A folder that exists is a folder even when its name looks like an address.
        QVERIFY(QDir().mkpath(Home() + "ab:cd"));
        // The working folder belongs to the whole process, so it is put back before the results
        // are compared.
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Home()));
        // Both names have the form of an address with the scheme "ab". The first exists as a
        // folder and becomes a file address, while the second does not exist and is kept as an
        // address.
        const QUrl folder = DocumentUrl("ab:cd");
        const QUrl address = DocumentUrl("ab:other");
        QVERIFY(QDir::setCurrent(saved));
        QCOMPARE(folder, QUrl::fromLocalFile(Home() + "ab:cd"));
        QCOMPARE(address, QUrl("ab:other"));
    }

    void openDocumentGoesToTheDesktop()
    {
        // The file was not created in this test, so an absolute path is passed on without checking
        // that it exists.
        QVERIFY(OpenDocument(Home() + "report file.txt"));
        QVERIFY(OpenDocument("https://www.example.com/page?x=1"));
        QVERIFY(SendMailTo("support@example.com"));
        // Empty text is turned down before it reaches the desktop, which is why the record below
        // holds three entries.
        QVERIFY(!OpenDocument(QString()));
        QCOMPARE(m_desktop->Opened,
                 QStringList({Home() + "report file.txt", "https://www.example.com/page?x=1",
                              "mailto:support@example.com"}));
        // A refusal by the desktop must come back to the caller, although the attempt is still
        // recorded.
        m_desktop->Answer = false;
        QVERIFY(!OpenDocument(Home()));
        QCOMPARE(m_desktop->Opened.last(), Home());
        QVERIFY(!ShowHtmlHelp(Home() + "Help.chm", "index.html"));
        // File and page reach the desktop as one topic, joined by "::/".
        QCOMPARE(m_desktop->HelpTopics, QStringList{Home() + "Help.chm::/index.html"});
    }

    void withoutDesktopNothingOpens()
    {
        m_desktop.reset();
        // The page exists, so the failure below must come from the absent desktop and not from a
        // page that was not found.
        MakeFile(Home() + "Help/index.html", "<html/>");
        QVERIFY(!OpenDocument(Home()));
        QVERIFY(!ShowHtmlHelp(Home() + "Help.chm", "index.html"));
        QCOMPARE(BrowseForFolder("title", Home()), QString());
    }

    void helpPageUrl()
    {
        const QString program = Home() + "program/";
        MakeFile(program + "Help/options-page-test.html", "<html/>");
        MakeFile(program + "Help/index.html", "<html/>");
        QUrl expected = QUrl::fromLocalFile(program + "Help/options-page-test.html");
        // The fragment is set separately, because a "#" passed to fromLocalFile() would count as
        // part of the file name.
        expected.setFragment("proxy");
        // No Help.chm was created: its name without the extension leads to the folder Help, where
        // the pages are.
        QCOMPARE(HelpPageUrl(program + "Help.chm", "options-page-test.html#proxy"), expected);
        // The help folder itself, and the index page for an empty topic.
        QCOMPARE(HelpPageUrl(program + "Help/", QString()),
                 QUrl::fromLocalFile(program + "Help/index.html"));
        QCOMPARE(HelpPageUrl(program + "Help", "options-page-test.html"),
                 QUrl::fromLocalFile(program + "Help/options-page-test.html"));
        // Pages are found without regard to letter case ("Index.html" from the help menu).
        expected = QUrl::fromLocalFile(program + "Help/index.html");
        // Only the page name is matched to the spelling on disk. The fragment keeps its capital
        // letter.
        expected.setFragment("Backup");
        QCOMPARE(HelpPageUrl(program + "Help.chm", "Index.html#Backup"), expected);
        // A page that is not there has no address, nor does a topic that leaves the folder.
        MakeFile(program + "outside.html", "<html/>");
        QVERIFY(HelpPageUrl(program + "Help.chm", "no-such-page-anywhere.html#x").isEmpty());
        // The page does exist under Help, but the folder for this name is Other, and pages are not
        // borrowed from elsewhere.
        QVERIFY(HelpPageUrl(program + "Other.chm", "options-page-test.html").isEmpty());
        // The target was created above, so it is the step out of the help folder that rules it
        // out, not its absence.
        QVERIFY(HelpPageUrl(program + "Help.chm", "../outside.html").isEmpty());
        QVERIFY(HelpPageUrl(QString(), "index.html").isEmpty());
    }

    void browseForFolderGoesToTheDesktop()
    {
        QStringList starts;
        m_desktop->ChooseFolder = [&](const QString&, const QString& start) {
            // Remembers where the dialog would have started, to show that the caller's folder is
            // passed on unchanged.
            starts.append(start);
            return QStringLiteral("/chosen/");
        };
        QCOMPARE(BrowseForFolder("title", "/start/"), QStringLiteral("/chosen/"));
        QCOMPARE(m_desktop->FolderTitles, QStringList{"title"});
        QCOMPARE(starts, QStringList{"/start/"});
    }

    void waitSecondsWaitsOnTheClock_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QList<int>>("waits");
        QTest::newRow("none") << 0 << QList<int>();
        // Zero and negative times must not reach the clock at all.
        QTest::newRow("negative") << -3 << QList<int>();
        QTest::newRow("one") << 1 << QList<int>{1};
        // One wait of 3600 seconds is expected, not 3600 waits of one second.
        QTest::newRow("an hour") << 3600 << QList<int>{3600};
    }
    void waitSecondsWaitsOnTheClock()
    {
        QFETCH(int, seconds);
        QFETCH(QList<int>, waits);
        // Takes the place of the real clock while it exists, so the row with an hour ends at once.
        TFakeClock clock;
        const QDateTime start = clock.Current;
        WaitSeconds(seconds);
        QCOMPARE(clock.Waits, waits);
        // The fake time moves on by exactly the seconds waited, and by nothing for the negative
        // row.
        QCOMPARE(clock.Current, start.addSecs(seconds > 0 ? seconds : 0));
    }
};

QTEST_GUILESS_MAIN(TestSystemFunctions)
#include "TestSystemFunctions.moc"
