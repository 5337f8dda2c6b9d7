/*
 * Checks how report text is broken into lines, saved as a text file and filled with the warnings
 * of a backup. Wrapping is tested on its own through WrapLine and again through TReportText, which
 * first splits at line breaks and then wraps each line. The warning report is built from a creator
 * that has not been executed, so its content comes from the creation info alone.
 */
#include "engine/ReportText.h"

#include "common/StringIds.h"
#include "common/Strings.h"
#include "engine/BackupFileCreator.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestReportText : public QObject
{
    Q_OBJECT

private slots:
    void wrapLine_data();
    void wrapLine();
    void addTextKeepsLineBreaks();
    void saveAppendsTxt_data();
    void saveAppendsTxt();
    void warningReportNamesGoneFolders();
};

void TestReportText::wrapLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("pieces");
    const QString w74 = QString(74, QLatin1Char('a'));
    // 74 letters and one more make 75, the longest line that is not cut.
    QTest::newRow("75 characters stay") << w74 + "b" << QStringList{w74 + "b"};
    // 40 + 1 + 35 = 76 characters, one too many. The blank stays with the first piece, so joining
    // the pieces gives the line back.
    QTest::newRow("76 cut at the last blank")
        << QString(40, 'a') + " " + QString(35, 'b')
        << QStringList{QString(40, 'a') + " ", QString(35, 'b')};
    // The first piece has 76 characters, 75 letters and the blank.
    QTest::newRow("blank as 76th character stays in the piece")
        << QString(75, 'a') + " tail" << QStringList{QString(75, 'a') + " ", "tail"};
    // 152 characters become pieces of 71, 71 and 10.
    QTest::newRow("several pieces")
        << QString(70, 'a') + " " + QString(70, 'b') + " " + QString(10, 'c')
        << QStringList{QString(70, 'a') + " ", QString(70, 'b') + " ", QString(10, 'c')};
    QTest::newRow("no blank: hard cut")
        << QString(160, 'x') << QStringList{QString(75, 'x'), QString(75, 'x'), QString(10, 'x')};
    // One empty piece and not an empty list, so a blank line stays in the report.
    QTest::newRow("empty") << QString() << QStringList{QString()};
}

void TestReportText::wrapLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, pieces);
    QCOMPARE(WrapLine(line), pieces);
    // The one extra character is the blank that may end a full piece.
    for (const QString& piece : WrapLine(line))
        QVERIFY(piece.size() <= TReportText::kLineWidth + 1);
}

void TestReportText::addTextKeepsLineBreaks()
{
    TReportText report;
    report.AddText(QStringLiteral("one\r\ntwo\nthree"));
    // Two lone returns give two empty lines: a break at the end closes its line and does not start
    // another.
    report.AddText(QStringLiteral("\r\r"));
    report.AddWrappedText(QString(80, 'w') + QStringLiteral("\r\nshort"));
    QCOMPARE(report.Lines(), (QStringList{"one", "two", "three", "", "", QString(75, 'w'),
                                          QString(5, 'w'), "short"}));
}

void TestReportText::saveAppendsTxt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    // Unlike parameter files, a name that already ends in the extension gets it once more.
    QTest::newRow("plain") << "report"
                           << "report.txt";
    QTest::newRow("already .txt") << "report.txt"
                                  << "report.txt.txt";
}

void TestReportText::saveAppendsTxt()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QTemporaryDir dir;
    TReportText report;
    report.AddText(QStringLiteral("first\r\nsecond"));
    QVERIFY(report.SaveAsText(dir.filePath(name)));
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read without text mode, so the bytes show that lines end in a single line feed, the last one
    // too.
    QCOMPARE(file.readAll(), QByteArray("first\nsecond\n"));
    QString error;
    // Missing folders are not made; the call returns false and fills in the reason.
    QVERIFY(!report.SaveAsText(dir.filePath(QStringLiteral("no/such/folder/r")), &error));
    QVERIFY(!error.isEmpty());
}

void TestReportText::warningReportNamesGoneFolders()
{
    auto info = std::make_unique<TBackupCreationInfo>();
    info->GoneFolders = {QStringLiteral("/p/Mail/Local Folders/Old")};
    TBackupFileCreator creator(std::move(info));
    const QStringList lines = BackupWarningReport(creator).Lines();
    // The text may span several lines while the report holds single ones, so its first line is
    // looked up.
    const qsizetype heading = lines.indexOf(GetString(sidReportFoldersGone).section('\r', 0, 0));
    // Greater than 0 excludes both a missing heading (-1) and one with nothing above it.
    QVERIFY(heading > 0);
    QVERIFY(lines.indexOf(QStringLiteral("/p/Mail/Local Folders/Old")) > heading);
    QCOMPARE(creator.LeftOut().size(), 1);
    QVERIFY(creator.LeftOut()[0].Reason == TLeftOutReason::FolderGone);
}

QTEST_GUILESS_MAIN(TestReportText)
#include "TestReportText.moc"
