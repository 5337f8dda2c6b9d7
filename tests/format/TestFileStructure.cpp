/*
 * Puts the same kinds of questions to a backup archive and to a folder on disk. One archive is
 * written before the first test, and most tests query the TBackupFileStructure built on it; those
 * for stored fuzz archives, a comment in another encoding and very large trees build their own.
 * The last test writes nearly the same entries to disk and queries them through IFileStructure,
 * where the files of a folder come sorted by name instead of in archive order. Expected lists and
 * index numbers are tied to the entry table and must change with it.
 */
#include "format/FileStructure.h"
#include "format/ZipArchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct FixtureEntry
{
    const char* name;
    QByteArray data;
    QString comment;
};

// Central directory order matters to several cases below.
QList<FixtureEntry> FixtureEntries()
{
    // The place in this list is the index in the archive, counted from 0: Inbox.msf is 5 and
    // INBOX.MSF is 7. The files under Addresses/ add up to 100 + 200 + 300 + 400 = 1000 bytes.
    // history.mab stands before two.mab and site.URL before other.url, so that folder order and
    // archive order give different lists.
    return {
        {"readme.txt", "root file\r\nsecond line\nthird", {}},
        {"Addresses/abook.mab", QByteArray(100, 'a'), {}},
        {"Addresses/Addressbooks/one.mab", QByteArray(200, 'b'),
         "[BasicInfos]\r\n\"CategoryID:string\"=\"TB_Addressbooks\"\r\n"
         "\"OriginalFilename:string\"=\"/home/u/.thunderbird/p/one.mab\"\r\n"},
        {"Addresses/History/history.mab", QByteArray(300, 'c'), {}},
        {"Addresses/Addressbooks/two.mab", QByteArray(400, 'd'), {}},
        {"MailFolders/POP3/pop.example/Inbox.msf", QByteArray(50, 'e'),
         "[StandardFileInfo]\r\n\"OriginalFilename:string\"=\"Inbox.msf\"\r\n"
         "\"OrigFilePath:string\"=\"C:\\\\Mail\\\\\"\r\n"
         "\"SystemChangeDate:date\"=\"24.12.2008 18:30:00\"\r\n"},
        {"MailFolders/POP3/pop.example/Inbox", QByteArray(5000, 'f'), {}},
        {"mailfolders/pop3/POP.EXAMPLE/INBOX.MSF", QByteArray(60, 'g'), {}},
        {"Browser/IE Favorites/Links/site.URL", "[InternetShortcut]", {}},
        {"Browser/IE Favorites/other.url", "[InternetShortcut]", {}},
        {"Empty/", QByteArray(), {}},
    };
}

// commentThatIsNotUtf8 searches the finished archive for Mxller and overwrites its second letter,
// so this word must stay findable.
const QByteArray kArchiveComment = "[BasicInfos]\r\n\"SourceAppName:string\"=\"Thunderbird\"\r\n"
                                   "\"UserComment:string\"=\"Mxller\"\r\n";

} // namespace

class TestFileStructure : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_archive;
    // Members are destroyed in reverse order: the structure built on this reader goes before it,
    // and the temporary folder goes last.
    TZipReader m_zip;
    std::unique_ptr<TBackupFileStructure> m_structure;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_archive = m_dir.filePath("fixture.kvb");
        TZipWriter writer;
        writer.Create(m_archive);
        writer.SetCompressionLevel(6);
        for (const FixtureEntry& e : FixtureEntries())
            writer.AddData(e.data, QString::fromUtf8(e.name), e.comment);
        // An entry comment from a tool that wrote Latin-1.
        const qint64 latin = writer.AddData("x", "Userdata/latin.txt");
        // AddData takes a comment as QString, so the raw bytes go in through libzip, with the
        // entry index that AddData returned. The byte E9 is é in Latin-1 and, with nothing after
        // it, not valid UTF-8.
        QCOMPARE(zip_file_set_comment(writer.Handle(), zip_uint64_t(latin), "caf\xe9", 4, 0), 0);
        // The password applies to entries added from here on, so this has to come after the plain
        // ones.
        writer.SetEncryption(TZipEncryption::Aes256, "pw");
        writer.AddData("secret line 1\r\nsecret line 2\r\n", "Security/secret.txt");
        writer.SetArchiveComment(kArchiveComment);
        writer.Close();

        m_zip.Open(m_archive);
        m_structure = std::make_unique<TBackupFileStructure>(m_zip);
    }

    void rootAndInfos()
    {
        const TBackupFileStructure& s = *m_structure;
        QCOMPARE(s.Root->Name, QString("ZipRoot"));
        QCOMPARE(s.Root->Path(), QString());
        QCOMPARE(s.StructureName(), QString("TBackupFileStructure"));
        QCOMPARE(s.Infos->ReadString("BasicInfos", "SourceAppName"), QString("Thunderbird"));
        QCOMPARE(s.ArchiveSize, QFileInfo(m_archive).size());
        QVERIFY(s.HasEncryptedEntries);
        QVERIFY(s.Password.isEmpty());
    }

    void entryInArchiveRoot()
    {
        const TBackupFileStructure& s = *m_structure;
        QVERIFY(s.FileExists("readme.txt"));
        // Files in the archive root are listed with a leading slash but found with or without it.
        QVERIFY(s.FileExists("/readme.txt"));
        // A name in other letters is another file.
        QVERIFY(!s.FileExists("/README.TXT"));
        const TContentFile* file = s.FindEntry("readme.txt");
        QVERIFY(file);
        QCOMPARE(file->Path(), QString("/"));
        QCOMPARE(file->Index, qint64(0));
        QCOMPARE(file->Folder, s.Root.get());
        QCOMPARE(s.ListFiles("", false), QStringList{"/readme.txt"});
        QCOMPARE(s.ListFiles("/", false), QStringList{"/readme.txt"});
    }

    void twoSpellingsOfOneName()
    {
        // Names that differ only in case are two folders and two files, as on the file system
        // the backup was made of.
        const TBackupFileStructure& s = *m_structure;
        QVERIFY(s.DirectoryExists("MailFolders/POP3/pop.example/"));
        QVERIFY(s.DirectoryExists("mailfolders/pop3/POP.EXAMPLE/"));
        QVERIFY(!s.DirectoryExists("MAILFOLDERS/pop3/Pop.Example/"));
        qint64 index = -1;
        QVERIFY(s.FindEntryIndex("MailFolders/POP3/pop.example/Inbox.msf", index));
        QCOMPARE(index, qint64(5));
        QVERIFY(s.FindEntryIndex("mailfolders/pop3/POP.EXAMPLE/INBOX.MSF", index));
        QCOMPARE(index, qint64(7));
        QVERIFY(!s.FindEntryIndex("MailFolders/POP3/pop.example/INBOX.MSF", index));
        QCOMPARE(s.ListFiles("MailFolders/POP3/pop.example/", false),
                 QStringList({"MailFolders/POP3/pop.example/Inbox.msf",
                              "MailFolders/POP3/pop.example/Inbox"}));
        QCOMPARE(s.ListFiles("mailfolders/pop3/POP.EXAMPLE/", false),
                 QStringList({"mailfolders/pop3/POP.EXAMPLE/INBOX.MSF"}));
        // These are Addresses, MailFolders, mailfolders, Browser, Empty, Userdata and Security;
        // the two spellings count separately.
        QCOMPARE(s.Root->Subfolders().size(), size_t(7));
        QVERIFY(!s.FindEntryIndex("MailFolders/POP3/pop.example/Sent", index));
        // A failed search sets the index to 0, which is also the index of readme.txt, so callers
        // must go by the returned bool.
        QCOMPARE(index, qint64(0));
    }

    void recursiveOrder()
    {
        const TBackupFileStructure& s = *m_structure;
        // A folder's own files come first, then its sub-folders in the order in which they first
        // appear. two.mab is therefore listed before history.mab, though it comes later in the
        // archive.
        QCOMPARE(s.ListFiles("Addresses/", true),
                 QStringList({"Addresses/abook.mab", "Addresses/Addressbooks/one.mab",
                              "Addresses/Addressbooks/two.mab", "Addresses/History/history.mab"}));
        QCOMPARE(s.ListFolders("Addresses/", false, false),
                 QStringList({"Addresses/Addressbooks/", "Addresses/History/"}));
        QCOMPARE(s.ListFolders("Browser", true, true), QStringList({"IE Favorites", "Links"}));
        QCOMPARE(s.ListFolders("", true, false).mid(0, 4),
                 QStringList({"Addresses/", "Addresses/Addressbooks/", "Addresses/History/",
                              "MailFolders/"}));
        QCOMPARE(s.ListFolders("Nowhere/", true, false), QStringList());
    }

    void findFiles_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("namesOnly");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("expected");
        const QString pop = "MailFolders/POP3/pop.example/";
        QTest::newRow("extension ignores case") << QStringList{".MSF"} << pop << true << 0 << false
                                                << QStringList{"Inbox.msf"};
        // In the archive an extension is compared literally. TSystemFileStructure does accept a
        // pattern such as *.msf, as systemStructure shows.
        QTest::newRow("a wildcard is not an extension")
            << QStringList{"*.msf"} << pop << true << 0 << false << QStringList();
        QTest::newRow("limit") << QStringList{".msf"} << pop << true << 1 << false
                               << QStringList{"Inbox.msf"};
        QTest::newRow("several extensions, full names")
            << QStringList{".mab", ".txt"} << "Addresses/" << false << 0 << false
            << QStringList{"Addresses/abook.mab"};
        QTest::newRow("filter holds in sub-folders")
            << QStringList{".url"} << "Browser/" << true << 0 << true
            << QStringList{"other.url", "site.URL"};
        // The limit counts across folders: abook.mab from Addresses/ itself and one.mab from the
        // first sub-folder make two, and the search stops there. A limit of 0 means none.
        QTest::newRow("limit holds in sub-folders") << QStringList() << "Addresses/" << true << 2
                                                    << true << QStringList{"abook.mab", "one.mab"};
        QTest::newRow("unknown folder")
            << QStringList() << "Nope/" << true << 0 << true << QStringList();
    }
    void findFiles()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QString, folder);
        QFETCH(bool, namesOnly);
        QFETCH(int, maxCount);
        QFETCH(bool, recursive);
        QFETCH(QStringList, expected);
        QCOMPARE(m_structure->FindFilesMulti(extensions, folder, namesOnly, maxCount, recursive),
                 expected);
        // With at most one extension, FindFiles must agree with FindFilesMulti. For an empty list
        // value(0) gives an empty string, which FindFiles has to take as no filter.
        if (extensions.size() <= 1)
            QCOMPARE(
                m_structure->FindFiles(folder, extensions.value(0), namesOnly, maxCount, recursive),
                expected);
    }

    void suffixSearchIsBreadthFirst()
    {
        QCOMPARE(
            m_structure->FindFilesBySuffix(".URL"),
            QStringList({"Browser/IE Favorites/other.url", "Browser/IE Favorites/Links/site.URL"}));
        // The suffix may be any ending of the name, not just an extension, and case is ignored,
        // unlike in FileExists.
        QCOMPARE(m_structure->FindFilesBySuffix("ME.TXT"), QStringList{"/readme.txt"});
    }

    void treeSumsEqualTotalSize()
    {
        const TBackupFileStructure& s = *m_structure;
        qint64 total = 0;
        qint64 below = 0;
        qint64 belowCompressed = 0;
        // Sums the sizes from the reader's entry list, so the totals kept in the tree are checked
        // against a separate count.
        for (const TZipEntry& e : m_zip.Entries()) {
            total += e.Size;
            if (e.Name.startsWith("Addresses/")) {
                below += e.Size;
                belowCompressed += e.CompressedSize;
            }
        }
        QCOMPARE(s.TotalSize, total);
        QCOMPARE(s.Root->TreeUncompressedSize, total);
        QCOMPARE(s.GetFolderUncompressedSize("Addresses/", false), below);
        QCOMPARE(s.GetFolderUncompressedSize("Addresses", false), qint64(1000));
        QCOMPARE(s.GetFolderUncompressedSize("addresses", false), qint64(0));
        QCOMPARE(s.GetFolderCompressedSize("Addresses/", false), belowCompressed);
        // With true, only files directly in the folder count, here the 100 bytes of abook.mab.
        QCOMPARE(s.GetFolderUncompressedSize("Addresses/", true), qint64(100));
        QCOMPARE(s.GetFolderUncompressedSize("Nope/", false), qint64(0));
        QCOMPARE(s.GetUncompressedSize("MailFolders/POP3/pop.example/Inbox"), qint64(5000));
        QVERIFY(s.GetCompressedSize("MailFolders/POP3/pop.example/Inbox") < 5000);
        QCOMPARE(s.GetUncompressedSize("Missing.txt"), qint64(0));
    }

    void folderEntryIsNotAFile()
    {
        QVERIFY(m_structure->DirectoryExists("Empty/"));
        QVERIFY(!m_structure->FileExists("Empty/"));
        QCOMPARE(m_structure->ListFiles("Empty/", true), QStringList());
    }

    // Archives the fuzzer found; the entry tree must keep its own bookkeeping on each.
    void fuzzFindings()
    {
        const QDir dir(QStringLiteral(KAVOREN_TEST_DATA) + "/format/fuzz-found/zip");
        const QStringList names = dir.entryList(QDir::Files);
        QVERIFY(!names.isEmpty());
        for (const QString& name : names) {
            TZipReader zip;
            // An archive that the reader refuses is passed over; one that opens must give a
            // consistent tree.
            try {
                zip.Open(dir.filePath(name));
            } catch (const EZipError&) {
                continue;
            }
            TBackupFileStructure s(zip);
            QVERIFY2(s.Root->TreeUncompressedSize == s.TotalSize, qPrintable(name));
            // Names that IsSafeEntryName turns down may be listed without being found again. Each
            // other listed name must lead back to an entry.
            for (const QString& file : s.ListFiles(QString(), true))
                QVERIFY2(!IsSafeEntryName(file) || s.FileExists(file), qPrintable(name + file));
        }
    }

    void entryComments()
    {
        const TContentFile* one = m_structure->FindEntry("Addresses/Addressbooks/one.mab");
        QVERIFY(one);
        QCOMPARE(one->Infos()->ReadString("BasicInfos", "CategoryID"), QString("TB_Addressbooks"));
        // FileInfo takes its values from the section StandardFileInfo. This comment has
        // OriginalFilename under BasicInfos, so the field stays empty and the date keeps its
        // default, while Infos still gives access to the other section.
        QCOMPARE(one->FileInfo().OriginalFilename, QString());
        QCOMPARE(one->FileInfo().SystemChangeDate, DateFromDayNumber(1.0));

        const TContentFile* msf = m_structure->FindEntry("MailFolders/POP3/pop.example/Inbox.msf");
        QVERIFY(msf);
        QCOMPARE(msf->FileInfo().OriginalFilename, QString("Inbox.msf"));
        QCOMPARE(msf->FileInfo().OrigFilePath, QString("C:\\Mail\\"));
        QCOMPARE(msf->FileInfo().SystemChangeDate, QDateTime(QDate(2008, 12, 24), QTime(18, 30)));
        QCOMPARE(msf->FileInfo().ZipChangeDate, DateFromDayNumber(1.0));

        const TContentFile* latin = m_structure->FindEntry("Userdata/latin.txt");
        QVERIFY(latin);
        // The lone byte E9 does not decode as UTF-8, so the comment has to be read as Latin-1.
        QCOMPARE(latin->Comment(), QString::fromUtf8("caf\xc3\xa9"));
    }

    void readEntryText()
    {
        TBackupFileStructure& s = *m_structure;
        // CRLF and a bare LF both end a line, and the last line needs no line break.
        QCOMPARE(s.ReadEntryText("readme.txt"), QStringList({"root file", "second line", "third"}));
        QCOMPARE(s.ReadEntryText("missing.txt"), QStringList());
        // A missing entry, a missing password and a wrong password give the same empty list, so
        // the result does not tell them apart.
        QCOMPARE(s.ReadEntryText("Security/secret.txt"), QStringList());
        s.Password = "wrong";
        QCOMPARE(s.ReadEntryText("Security/secret.txt"), QStringList());
        s.Password = "pw";
        QCOMPARE(s.ReadEntryText("Security/secret.txt"),
                 QStringList({"secret line 1", "secret line 2"}));
        // The structure is shared, so the password must not stay set for the tests that follow.
        s.Password.clear();
        QVERIFY(s.FindEntry("Security/secret.txt")->Encrypted);
    }

    void commentThatIsNotUtf8()
    {
        // Patch one byte of the stored archive comment into an invalid UTF-8 sequence.
        QFile f(m_archive);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // The archive comment stands at the end of a ZIP file, so the search runs from the back.
        const qsizetype at = bytes.lastIndexOf("Mxller");
        QVERIFY(at > 0);
        // FC is ü in Latin-1 and does not occur in valid UTF-8. One byte replaces another, so the
        // comment length stored in the archive still holds.
        bytes[at + 1] = char(0xFC);
        const QString patched = m_dir.filePath("latin-comment.kvb");
        QFile out(patched);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        TZipReader zip;
        zip.Open(patched);
        TBackupFileStructure s(zip);
        QCOMPARE(s.Infos->ReadString("BasicInfos", "UserComment"),
                 QString::fromUtf8("M\xc3\xbcller"));
        QVERIFY(s.FileExists("readme.txt"));
    }

    void deepNestingAndManyEntries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("many.kvb");
        // The full name comes to 20000 * 2 + 8 = 40008 bytes, within the 65535 that a ZIP name may
        // have. Code that calls itself once per folder level would need 20000 nested calls here
        // and could run out of stack.
        QString deep;
        for (int i = 0; i < 20000; ++i)
            deep += "d/";
        {
            TZipWriter writer;
            writer.Create(path);
            writer.SetCompressionLevel(0);
            writer.AddData("deep", deep + "leaf.txt");
            // More than 65535 entries do not fit the 16-bit count of the plain ZIP format, so this
            // also needs ZIP64.
            for (int i = 0; i < 100000; ++i)
                writer.AddData(QByteArray(), QString("Flat/f%1.txt").arg(i));
            writer.Close();
        }
        TZipReader zip;
        zip.Open(path);
        TBackupFileStructure s(zip);
        QVERIFY(s.FileExists(deep + "leaf.txt"));
        QCOMPARE(s.ListFolders("", true, true).size(), 20001);
        QCOMPARE(s.ListFiles("d/", true), QStringList{deep + "leaf.txt"});
        qint64 index = 0;
        // leaf.txt was added first and has index 0, so file i is entry i + 1. A lookup that went
        // through the whole entry list would make these 100000 searches very slow.
        for (int i = 0; i < 100000; i += 1) {
            if (!s.FindEntryIndex(QString("Flat/f%1.txt").arg(i), index) || index != i + 1)
                QFAIL(qPrintable(QString("entry %1 not found at its index").arg(i)));
        }
        QCOMPARE(s.ListFiles("Flat/", false).size(), 100000);
    }

    // --- the same questions answered by the file system ----------------------------------------

    void systemStructure()
    {
        QTemporaryDir disk;
        const QString root = disk.path() + "/";
        for (const FixtureEntry& e : FixtureEntries()) {
            const QString name = QString::fromUtf8(e.name);
            if (name.startsWith("mailfolders/"))
                continue; // one spelling per name on a case-sensitive disk
            if (name.endsWith('/')) {
                QVERIFY(QDir().mkpath(root + name));
                continue;
            }
            QDir().mkpath(QFileInfo(root + name).absolutePath());
            QFile f(root + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(e.data);
        }
        // The link points back up to Addresses, so a recursive search that followed it would go
        // round in circles.
        QVERIFY(QFile::link(root + "Addresses", root + "Addresses/History/loop"));

        const TSystemFileStructure s;
        const IFileStructure& i = s;
        QCOMPARE(i.StructureName(), QString("TSystemFileStructure"));
        QVERIFY(i.FileExists(root + "readme.txt"));
        QVERIFY(!i.FileExists(root + "Addresses"));
        QVERIFY(!i.FileExists(QString()));
        QVERIFY(i.DirectoryExists(root + "Empty/"));
        QVERIFY(!i.DirectoryExists(root + "readme.txt"));

        const QString pop = root + "MailFolders/POP3/pop.example/";
        // On disk a pattern and a bare extension both work, and case is ignored in the extension.
        QCOMPARE(i.FindFiles(pop, "*.msf", true, 0, false), QStringList{"Inbox.msf"});
        QCOMPARE(i.FindFiles(pop, ".MSF", true, 0, false), QStringList{"Inbox.msf"});
        QCOMPARE(i.FindFiles(pop, "", true, 0, false), QStringList({"Inbox", "Inbox.msf"}));
        // The patterns are applied in turn, and a file already found is not listed again, so *
        // adds only Inbox.
        QCOMPARE(i.FindFilesMulti({"*.msf", "*"}, pop, true, 0, false),
                 QStringList({"Inbox.msf", "Inbox"}));
        QCOMPARE(i.FindFiles(root + "Addresses", "*.mab", false, 0, true),
                 QStringList({root + "Addresses/abook.mab", root + "Addresses/Addressbooks/one.mab",
                              root + "Addresses/Addressbooks/two.mab",
                              root + "Addresses/History/history.mab"}));
        QCOMPARE(i.FindFiles(root + "Addresses/", "*.mab", true, 2, true),
                 QStringList({"abook.mab", "one.mab"}));
        QCOMPARE(i.FindFiles(root + "Nope/", "*", true, 0, true), QStringList());

        QCOMPARE(i.ListFolders(root + "Addresses/", false, true),
                 QStringList({"Addressbooks", "History"}));
        QCOMPARE(
            i.ListFolders(root + "Browser", true, false),
            QStringList({root + "Browser/IE Favorites/", root + "Browser/IE Favorites/Links/"}));
        // The link is listed like a folder, but the walk does not go into it.
        QCOMPARE(i.ListFolders(root + "Addresses/", true, true),
                 QStringList({"Addressbooks", "History", "loop"}));
    }
};

QTEST_GUILESS_MAIN(TestFileStructure)
#include "TestFileStructure.moc"
