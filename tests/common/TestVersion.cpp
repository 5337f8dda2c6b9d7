/*
 * Checks how version texts are read into four numeric parts, written back and compared, both as
 * two TVersion objects and as an object against a text.
 */
#include "common/Version.h"

#include <QtTest>

class TestVersion : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full") << "3.1.0.12" << "3.1.0.12";
        QTest::newRow("two parts") << "3.1" << "3.1.0.0";
        // A part that is missing, negative or not a number becomes 0 and a fifth part is dropped;
        // none of these inputs counts as an error.
        QTest::newRow("part not a number") << "3.x.2" << "3.0.2.0";
        QTest::newRow("empty") << "" << "0.0.0.0";
        QTest::newRow("more than four parts") << "1.2.3.4.5" << "1.2.3.4";
        QTest::newRow("negative") << "-1.2" << "0.2.0.0";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TVersion(text).ToString(), expected);
    }

    void shortString() { QCOMPARE(TVersion("153.0.1.7").ToShortString(), QString("153.0")); }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("expected");
        // The result is 0 for equal, 1 when the first version is greater and 2 when the second is.
        // Depth is the number of leading parts compared, and 0 stands for the full four.
        QTest::newRow("greater minor") << "2.3.0.0" << "2.2.5.0" << 0 << 1;
        QTest::newRow("equal") << "2.2.5.0" << "2.2.5.0" << 0 << 0;
        QTest::newRow("depth 1 ignores minor") << "2.9.0.0" << "2.1.0.0" << 1 << 0;
        QTest::newRow("depth 1 sees major") << "1.9.0.0" << "2.1.0.0" << 1 << 2;
        QTest::newRow("depth 2 ignores release") << "2.2.9.0" << "2.2.1.0" << 2 << 0;
        QTest::newRow("depth 0 sees build") << "2.2.1.1" << "2.2.1.0" << 0 << 1;
        QTest::newRow("smaller build") << "2.2.1.0" << "2.2.1.3" << 0 << 2;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, depth);
        QFETCH(int, expected);
        QCOMPARE(CompareVersions(TVersion(a), TVersion(b), depth), expected);
        QCOMPARE(CompareVersionText(TVersion(a), b, depth), expected);
    }

    void isAtLeast()
    {
        // The short text is filled up with zeros, so an equal version passes.
        QVERIFY(TVersion("3.0.0.0").IsAtLeast("3.0"));
        QVERIFY(TVersion("3.0.0.1").IsAtLeast("3.0"));
        QVERIFY(!TVersion("2.9.9.9").IsAtLeast("3"));
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "TestVersion.moc"
