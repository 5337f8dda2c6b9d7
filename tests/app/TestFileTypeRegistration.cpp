#include "app/FileTypeRegistration.h"
#include "util/ScratchEnvironment.h"

#include <QFile>
#include <QTest>

class TestFileTypeRegistration : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<ScratchEnvironment>(); }
    void cleanup() { m_env.reset(); }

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
};

QTEST_GUILESS_MAIN(TestFileTypeRegistration)
#include "TestFileTypeRegistration.moc"
