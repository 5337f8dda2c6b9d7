#include "common/HelpPage.h"
#include "common/StringIds.h"
#include "common/SystemFunctions.h"
#include "util/RecordingDesktop.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

const QString kSource = QDir::cleanPath(QStringLiteral(KAVOREN_TEST_DATA "/../.."));
const QString kHelp = kSource + QStringLiteral("/resources/help/");

QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The page names and anchors a help page links to, as "Page.html" or "Page.html#Anchor"; links
// to the web and mail are left out.
QStringList LocalLinks(const QString& html)
{
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    QStringList links;
    for (auto it = href.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (!target.contains(QLatin1Char(':')) && !target.endsWith(QLatin1String(".css")))
            links << target;
    }
    return links;
}

// Whether topic ("Page.html" or "Page.html#Anchor") names a page of the shipped help and, when
// it has an anchor, a section of that page.
bool TopicResolves(const QString& topic)
{
    const THelpPage page = LocateHelpPage(kHelp, topic);
    return page.Exists &&
           (page.Anchor.isEmpty() ||
            ReadText(page.File).contains(QStringLiteral("id=\"%1\"").arg(page.Anchor)));
}

void MakeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html/>");
}

} // namespace

class TestHelpPages : public QObject
{
    Q_OBJECT

private slots:
    // Every help topic the windows name in the program's code (wizard pages, the viewer, the
    // update assistant, the hints) must land on a page, and on a section where it names one.
    void everyTopicTheProgramOpensExists()
    {
        static const QRegularExpression topic(
            QStringLiteral("QStringLiteral\\(\"([A-Za-z]+\\.html(#\\w+)?)\"\\)"));
        QSet<QString> topics;
        for (const char* layer : {"/src/app", "/src/gui"}) {
            QDirIterator files(kSource + QLatin1String(layer), {QStringLiteral("*.cpp")},
                               QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString code = ReadText(files.next());
                for (auto it = topic.globalMatch(code); it.hasNext();)
                    topics.insert(it.next().captured(1));
            }
        }
        // The scan must see the topics it is meant to check.
        for (const char* known : {"Viewer.html", "updateAssistant.html", "Backup.html#DoBackup",
                                  "Restore.html#DoRestore", "AutoBackup.html", "DataTypes.html"})
            QVERIFY2(topics.contains(QLatin1String(known)), known);
        for (const QString& t : std::as_const(topics))
            QVERIFY2(TopicResolves(t), qPrintable(t));
    }

    // Every link between the pages resolves, and from the contents page every page is reached.
    void linksResolveAndEveryPageIsReachable()
    {
        const QStringList pages = QDir(kHelp).entryList({QStringLiteral("*.html")}, QDir::Files);
        QVERIFY(pages.contains(QStringLiteral("Index.html")));
        for (const QString& page : pages) {
            for (const QString& link : LocalLinks(ReadText(kHelp + page)))
                QVERIFY2(TopicResolves(link), qPrintable(page + QStringLiteral(": ") + link));
        }
        QSet<QString> reached{QStringLiteral("Index.html")};
        QStringList queue{QStringLiteral("Index.html")};
        while (!queue.isEmpty()) {
            for (const QString& link : LocalLinks(ReadText(kHelp + queue.takeFirst()))) {
                const QString page = link.section(QLatin1Char('#'), 0, 0);
                if (!reached.contains(page)) {
                    reached.insert(page);
                    queue << page;
                }
            }
        }
        for (const QString& page : pages)
            QVERIFY2(reached.contains(page), qPrintable(page));
        // The update assistant's page is found from the contents and from the options' Updates
        // section, where its settings are.
        QVERIFY(LocalLinks(ReadText(kHelp + QStringLiteral("Index.html")))
                    .contains(QStringLiteral("updateAssistant.html")));
        const QString options = ReadText(kHelp + QStringLiteral("Options.html"));
        const QString updates = options.section(QStringLiteral("id=\"Updates\""), 1, 1)
                                    .section(QStringLiteral("<h2"), 0, 0);
        QVERIFY(LocalLinks(updates).contains(QStringLiteral("updateAssistant.html")));
    }

    // A page that cannot be shown is never passed over in silence: the message says why and
    // names the page's file, so the user can open it by hand.
    void pageThatCannotBeShownIsNamed_data()
    {
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<QString>("helpName");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("file");
        QTest::newRow("shown") << true << "Help.chm"
                               << "Options.html#Updates" << 0 << "";
        QTest::newRow("no browser")
            << false << "Help.chm"
            << "Options.html#Updates" << int(sidMsgNoBrowserForHelp) << "Help/Options.html";
        QTest::newRow("no browser, other letter case")
            << false << "Help.chm"
            << "index.html" << int(sidMsgNoBrowserForHelp) << "Help/Index.html";
        QTest::newRow("page missing")
            << false << "Help.chm"
            << "Gone.html#x" << int(sidMsgHelpPageMissing) << "Help/Gone.html";
        QTest::newRow("help folder missing")
            << false << "Other.chm"
            << "Index.html" << int(sidMsgHelpPageMissing) << "Other/Index.html";
    }
    void pageThatCannotBeShownIsNamed()
    {
        QFETCH(bool, desktopOpens);
        QFETCH(QString, helpName);
        QFETCH(QString, topic);
        QFETCH(int, message);
        QFETCH(QString, file);
        ScratchEnvironment env;
        ScriptedMessageService messages;
        TRecordingDesktop desktop;
        desktop.Answer = desktopOpens;
        const QString program = env.Home() + QStringLiteral("program/");
        MakeFile(program + QStringLiteral("Help/Index.html"));
        MakeFile(program + QStringLiteral("Help/Options.html"));
        const QString helpFile = program + helpName;

        QCOMPARE(ShowHelpPage(helpFile, topic), message == 0);
        QCOMPARE(desktop.HelpTopics, QStringList{helpFile + QStringLiteral("::/") + topic});
        if (message == 0) {
            QCOMPARE(messages.count(), 0);
            return;
        }
        QCOMPARE(messages.shownIds(), QList<uint16_t>{uint16_t(message)});
        QVERIFY2(messages.lastRequest().Text.contains(program + file),
                 qPrintable(messages.lastRequest().Text));
    }
};

QTEST_GUILESS_MAIN(TestHelpPages)
#include "TestHelpPages.moc"
