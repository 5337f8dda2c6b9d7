// The parts of a restore that need no backup file: which Firefox profile goes where.

#include "engine/RestorePlan.h"

#include <QtTest>

// Checks how MapFirefoxProfiles pairs the Firefox profiles of a backup with those of this
// computer. QtTest runs firefoxProfiles() once per data row; entry i of the expected map is the
// index in target for backup[i], or -1 for none. For "by name", work is at index 1, home at 0 and
// old is missing: {1, 0, -1}.
class TestRestoreJob : public QObject
{
    Q_OBJECT

private slots:
    void firefoxProfiles_data();
    void firefoxProfiles();
};

void TestRestoreJob::firefoxProfiles_data()
{
    QTest::addColumn<QStringList>("backup");
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<QList<qint16>>("map");
    QTest::newRow("one to one, names differ")
        << QStringList{"a"} << QStringList{"b"} << QList<qint16>{0};
    QTest::newRow("no target profile") << QStringList{"a"} << QStringList{} << QList<qint16>{-1};
    QTest::newRow("by name") << QStringList{"work", "home", "old"} << QStringList{"home", "work"}
                             << QList<qint16>{1, 0, -1};
    QTest::newRow("one into several by name")
        << QStringList{"x"} << QStringList{"y", "x"} << QList<qint16>{1};
    // Differing names are paired in the first row, with one profile on either side, but not here
    // with two.
    QTest::newRow("names compared exactly")
        << QStringList{"Work", "b"} << QStringList{"work", "c"} << QList<qint16>{-1, -1};
}

void TestRestoreJob::firefoxProfiles()
{
    QFETCH(QStringList, backup);
    QFETCH(QStringList, target);
    QFETCH(QList<qint16>, map);
    QCOMPARE(MapFirefoxProfiles(backup, target), map);
}

QTEST_GUILESS_MAIN(TestRestoreJob)
#include "TestRestoreJob.moc"
