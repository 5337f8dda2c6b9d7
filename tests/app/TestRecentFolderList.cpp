/*
 * Checks a list of recently chosen folders that is kept in the registry as one text, newest folder
 * first and each folder followed by "|". Every test points its lists at the same key through
 * Configure or by hand, acts on them, and compares the raw registry text, the list's own view, or
 * both. A fresh scratch environment surrounds each test, so a stored value does not reach the next
 * one.
 */
#include "app/RecentFolderList.h"
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "util/ScratchEnvironment.h"

#include <QTest>

namespace {
const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
const QString kValue = QStringLiteral("RecentBackupFolderList");

QString Stored()
{
    // Starts as a text that no test expects, so a read that leaves it alone shows up as a failed
    // comparison.
    QString text = QStringLiteral("<missing>");
    ReadStringNoCreate(RootKey::CurrentUser, kKey, kValue, text);
    return text;
}
} // namespace

class TestRecentFolderList : public QObject
{
    Q_OBJECT

    void Configure(TRecentFolderList& list)
    {
        // Five is the limit behind the "sixth drops the oldest" row: /6/ goes to the front and /5/
        // falls off the end.
        list.SetSaveRecentCount(5);
        list.SetSaveRecentRegKey(kKey);
        list.SetSaveRecentRegValue(kValue);
    }

private slots:
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
    }
    void cleanup()
    {
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void choosingAFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second moves to front") << "/b/|/a/|/c/|" << "/a/" << "/a/|/b/|/c/|";
        QTest::newRow("sixth drops the oldest")
            << "/1/|/2/|/3/|/4/|/5/|" << "/6/" << "/6/|/1/|/2/|/3/|/4/|";
        QTest::newRow("other letter case replaces")
            << "/home/u/Backups/|/x/|" << "/HOME/U/backups/" << "/HOME/U/backups/|/x/|";
        QTest::newRow("first into an empty list") << "" << "/a b/" << "/a b/|";
        QTest::newRow("same folder stays single") << "/a/|/b/|" << "/a/" << "/a/|/b/|";
    }
    void choosingAFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        // An empty row leaves the value missing instead of storing an empty text.
        if (!stored.isEmpty())
            WriteString(RootKey::CurrentUser, kKey, kValue, stored);
        TRecentFolderList list;
        Configure(list);
        list.SetDirectory(chosen);
        QCOMPARE(Stored(), expected);
        QCOMPARE(list.Directory(), chosen);
        // The list in memory must agree with the stored text, which goes through the same Parse.
        QCOMPARE(list.Items(), TRecentFolderList::Parse(expected));
    }

    void reloadSelectsNewestWithoutCreatingTheValue()
    {
        TRecentFolderList empty;
        Configure(empty);
        QVERIFY(empty.Items().isEmpty());
        QVERIFY(!ValueExists(RootKey::CurrentUser, kKey, kValue));

        WriteString(RootKey::CurrentUser, kKey, kValue, QStringLiteral("/n/|/o/|"));
        // Configure alone loads the stored text and selects its first folder; no ReloadRecent is
        // needed.
        TRecentFolderList list;
        Configure(list);
        QCOMPARE(list.Directory(), QStringLiteral("/n/"));
        QCOMPARE(list.Items(), QStringList({QStringLiteral("/n/"), QStringLiteral("/o/")}));
    }

    void boxesShareOneList()
    {
        TRecentFolderList backup;
        TRecentFolderList viewer;
        Configure(backup);
        Configure(viewer);
        backup.SetDirectory(QStringLiteral("/one/"));
        // viewer was configured before /one/ was stored, so it reloads first; both folders must
        // survive its own write.
        viewer.ReloadRecent();
        viewer.SetDirectory(QStringLiteral("/two/"));
        backup.ReloadRecent();
        QCOMPARE(backup.Items(), QStringList({QStringLiteral("/two/"), QStringLiteral("/one/")}));
    }

    void withoutStorageNothingIsWritten()
    {
        TRecentFolderList list;
        // The value name is left unset: the folder is still taken over, but a key without a value
        // name stores nothing.
        list.SetSaveRecentCount(5);
        list.SetSaveRecentRegKey(kKey);
        list.SetDirectory(QStringLiteral("/a/"));
        QCOMPARE(list.Directory(), QStringLiteral("/a/"));
        QVERIFY(!ValueExists(RootKey::CurrentUser, kKey, kValue));
    }

private:
    std::unique_ptr<ScratchEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestRecentFolderList)
#include "TestRecentFolderList.moc"
