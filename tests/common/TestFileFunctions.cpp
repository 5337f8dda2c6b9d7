/*
 * Exercises file helpers on real files: name look-up, searching and listing folders, making free
 * names, formatting sizes, deleting, reading lines and rewriting paths. Qt Test runs init() before
 * and cleanup() after each test or data row, so a test starts with a fresh scratch home and an
 * empty work folder inside it, and builds its files there with MakeFile(). The current folder,
 * environment variables and default locale belong to the whole process, so a test that changes one
 * puts the old value back itself. Expected values are exact, order of results included, and so
 * serve as the contract of the helpers.
 */
#include "common/FileFunctions.h"
#include "common/FileNameIndex.h"
#include "platform/Trash.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates missing parent folders and overwrites an existing file. The Qt Test macros return from
// the function they stand in, so this must return void, and a failure here is recorded but does
// not stop the calling test.
void MakeFile(const QString& path, const QByteArray& content = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Refuses each move and leaves the file alone, which lets a test see what the caller does when the
// trash is unavailable.
class TFailingTrash : public ITrash
{
public:
    bool MoveToTrash(const QString&) override { return false; }
};

} // namespace

class TestFileFunctions : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchEnvironment> m_env;
    // Lies inside the home of m_env, so it is created after m_env and released before it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends with a slash so that names can be appended directly. Tests that want the folder without
    // the slash use m_dir->path().
    QString Dir() const { return m_dir->path() + QLatin1Char('/'); }

private slots:
    void init()
    {
        // The environment comes first because its Home() is part of the template for the work
        // folder.
        m_env = std::make_unique<ScratchEnvironment>();
        m_dir = std::make_unique<QTemporaryDir>(m_env->Home() + QStringLiteral("work-XXXXXX"));
    }
    void cleanup()
    {
        // A trash installed by one test must not stay in place for the next one.
        InstallTrash(nullptr);
        m_dir.reset();
        m_env.reset();
    }

    // Long enough to be looked up through the index, with case twins and repeated names: the
    // index answers as a search of the list in its order does, with the file system's case rule;
    // the sorted names give every equal name, in that order.
    void fileNameIndexFindsTheFirstEqualName()
    {
        // Positions: "Folder 0" to "Folder 19" at 0 to 19, then "Projekt" 20, "projekt" 21, a
        // second "Folder 3" 22, "PROJEKT.msf" 23 and "projekt.msf" 24.
        QStringList list;
        for (int i = 0; i < 20; ++i)
            list << QStringLiteral("Folder %1").arg(i);
        list << "Projekt" << "projekt" << "Folder 3" << "PROJEKT.msf" << "projekt.msf";
        // The plain linear search is the reference for the index: the lowest matching position, or
        // -1 when no name is equal.
        auto firstEqual = [&list](const QString& name) {
            for (int i = 0; i < list.size(); ++i)
                if (list[i].compare(name, FileNameCase()) == 0)
                    return i;
            return -1;
        };
        // Reference for the sorted names: matching positions in ascending order, such as 3 and 22
        // for "Folder 3", and an empty vector for an unknown name.
        auto allEqual = [&list](const QString& name) {
            std::vector<uint32_t> positions;
            for (int i = 0; i < list.size(); ++i)
                if (list[i].compare(name, FileNameCase()) == 0)
                    positions.push_back(uint32_t(i));
            return positions;
        };
        TFileNameIndex index;
        TSortedNames sorted;
        // Build() and Find() read the names through this same accessor, so the list must keep its
        // order between the two calls. The explicit return type hands out a reference; without it
        // the lambda would copy the string at each call.
        const auto nameAt = [&list](uint32_t i) -> const QString& { return list[i]; };
        sorted.Build(size_t(list.size()), nameAt);
        // Besides names that occur, this covers near misses: "Folder 20" is one past the last
        // number, "Folder" is only a prefix, and the empty name is not in the list.
        const QStringList names = {"Folder 3",  "Projekt",   "projekt", "PROJEKT", "projekt.msf",
                                   "Projekt.MSF", "Folder 20", "",        "Folder"};
        for (const QString& name : names) {
            QCOMPARE(index.IndexOf(list, name), firstEqual(name));
            QCOMPARE(index.Contains(list, name), firstEqual(name) >= 0);
            const std::span<const uint32_t> found = sorted.Find(name, nameAt);
            // std::span has no comparison operator, so the positions are copied into a vector to
            // be compared.
            QCOMPARE(std::vector<uint32_t>(found.begin(), found.end()), allEqual(name));
        }
        // With case-sensitive names the exact twin at 21 is the first match; otherwise "Projekt"
        // at 20 already counts as equal.
        QCOMPARE(index.IndexOf(list, "projekt"), FileNameCase() == Qt::CaseSensitive ? 21 : 20);
    }

    // The owner changes its list between look-ups; no answer may come from an earlier state.
    void fileNameIndexFollowsChangesOfTheList()
    {
        QStringList list;
        for (int i = 0; i < 20; ++i)
            list << QStringLiteral("Folder %1").arg(i);
        TFileNameIndex index;
        // The first look-up makes the index take in the list; the steps below then change that
        // list behind its back.
        QCOMPARE(index.IndexOf(list, "Folder 5"), 5);
        QVERIFY(!index.Contains(list, "Added"));
        // The index tells an unchanged list by the data they share: were its copy detached, it
        // would be built anew at every look-up.
        QVERIFY(!list.isDetached());

        // The 21st entry gets position 20. Removing the first entry then shifts the rest down by
        // one, so "Folder 5" moves to 4 and "Added" to 19.
        list.append("Added");
        QCOMPARE(index.IndexOf(list, "Added"), 20);
        list.removeFirst();
        QCOMPARE(index.IndexOf(list, "Folder 5"), 4);
        QCOMPARE(index.IndexOf(list, "Added"), 19);
        // Overwrites "Folder 1" and leaves the length at 20, so a check of the size alone would
        // miss this change.
        list[0] = "Replaced";
        QVERIFY(!index.Contains(list, "Folder 1"));
        QCOMPARE(index.IndexOf(list, "Replaced"), 0);

        // The copy shares its data with list until prepend() detaches it. One index then serves
        // both lists in turn, and "Replaced" must be found at 1 in the one and at 0 in the other.
        QStringList other = list;
        other.prepend("Other");
        QCOMPARE(index.IndexOf(other, "Replaced"), 1);
        QCOMPARE(index.IndexOf(list, "Replaced"), 0);
        list = other;
        QCOMPARE(index.IndexOf(list, "Other"), 0);
        list.clear();
        QVERIFY(!index.Contains(list, "Other"));
    }

    // A folder is not a file here, even though its path exists, and a null path gives false.
    void fileExistsQuiet()
    {
        MakeFile(Dir() + "file.txt");
        QVERIFY(FileExistsQuiet(Dir() + "file.txt"));
        QVERIFY(!FileExistsQuiet(Dir() + "missing.txt"));
        QVERIFY(!FileExistsQuiet(Dir()));
        QVERIFY(!FileExistsQuiet(QString()));
    }

    // A missing folder and a null path count as empty, so true does not prove that the folder
    // exists. Hidden files and subfolders both make a folder non-empty.
    void folderIsEmpty()
    {
        QVERIFY(FolderIsEmpty(Dir()));
        QVERIFY(FolderIsEmpty(Dir() + "missing/"));
        QVERIFY(FolderIsEmpty(QString()));
        MakeFile(Dir() + ".hidden");
        QVERIFY(!FolderIsEmpty(Dir()));
        // A fresh subfolder is needed, as the work folder already holds ".hidden" and could not
        // show that a folder alone counts as content.
        QVERIFY(QDir().mkpath(Dir() + "sub/inner"));
        QVERIFY(!FolderIsEmpty(Dir() + "sub"));
        QVERIFY(FolderIsEmpty(Dir() + "sub/inner/"));
    }

    // As used here, the arguments after the masks are: names without their path, the highest
    // number of results with 0 for no limit, and whether to search subfolders.
    void findFilesMaskOrder()
    {
        // "D.MSF" shows that sorting ignores case, as by character code it would come before
        // "a.msf". "e.txt.bak" shows that a mask must match up to the end of the name.
        for (const char* name : {"b.msf", "a.msf", "c.txt", "Inbox", "D.MSF", "e.txt.bak"})
            MakeFile(Dir() + QLatin1String(name));
        QVERIFY(QDir().mkpath(Dir() + "folder.msf"));
        // Files of the first mask by name, then the second mask's; masks get a leading "*" and
        // ignore case; folders never come.
        QCOMPARE(FindFiles(Dir(), {"*.txt", ".msf"}, true),
                 QStringList({"c.txt", "a.msf", "b.msf", "D.MSF"}));
        // The folder is given without its final slash, and the returned paths still have one
        // between folder and name.
        QCOMPARE(FindFiles(m_dir->path(), {"msf"}), QStringList({Dir() + "a.msf", Dir() + "b.msf",
                                                                 Dir() + "D.MSF"}));
        // A file matching two masks comes once.
        QCOMPARE(FindFiles(Dir(), {"a.*", "*.msf"}, true),
                 QStringList({"a.msf", "b.msf", "D.MSF"}));
        // "*.*" also takes "Inbox", which has no dot. The six are the files made above;
        // "folder.msf" is left out.
        QCOMPARE(FindFiles(Dir(), {"*.*"}, true).size(), 6);
        QCOMPARE(FindFiles(Dir(), {"*"}, true).size(), 6);
        QCOMPARE(FindFiles(Dir(), {"?.txt"}, true), QStringList{"c.txt"});
        // The limit applies to the sorted result: "a.msf" and "b.msf" stay and "D.MSF" is cut off.
        QCOMPARE(FindFiles(Dir(), {"*.msf"}, true, 2), QStringList({"a.msf", "b.msf"}));
        QCOMPARE(FindFiles(Dir(), {}, true), QStringList());
        QCOMPARE(FindFiles(Dir() + "missing/", {"*"}), QStringList());
    }

    void findFilesRecursive()
    {
        MakeFile(Dir() + "root.msf");
        MakeFile(Dir() + "Mail/Local Folders/Inbox.msf");
        MakeFile(Dir() + "Mail/Local Folders/Inbox.sbd/Sub.msf");
        MakeFile(Dir() + "Mail/pop.example.com/Inbox.msf");
        MakeFile(Dir() + "Mail/top.msf");
        MakeFile(Dir() + "ImapMail/x.msf");
        MakeFile(Dir() + "ImapMail/x");
        // A folder's own files come before those of its subfolders, and one subfolder is finished
        // before the next: "Inbox.sbd/Sub.msf" precedes "pop.example.com/Inbox.msf".
        QCOMPARE(FindFiles(Dir(), {"*.msf"}, false, 0, true),
                 QStringList({Dir() + "root.msf", Dir() + "ImapMail/x.msf",
                              Dir() + "Mail/top.msf", Dir() + "Mail/Local Folders/Inbox.msf",
                              Dir() + "Mail/Local Folders/Inbox.sbd/Sub.msf",
                              Dir() + "Mail/pop.example.com/Inbox.msf"}));
        // The limit counts across folders, so the search yields one file each from the root,
        // "ImapMail" and "Mail".
        QCOMPARE(FindFiles(Dir(), {"*.msf"}, true, 3, true),
                 QStringList({"root.msf", "x.msf", "top.msf"}));
    }

    void findFilesFollowsSymlinksOnce()
    {
        MakeFile(Dir() + "real/a.txt");
        QVERIFY(QFile::link(Dir() + "real", Dir() + "link"));
        QVERIFY(QFile::link(Dir(), Dir() + "real/loop")); // a cycle
        const QStringList found = FindFiles(Dir(), {"*.txt"}, false, 0, true);
        // "link" sorts before "real", so the shared target is searched under the name "link" and
        // skipped when "real" comes up. The link back to the work folder does not start a second
        // round.
        QCOMPARE(found, QStringList{Dir() + "link/a.txt"});
        // Links are listed as folders, but a target is entered once: "loop/" appears a single time
        // although both "link" and "real" lead to it.
        QCOMPARE(ListSubfolders(Dir(), true, true), QStringList({"link/", "real/", "loop/"}));
    }

    void listSubfolders()
    {
        for (const char* dir : {"b/y", "b/x/deep", "a/z", "C"})
            QVERIFY(QDir().mkpath(Dir() + QLatin1String(dir)));
        MakeFile(Dir() + "file");
        // Sorted without regard to case, hence "C/" last; the plain file is left out and each name
        // ends with a slash.
        QCOMPARE(ListSubfolders(Dir(), false, true), QStringList({"a/", "b/", "C/"}));
        QCOMPARE(ListSubfolders(m_dir->path(), false, false),
                 QStringList({Dir() + "a/", Dir() + "b/", Dir() + "C/"}));
        // Siblings come before the contents of any of them, unlike the order of the recursive file
        // search: "C/" precedes "a/z/", and "b/y/" precedes "b/x/deep/".
        QCOMPARE(ListSubfolders(Dir(), true, false),
                 QStringList({Dir() + "a/", Dir() + "b/", Dir() + "C/", Dir() + "a/z/",
                              Dir() + "b/x/", Dir() + "b/y/", Dir() + "b/x/deep/"}));
        QCOMPARE(ListSubfolders(Dir() + "missing", true, false), QStringList());
    }

    void makeUniqueFileName()
    {
        const QString mail = Dir() + "Mail.kvb";
        // A free name comes back unchanged. With the fourth argument true a number is added even
        // so, and the first one is 2.
        QCOMPARE(MakeUniqueFileName(mail), mail);
        QCOMPARE(MakeUniqueFileName(mail, QStringList(), " (%d)", true), Dir() + "Mail (2).kvb");
        MakeFile(mail);
        MakeFile(Dir() + "Mail (1).kvb");
        QCOMPARE(MakeUniqueFileName(mail), Dir() + "Mail (2).kvb");
        MakeFile(Dir() + "Mail (2).kvb");
        // A number already in the name is counted up, not extended: "Mail (2)" becomes "Mail (3)",
        // not "Mail (2) (2)".
        QCOMPARE(MakeUniqueFileName(Dir() + "Mail (2).kvb"), Dir() + "Mail (3).kvb");
        // A free numbered name stays unless forced.
        QCOMPARE(MakeUniqueFileName(Dir() + "Mail (7).kvb"), Dir() + "Mail (7).kvb");
        QCOMPARE(MakeUniqueFileName(Dir() + "Mail (7).kvb", QStringList(), " (%d)", true),
                 Dir() + "Mail (8).kvb");
        // Start number and the default pattern.
        QCOMPARE(MakeUniqueFileName(mail, QStringList(), "", false, 4), Dir() + "Mail (5).kvb");
        QCOMPARE(MakeUniqueFileName(mail, QStringList(), "no number"), Dir() + "Mail (3).kvb");
        // A folder of that name is taken too.
        QVERIFY(QDir().mkpath(Dir() + "Folder"));
        QCOMPARE(MakeUniqueFileName(Dir() + "Folder"), Dir() + "Folder (2)");
    }

    void makeUniqueFileNameWithUsedNames()
    {
        // Here the taken names come from a list. "Mail/Inbox" and its (2) are used, which leaves
        // (3), while "mail/inbox" gets (2) because "Mail/Inbox (2)" differs in case.
        const QStringList used{"Mail/Inbox", "Mail/Inbox (2)", "notes (7).txt", "mail/inbox"};
        QCOMPARE(MakeUniqueFileName("Mail/Inbox", used), QStringLiteral("Mail/Inbox (3)"));
        QCOMPARE(MakeUniqueFileName("notes (7).txt", used), QStringLiteral("notes (8).txt"));
        // Names that differ only in case are names of their own here.
        QCOMPARE(MakeUniqueFileName("MAIL/INBOX", used), QStringLiteral("MAIL/INBOX"));
        QCOMPARE(MakeUniqueFileName("mail/inbox", used), QStringLiteral("mail/inbox (2)"));
        QCOMPARE(MakeUniqueFileName("x.txt", {"x.txt"}), QStringLiteral("x (2).txt"));

        TUsedNames names;
        names.Add("Personal Address Book");
        names.Add("Personal Address Book-2");
        QCOMPARE(MakeUniqueFileName("Personal Address Book", names, "-%d"),
                 QStringLiteral("Personal Address Book-3"));
        // The pattern is also used to read the number in the given name: "-2" is recognised and
        // raised to "-3".
        QCOMPARE(MakeUniqueFileName("abook-2.mab", {"abook-2.mab"}, "-%d"),
                 QStringLiteral("abook-3.mab"));
        // Characters of the pattern that mean something in a regular expression are literal.
        QCOMPARE(MakeUniqueFileName("a[1].txt", {"a[1].txt"}, "[%d]"), QStringLiteral("a[2].txt"));
        QCOMPARE(MakeUniqueFileName("a.1.txt", {"a.1.txt", "a+1.txt"}, ".%d"),
                 QStringLiteral("a.2.txt"));
    }

    void makeUniqueFileNameGivesUpAfterThousand()
    {
        // Takes "x.txt" and the numbers 2 to 1001. Although 1002 is free, the result changes to a
        // number of five or six digits with no space before the bracket, so only its shape is
        // checked.
        TUsedNames names;
        names.Add("x.txt");
        for (int i = 2; i <= 1001; ++i)
            names.Add(QStringLiteral("x (%1).txt").arg(i));
        const QString name = MakeUniqueFileName("x.txt", names);
        QVERIFY2(QRegularExpression(QStringLiteral("^x\\(\\d{5,6}\\)\\.txt$")).match(name).hasMatch(),
                 qPrintable(name));
        names.Add("x (1002).txt");
        // From 999 only 1000 to 1002 are taken and 1003 is free, yet the other form is used again.
        // The limit is thus on the number reached, not on the count of attempts.
        QCOMPARE(MakeUniqueFileName("x (999).txt", names).left(2), QStringLiteral("x("));
    }

    // A missing file and a folder both give 0, so the result cannot tell them from an empty file.
    void fileSize()
    {
        MakeFile(Dir() + "f", QByteArray(1234, 'a'));
        QCOMPARE(GetFileSize(Dir() + "f"), 1234);
        QCOMPARE(GetFileSize(Dir() + "missing"), 0);
        QCOMPARE(GetFileSize(Dir()), 0);
    }

    // Values are divided by 1024, but the next unit starts at 1000: 999 KB stays, while 1000 KB
    // becomes 1000 / 1024 = 0.98 MB. At most two decimals are shown and trailing zeros are
    // dropped. TB is the largest unit, so 2000 TB stays as it is.
    void formatFileSize_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << "C" << qint64(0) << "0 KB";
        QTest::newRow("512 bytes") << "C" << qint64(512) << "0.5 KB";
        QTest::newRow("1536 bytes") << "C" << qint64(1536) << "1.5 KB";
        QTest::newRow("1 MB") << "C" << qint64(1048576) << "1 MB";
        QTest::newRow("two decimals") << "C" << qint64(1000) << "0.98 KB";
        QTest::newRow("999 KB stays KB") << "C" << qint64(999 * 1024) << "999 KB";
        QTest::newRow("1000 KB is MB") << "C" << qint64(1000 * 1024) << "0.98 MB";
        // The first factor is a qint64 so that the whole product is computed in 64 bits; 5 GB does
        // not fit into a 32-bit int.
        QTest::newRow("GB") << "C" << qint64(5) * 1024 * 1024 * 1024 << "5 GB";
        QTest::newRow("TB") << "C" << qint64(1536) * 1024 * 1024 * 1024 << "1.5 TB";
        QTest::newRow("no group separator") << "C" << qint64(2000) * 1024 * 1024 * 1024 * 1024
                                            << "2000 TB";
        QTest::newRow("German 512") << "de_DE" << qint64(512) << "0,5 KB";
        QTest::newRow("German 1536") << "de_DE" << qint64(1536) << "1,5 KB";
        QTest::newRow("German MB") << "de_DE" << qint64(1048576) << "1 MB";
    }
    void formatFileSize()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        // A default-constructed QLocale holds the current default. It is put back before the
        // comparison, because a failing QCOMPARE returns at once and would leave the row's locale
        // set for later tests.
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        const QString text = FormatFileSize(bytes);
        QLocale::setDefault(saved);
        QCOMPARE(text, expected);
    }

    void readFileInfo()
    {
        MakeFile(Dir() + "sub/archive.tar.gz", "12345");
        TFileInfoRecord info;
        ReadFileInfo(Dir() + "sub/archive.tar.gz", info);
        QCOMPARE(info.FullPath, Dir() + "sub/archive.tar.gz");
        QCOMPARE(info.Folder, Dir() + "sub/");
        QCOMPARE(info.Name, QStringLiteral("archive.tar.gz"));
        // The extension starts at the last dot and includes it, so "archive.tar.gz" gives ".gz".
        QCOMPARE(info.Extension, QStringLiteral(".gz"));
        QCOMPARE(info.Size, 5);
        QVERIFY(qAbs(info.FileDate.secsTo(QDateTime::currentDateTime())) < 60);

        // For a missing file the record is left as it was, so a caller that reuses a record still
        // sees the former values.
        TFileInfoRecord untouched;
        untouched.Name = QStringLiteral("kept");
        ReadFileInfo(Dir() + "missing", untouched);
        QCOMPARE(untouched.Name, QStringLiteral("kept"));
        QCOMPARE(untouched.Size, 0);
    }

    void deleteToRecycleBin()
    {
        MakeFile(Dir() + "old.kvb", "backup");
        QVERIFY(DeleteToRecycleBin(Dir() + "old.kvb"));
        QVERIFY(!QFile::exists(Dir() + "old.kvb"));
        // The trash folder lies below the scratch home, so the moved files go away with the
        // environment.
        const QString trash = m_env->Home() + ".local/share/Trash/files/";
        QVERIFY2(QFile::exists(trash + "old.kvb"), qPrintable(trash));

        QVERIFY(QDir().mkpath(Dir() + "folder/inner"));
        // The final slash is accepted, and the folder moves as a whole with "inner" still inside
        // it.
        QVERIFY(DeleteToRecycleBin(Dir() + "folder/"));
        QVERIFY(!QFile::exists(Dir() + "folder"));
        QVERIFY(QFileInfo(trash + "folder/inner").isDir());

        QVERIFY(!DeleteToRecycleBin(Dir() + "missing"));
        QVERIFY(!DeleteToRecycleBin(QString()));
    }

    // When the trash refuses, the result is false and the file stays; there is no fall-back to
    // deleting it for good.
    void noTrashMeansNoDeletion()
    {
        InstallTrash(std::make_unique<TFailingTrash>());
        MakeFile(Dir() + "keep.kvb");
        QVERIFY(!DeleteToRecycleBin(Dir() + "keep.kvb"));
        QVERIFY(QFile::exists(Dir() + "keep.kvb"));
    }

    void noHomeTrashMeansNoDeletion()
    {
        // The data folder cannot exist (its parent is a file): the file stays where it is, and
        // nothing lands in the working folder.
        MakeFile(Dir() + "blocker");
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir() + "blocker/share"));
        const QString cwd = QDir::currentPath();
        // With the work folder as current folder, a trash path that turned out relative would
        // create "files" here, which the last check would notice.
        QVERIFY(QDir::setCurrent(Dir()));
        MakeFile(Dir() + "keep.kvb");
        // The result is kept and checked only after the current folder and the variable are
        // restored, as a failing check would skip the restoring.
        const bool moved = DeleteToRecycleBin(Dir() + "keep.kvb");
        QVERIFY(QDir::setCurrent(cwd));
        qputenv("XDG_DATA_HOME", saved);
        QVERIFY(!moved);
        QVERIFY(QFile::exists(Dir() + "keep.kvb"));
        QVERIFY(!QFile::exists(Dir() + "files"));
    }

    void deleteConfirmed()
    {
        ScriptedMessageService messages;
        MakeFile(Dir() + "a.kvb");
        // The answer has to be set beforehand, because the question is asked and answered inside
        // the call.
        messages.setNextAnswer(mrCancel);
        QVERIFY(!DeleteFileConfirmed(Dir() + "a.kvb", true));
        QVERIFY(QFile::exists(Dir() + "a.kvb"));
        QCOMPARE(messages.lastRequest().Id, uint16_t(2008));
        QVERIFY(messages.lastRequest().Text.endsWith(Dir() + "a.kvb"));
        messages.setNextAnswer(mrOk);
        QVERIFY(DeleteFileConfirmed(Dir() + "a.kvb", true));
        QVERIFY(!QFile::exists(Dir() + "a.kvb"));

        QVERIFY(QDir().mkpath(Dir() + "f"));
        messages.setNextAnswer(mrCancel);
        QVERIFY(!DeleteFolderConfirmed(Dir() + "f/", true));
        QCOMPARE(messages.lastRequest().Id, uint16_t(2022));
        QVERIFY(QFile::exists(Dir() + "f"));
        // With false as second argument the folder is deleted without a question, so the message
        // count must stay the same.
        const int shown = messages.count();
        QVERIFY(DeleteFolderConfirmed(Dir() + "f/", false));
        QCOMPARE(messages.count(), shown);
        QVERIFY(!QFile::exists(Dir() + "f"));
    }

    void loadLines()
    {
        // The byte order mark is dropped, the blank line is kept and the final line end adds no
        // extra line. The escape "\xBF" ends at the "o" of "one"; a text starting with a hex digit
        // would be read as part of it.
        MakeFile(Dir() + "crlf.txt", "\xEF\xBB\xBFone\r\ntwo\r\n\r\nvier ä\r\n");
        QCOMPARE(LoadLines(Dir() + "crlf.txt"), QStringList({"one", "two", "", "vier ä"}));
        MakeFile(Dir() + "lf.txt", "a\nb");
        QCOMPARE(LoadLines(Dir() + "lf.txt"), QStringList({"a", "b"}));
        // A lone carriage return ends a line too.
        MakeFile(Dir() + "cr.txt", "a\rb\r");
        QCOMPARE(LoadLines(Dir() + "cr.txt"), QStringList({"a", "b"}));
        MakeFile(Dir() + "empty.txt", "");
        QCOMPARE(LoadLines(Dir() + "empty.txt"), QStringList());
        QCOMPARE(LoadLines(Dir() + "missing.txt"), QStringList());
    }

    void expandPathPlaceholders()
    {
        // The variable is cleared so that the unset case can be tested on any machine; a null
        // value means it was not set and is removed again at the end.
        const QByteArray saved = qgetenv("PROGRAMFILES");
        qunsetenv("PROGRAMFILES");
        QString path = QStringLiteral("%userprofile%/Documents");
        QVERIFY(ExpandPathPlaceholders(path));
        QCOMPARE(path, QDir::homePath() + "/Documents");
        // This placeholder expands to nothing, so the path starts at the root.
        path = QStringLiteral("%SystemDrive%/data");
        QVERIFY(ExpandPathPlaceholders(path));
        QCOMPARE(path, QStringLiteral("/data"));
        path = QStringLiteral("%PROGRAMFILES%/Mozilla Thunderbird");
        // An unset variable gives false and leaves the path unchanged, which lets the same string
        // be tried again once the variable is set.
        QVERIFY(!ExpandPathPlaceholders(path));
        QCOMPARE(path, QStringLiteral("%PROGRAMFILES%/Mozilla Thunderbird"));
        qputenv("PROGRAMFILES", "/opt");
        QVERIFY(ExpandPathPlaceholders(path));
        QCOMPARE(path, QStringLiteral("/opt/Mozilla Thunderbird"));
        // A placeholder is expanded only at the start of the path.
        path = QStringLiteral("/x/%USERPROFILE%");
        QVERIFY(!ExpandPathPlaceholders(path));
        if (saved.isNull())
            qunsetenv("PROGRAMFILES");
        else
            qputenv("PROGRAMFILES", saved);
    }

    void longPathForm()
    {
        QVERIFY(QDir().mkpath(Dir() + "Real/Sub"));
        QVERIFY(QFile::link(Dir() + "Real", Dir() + "link"));
        // The temporary folder may itself be reached through a link, so the expected paths start
        // from its canonical form. That form has no final slash, hence the one added.
        const QString real = QFileInfo(Dir()).canonicalFilePath() + QLatin1Char('/');
        QCOMPARE(LongPathForm(Dir() + "link/Sub"), real + "Real/Sub");
        QCOMPARE(LongPathForm(Dir() + "link/Sub/"), real + "Real/Sub/");
        // Dot parts are resolved although "x" does not exist, and the missing end "missing/More"
        // is kept as given.
        QCOMPARE(LongPathForm(Dir() + "Real/./x/../Sub/missing/More"),
                 real + "Real/Sub/missing/More");
        QCOMPARE(LongPathForm(QString()), QString());
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Dir() + "Real"));
        // A relative path is taken from the current folder.
        QCOMPARE(LongPathForm("Sub/file"), real + "Real/Sub/file");
        QVERIFY(QDir::setCurrent(cwd));
        // The short form leaves the path as it is, with the link unresolved.
        QCOMPARE(ShortPathForm(Dir() + "link/Sub"), Dir() + "link/Sub");
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFileFunctions)
#include "TestFileFunctions.moc"
