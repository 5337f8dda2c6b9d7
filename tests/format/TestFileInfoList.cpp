/*
 * Creates small files with fixed modification times in a temporary folder, then checks which of
 * them TFileInfoList takes in and how SortByDate orders them. MakeFile sets each date itself, so
 * the expected order does not depend on when the test runs.
 */
#include "format/FileInfoList.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// QVERIFY returns from the function it stands in, so this helper has to return void.
void MakeFile(const QString& path, const QByteArray& data, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    QVERIFY(f.flush()); // a later flush would set the time again
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

class TestFileInfoList : public QObject
{
    Q_OBJECT
private slots:
    void recordsAndNewestFirst()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + "/";
        const QDateTime base(QDate(2025, 1, 10), QTime(12, 0));
        MakeFile(root + "a.kvb", "aa", base);
        MakeFile(root + "b.kvb", "bbbb", base.addDays(2));
        MakeFile(root + "c.KVB", "c", base.addDays(1));
        MakeFile(root + "same1.kvb", "", base.addDays(-1));
        MakeFile(root + "same2.kvb", "", base.addDays(-1));
        MakeFile(root + "notes.txt", "x", base.addDays(5));
        MakeFile(root + "sub/d.kvb", "d", base.addDays(3));

        TFileInfoList list;
        // Five files match: c.KVB counts because case is ignored, while notes.txt and, without
        // recursion, sub/d.kvb stay out.
        list.AddFolder(root, "*.kvb", false);
        QCOMPARE(list.Count(), 5);
        QVERIFY(!list.AddFile(root + "missing.kvb"));
        QVERIFY(!list.AddFile(root + "sub"));
        QCOMPARE(list.Count(), 5);

        // same1 and same2 share a date and must come out in name order.
        list.SortByDate();
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Get(i).Name;
        QCOMPARE(names, QStringList({"b.kvb", "c.KVB", "a.kvb", "same1.kvb", "same2.kvb"}));

        const TFileInfoRecord& b = list.Get(0);
        QCOMPARE(b.FullPath, root + "b.kvb");
        QCOMPARE(b.Folder, root);
        QCOMPARE(b.Extension, QString(".kvb"));
        QCOMPARE(b.Size, qint64(4));
        QCOMPARE(b.FileDate, base.addDays(2));

        TFileInfoList deep;
        // An extension without wildcard or dot selects the same files; recursion adds the sixth,
        // which is also the newest.
        deep.AddFolder(root, "kvb", true);
        deep.SortByDate();
        QCOMPARE(deep.Count(), 6);
        QCOMPARE(deep.Get(0).FullPath, root + "sub/d.kvb");
    }
};

QTEST_GUILESS_MAIN(TestFileInfoList)
#include "TestFileInfoList.moc"
