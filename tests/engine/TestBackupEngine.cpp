/*
 * Runs real backups and restores in a temporary folder and checks the end status, the messages
 * shown and the files left on disk. A backup test builds a Scratch, makes a category over its
 * source folder, passes it to a TBackupFileCreator, calls Execute() and reads the archive back
 * with TZipReader. Restore tests go on from there through RestoreSetup and a loader. The
 * processors' events serve as hooks to delete, damage or extend files, to cancel or to throw in a
 * chosen phase. The program can also start itself as a child process that is killed in the middle
 * of a backup.
 */
#include "common/StringIds.h"
#include "common/Strings.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupFileLoader.h"
#include "engine/PasswordCheck.h"
#include "engine/PendingArchive.h"
#include "engine/ReportText.h"
#include "format/FileInfoIni.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "platform/Trash.h"
#include "util/EngineFixtures.h"
#include "util/ScriptedMessageService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cstdio>

namespace {

const QString kBackupName = QStringLiteral("Backup.kvb");

// Gives repeatable bytes that look random, so deflate gains next to nothing on them. The same size
// and seed give the same content, which lets a test compare without keeping a copy. The arithmetic
// is unsigned and wraps at 32 bits; the top byte is taken because the low bits of such a generator
// repeat after short periods.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Covers a short text, data that does not compress, data that compresses well and an empty file,
// at three folder depths. Tests derive their expected counts from this map, and some name its
// files directly, so a new file here changes results such as the two entries left after two of the
// four vanish.
const QMap<QString, QByteArray> kSourceFiles = {
    {QStringLiteral("a.txt"), QByteArray("alpha\n")},
    {QStringLiteral("sub/b.bin"), Pattern(200000, 1)},
    {QStringLiteral("sub/deeper/c.txt"), QByteArray(5000, 'c')},
    {QStringLiteral("empty.dat"), QByteArray()},
};

// Stands in for the desktop's trash: it notes the path and really deletes the file, so the
// backup's place becomes free as it would otherwise. It holds a reference to the caller's list and
// must be uninstalled before that list goes out of scope.
class RecordingTrash : public ITrash
{
public:
    explicit RecordingTrash(QStringList& moved) : m_moved(moved) {}
    bool MoveToTrash(const QString& path) override
    {
        m_moved << path;
        return QFile::remove(path);
    }

private:
    QStringList& m_moved;
};

// One scratch folder with a source profile folder, a backup folder and a restore target.
struct Scratch
{
    QTemporaryDir dir;
    TTestProfile profile;
    // The three folder paths end with a slash, because file names are appended to them directly.
    QString Source() const { return dir.path() + QStringLiteral("/source/"); }
    QString Backups() const { return dir.path() + QStringLiteral("/backups/"); }
    QString Target() const { return dir.path() + QStringLiteral("/target/"); }
    QString BackupPath() const { return Backups() + kBackupName; }
    // The category of the source folder's tree, stored below "Tree/".
    std::unique_ptr<TTreeCategory> SourceCategory()
    {
        // An entry's name is the prefix plus the path below the source folder: source/sub/b.bin
        // becomes Tree/sub/b.bin. Tests go back with mid(5), the length of "Tree/".
        return MakeTreeCategory(profile, QStringLiteral("Test_Tree"), QStringLiteral("Tree/"),
                                Source());
    }

    Scratch()
    {
        QDir().mkpath(Source());
        QDir().mkpath(Backups());
        QDir().mkpath(Target());
        WriteFiles(Source(), kSourceFiles);
    }
};

// Statuses are kept as plain numbers so that a whole run can be compared with a literal list.
struct Run
{
    QList<int> statuses;
    QList<int> progress;
};

// Fills the two event slots with handlers that write into run, which must therefore outlive the
// processor's work. Of the two statuses passed, the last is the one just entered. A test that
// assigns OnProgress afterwards replaces the recorder here but keeps the status list.
void Record(TBackupFileProcessor& processor, Run& run)
{
    processor.OnStatusChange = [&run](TBackupFileProcessor*, TProcessStatus, TProcessStatus s) {
        run.statuses << int(s);
    };
    processor.OnProgress = [&run](TBackupFileProcessor*, int percent) { run.progress << percent; };
}

// The data of the first entry starts after its local header.
qint64 FirstEntryDataOffset(const QByteArray& archive)
{
    // A zip local header has 30 fixed bytes, with the length of the name at offset 26 and that of
    // the extra field at 28, both little-endian; name and extra field follow. For "Tree/a.txt"
    // without an extra field the data starts at 30 + 10 = 40. The archive must begin with that
    // header at byte 0.
    const auto nameLength = qFromLittleEndian<quint16>(archive.constData() + 26);
    const auto extraLength = qFromLittleEndian<quint16>(archive.constData() + 28);
    return 30 + nameLength + extraLength;
}

} // namespace

// Slots that need files build their own Scratch, so none depends on what another slot left behind.
class TestBackupEngine : public QObject
{
    Q_OBJECT

private slots:
    void backupStatusSequence_data();
    void backupStatusSequence();
    void backupWritesEntriesCommentsAndInformation();
    void cancelDuringCompressionLeavesNothing_data();
    void cancelDuringCompressionLeavesNothing();
    void fileDeletedBeforeCompressionEndsWithWarning();
    void allFilesVanishedStillGivesAValidBackup();
    void corruptedEntryEndsWithCrcReport();
    void fileGrowingWhileCompressedEndsWithSizeReport();
    void sameArchiveNameKeepsTheFirstFile_data();
    void sameArchiveNameKeepsTheFirstFile();
    void categoryWithoutDataIsReportedAndSkipped();
    void existingBackupGoesToTrashWhenTheNewOneIsComplete();
    void unwritableFolderEndsWithCreateError();
    void encryptedBackup_data();
    void encryptedBackup();
    void storedPassword_data();
    void storedPassword();
    void restoreIntoAnotherProfileByteForByte();
    void restoreOfMissingEntryStopsBeforeWriting();
    void entriesGoneFromTheFileEndTheRestoreWithErrors();
    void restoreOfDamagedEntryKeepsTheTarget();
    void failedPostProcessingEndsWithRestoreReport();
    void killedBackupLeavesThePreviousOneIntact();
    void listenerThatRaisesEndsTheBackup_data();
    void listenerThatRaisesEndsTheBackup();
};

void TestBackupEngine::backupStatusSequence_data()
{
    QTest::addColumn<bool>("crc");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QList<int>>("expected");
    // Status 5 belongs to the CRC check and 6 to the completeness check, in that order. A check
    // that is switched off drops out of the sequence, while 1, 2, 4 and the final 7 stay in place.
    QTest::newRow("both checks") << true << true << QList<int>{1, 2, 4, 5, 6, 7};
    QTest::newRow("crc only") << true << false << QList<int>{1, 2, 4, 5, 7};
    QTest::newRow("completeness only") << false << true << QList<int>{1, 2, 4, 6, 7};
    QTest::newRow("no checks") << false << false << QList<int>{1, 2, 4, 7};
}

void TestBackupEngine::backupStatusSequence()
{
    QFETCH(bool, crc);
    QFETCH(bool, complete);
    QFETCH(QList<int>, expected);
    ScriptedMessageService messages;
    Scratch s;
    // The creation info takes a plain pointer, so the test keeps ownership. Being declared before
    // the creator, the category is destroyed after it.
    auto category = s.SourceCategory();
    auto info = MakeCreationInfo(s.Backups(), kBackupName, {category.get()});
    // The options have to be set before the info is moved into the creator.
    info->DoCRCCheck = crc;
    info->DoCompleteCheck = complete;
    TBackupFileCreator creator(std::move(info));
    Run run;
    Record(creator, run);
    creator.Execute();
    QCOMPARE(run.statuses, expected);
    QCOMPARE(messages.count(), 0);
    QCOMPARE(category->Calls, QStringList{QStringLiteral("FinishBackup")});
    // Progress counts bytes and ends at 100.
    QVERIFY(run.progress.size() > 2);
    // The CRC test reports progress of its own after the compression, so rising numbers are
    // demanded just for the run without checks.
    if (!crc && !complete)
        QVERIFY(std::is_sorted(run.progress.cbegin(), run.progress.cend()));
    QCOMPARE(run.progress.last(), 100);
    // Only the backup remains in the folder: no work file, no lock.
    QCOMPARE(FolderEntries(s.Backups()), QStringList{kBackupName});
}

void TestBackupEngine::backupWritesEntriesCommentsAndInformation()
{
    ScriptedMessageService messages;
    Scratch s;
    auto category = s.SourceCategory();
    // A null entry in the category list is passed over: the backup still succeeds and holds the
    // four files of the other category.
    auto info = MakeCreationInfo(s.Backups(), kBackupName, {nullptr, category.get()});
    info->Password = QStringLiteral("   "); // blanks only: unprotected
    info->BasicInfo.UserComment = QStringLiteral("wöchentlich – Ärger");
    // Level 0 stores the data unchanged, which the loop below sees as ZIP_CM_STORE.
    info->CompressionLevel = 0;
    TBackupFileCreator creator(std::move(info));
    creator.Execute();
    QCOMPARE(creator.GetStatus(), psSucceeded);

    TZipReader reader;
    reader.Open(s.BackupPath());
    QStringList names;
    for (const TZipEntry& entry : reader.Entries()) {
        names << entry.Name;
        QVERIFY(!entry.IsEncrypted());
        QCOMPARE(entry.CompressionMethod, uint16_t(ZIP_CM_STORE));
        // An entry's comment is itself an ini text. It names the category and the full path the
        // file came from, so the origin can be found without the archive's own comment.
        const auto comment = TFileInfoIni::CreateFromText(QString::fromUtf8(entry.Comment));
        const QString section = QStringLiteral("BasicInfos");
        QCOMPARE(comment->ReadString(section, QStringLiteral("CategoryID")),
                 QStringLiteral("Test_Tree"));
        QCOMPARE(comment->ReadString(section, QStringLiteral("OriginalFilename")),
                 s.Source() + entry.Name.mid(5));
    }
    // The order of entries is not part of the contract, so the names are sorted first. Comparing
    // the full list also shows that nothing else was added and that the empty file got its entry.
    names.sort();
    QCOMPARE(names, (QStringList{"Tree/a.txt", "Tree/empty.dat", "Tree/sub/b.bin",
                                 "Tree/sub/deeper/c.txt"}));
    const QString text = QString::fromUtf8(reader.ArchiveComment());
    QVERIFY(text.contains(QStringLiteral("[BasicInfos]")));
    // The comment has no encoding flag; its bytes are the information text in UTF-8.
    QVERIFY(text.contains(QStringLiteral("wöchentlich – Ärger")));
    QVERIFY(text.contains(QStringLiteral("[SourceProfileInfos]")));
    QVERIFY(!text.contains(QStringLiteral("Password")));
}

void TestBackupEngine::cancelDuringCompressionLeavesNothing_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("unprotected") << QString();
    QTest::newRow("AES-256") << QStringLiteral("s3cret pass");
}

void TestBackupEngine::cancelDuringCompressionLeavesNothing()
{
    QFETCH(QString, password);
    ScriptedMessageService messages;
    Scratch s;
    // 3 MiB that hardly compress, so there is real work left when the first progress above 0
    // arrives.
    WriteFiles(s.Source(), {{QStringLiteral("big.bin"), Pattern(3 << 20, 7)}});
    auto category = s.SourceCategory();
    auto info = MakeCreationInfo(s.Backups(), kBackupName, {category.get()});
    info->Password = password;
    info->EncryptionMethod = emAes256;
    TBackupFileCreator creator(std::move(info));
    Run run;
    Record(creator, run);
    // Replaces the progress recorder set by Record(). Waiting for more than 0 percent makes the
    // cancel fall into a compression that has already moved data.
    creator.OnProgress = [&](TBackupFileProcessor* p, int percent) {
        if (percent > 0 && p->GetStatus() == psCompressing)
            p->Cancel();
    };
    creator.Execute();
    // The run goes from 2 straight to 9: neither a check nor a success status comes after a
    // cancel, and the user is shown no message about it.
    QCOMPARE(run.statuses, (QList<int>{1, 2, 9}));
    QCOMPARE(messages.count(), 0);
    QCOMPARE(FolderEntries(s.Backups()), QStringList());
    // -1 says that no archive was finished. It differs from 0, which a finished backup without
    // entries reports.
    QCOMPARE(creator.WrittenEntryCount(), qint64(-1));
    // The categories still clean up after a cancelled backup.
    QCOMPARE(category->Calls, QStringList{QStringLiteral("FinishBackup")});
}

void TestBackupEngine::fileDeletedBeforeCompressionEndsWithWarning()
{
    ScriptedMessageService messages;
    Scratch s;
    auto category = s.SourceCategory();
    TBackupFileCreator creator(MakeCreationInfo(s.Backups(), kBackupName, {category.get()}));
    const QString vanished = s.Source() + QStringLiteral("sub/b.bin");
    // A second one, apart from the first in the archive's order: the lists of what was written
    // lose exactly these two.
    const QString alsoVanished = s.Source() + QStringLiteral("a.txt");
    creator.OnStatusChange = [&](TBackupFileProcessor*, TProcessStatus, TProcessStatus status) {
        // By now the categories have listed their files, so both are expected by the backup and
        // missing when it comes to read them. Deleting them earlier would just give a smaller
        // list. A failing QVERIFY in here leaves the lambda, not the test.
        if (status == psCompressing) {
            QVERIFY(QFile::remove(vanished));
            QVERIFY(QFile::remove(alsoVanished));
        }
    };
    creator.Execute();
    // Files that vanish are a warning and not an error: the rest of the backup is complete and
    // usable.
    QCOMPARE(creator.GetStatus(), psSucceededWithWarnings);
    QCOMPARE(creator.NotFoundFiles.size(), 2);
    QCOMPARE(creator.LeftOut().size(), 2);
    QStringList leftOut;
    for (const auto& item : creator.LeftOut()) {
        leftOut << item.What;
        QVERIFY(item.Reason == TLeftOutReason::Vanished);
    }
    leftOut.sort();
    QCOMPARE(leftOut, (QStringList{alsoVanished, vanished}));
    // The vanished files leave no empty entries that a restore would write.
    TZipReader reader;
    reader.Open(s.BackupPath());
    // Two of the four source files are left. The archive's directory, the creator's count,
    // UsedEntryNames and ZipInfos have to agree on them, or a later step would look for entries
    // that were not written.
    QCOMPARE(reader.EntryCount(), qint64(2));
    QCOMPARE(creator.WrittenEntryCount(), qint64(2));
    QStringList written;
    for (const TZipEntry& entry : reader.Entries())
        written << entry.Name;
    written.sort();
    QCOMPARE(written, (QStringList{"Tree/empty.dat", "Tree/sub/deeper/c.txt"}));
    QStringList used = creator.UsedEntryNames;
    used.sort();
    QCOMPARE(used, written);
    QStringList kept;
    for (const TZipInfo& info : creator.ZipInfos)
        kept << info.ArchiveName;
    kept.sort();
    QCOMPARE(kept, written);

    const QString report = BackupWarningReport(creator).Text();
    QVERIFY(report.contains(GetString(10380).left(30)));
    QVERIFY(report.contains(GetString(10386).left(15)));
    QVERIFY(report.contains(vanished));
    // Besides the path on disk, the report has lines that start with a tab, for the entry's name
    // and for the class of the category it belongs to.
    QVERIFY(report.contains(QStringLiteral("\tTree/sub/b.bin")));
    QVERIFY(report.contains(QStringLiteral("\tTTreeCategory")));
}

void TestBackupEngine::allFilesVanishedStillGivesAValidBackup()
{
    ScriptedMessageService messages;
    Scratch s;
    auto category = s.SourceCategory();
    TBackupFileCreator creator(MakeCreationInfo(s.Backups(), kBackupName, {category.get()}));
    creator.OnStatusChange = [&](TBackupFileProcessor*, TProcessStatus, TProcessStatus status) {
        // Takes the whole source folder away once the files are listed, so that not one of them
        // can be read.
        if (status == psCompressing)
            QVERIFY(QDir(s.Source()).removeRecursively());
    };
    creator.Execute();
    QCOMPARE(creator.GetStatus(), psSucceededWithWarnings);
    QCOMPARE(creator.NotFoundFiles.size(), kSourceFiles.size());
    // libzip writes no file for an archive without entries; the backup still exists and
    // carries its information.
    TZipReader reader;
    // Opening must work as for any other backup, so the file has to be a well-formed archive
    // although its directory is empty.
    reader.Open(s.BackupPath());
    QCOMPARE(reader.EntryCount(), qint64(0));
    QCOMPARE(creator.WrittenEntryCount(), qint64(0));
    QVERIFY(QString::fromUtf8(reader.ArchiveComment()).contains(QStringLiteral("[BasicInfos]")));
    QCOMPARE(FolderEntries(s.Backups()), QStringList{kBackupName});
}

void TestBackupEngine::corruptedEntryEndsWithCrcReport()
{
    ScriptedMessageService messages;
    Scratch s;
    auto category = s.SourceCategory();
    auto info = MakeCreationInfo(s.Backups(), kBackupName, {category.get()});
    // Stored data is needed here: a changed byte then comes out as a changed byte and fails the
    // CRC. In a deflate stream it could break the decompression instead.
    info->CompressionLevel = 0;
    TBackupFileCreator creator(std::move(info));
    QString damaged;
    // The medium damages the first entry after it was written.
    creator.OnStatusChange = [&](TBackupFileProcessor*, TProcessStatus, TProcessStatus status) {
        // At this status the archive already lies under its final name, and the test of its
        // entries starts after this handler returns. The file object closes at the end of the
        // handler, so the damage is on disk by then.
        if (status != psTestingCRC)
            return;
        QFile file(s.BackupPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        TZipReader reader;
        reader.Open(s.BackupPath());
        // The name is read from the archive, because the order in which entries are written is not
        // assumed.
        damaged = reader.Entry(0).Name;
        reader.Close();
        // XOR with a value other than 0 is sure to change the byte. It is the third one of the
        // data, so the first entry must have at least three bytes. The length stays the same and
        // the directory's offsets remain valid.
        bytes[FirstEntryDataOffset(bytes) + 2] =
            char(bytes[FirstEntryDataOffset(bytes) + 2] ^ 0x55);
        // readAll() left the position at the end; without going back, the changed copy would be
        // appended.
        file.seek(0);
        file.write(bytes);
    };
    creator.Execute();
    QCOMPARE(creator.GetStatus(), psSucceededWithErrors);
    // One changed byte marks one entry. The backup is kept and ends with errors, and the report
    // has the entry's name on a line of its own.
    QCOMPARE(creator.BadCRCFiles, QStringList{damaged});
    const TReportText report = BackupErrorReport(creator);
    QVERIFY(report.Lines().contains(damaged));
    QVERIFY(report.Text().contains(GetString(10376).left(9)));
    QVERIFY(report.Text().startsWith(GetString(10375).left(12)));
    QVERIFY(report.Lines().last().contains(QStringLiteral("support")));
}

void TestBackupEngine::fileGrowingWhileCompressedEndsWithSizeReport()
{
    ScriptedMessageService messages;
    Scratch s;
    auto category = s.SourceCategory();
    TBackupFileCreator creator(MakeCreationInfo(s.Backups(), kBackupName, {category.get()}));
    const QString growing = s.Source() + QStringLiteral("sub/deeper/c.txt");
    {
        // Larger than what the backup reads ahead, so that most of it is still to be read
        // when the entry is opened.
        QFile big(growing);
        // Truncates the 5000-byte file of the fixture and refills it with 16 blocks of 1 MiB,
        // 16777216 bytes.
        QVERIFY(big.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, 'c');
        for (int i = 0; i < 16; ++i)
            QCOMPARE(big.write(block), qint64(block.size()));
    }
    // The mail client appends to the file right after it was opened for the backup.
    creator.OnFile = [&](TBackupFileProcessor* p, const QString& file, TProcessStatus status,
                         const QString&) {
        // The event also comes for other files and phases; appending to those would blur which
        // file has to be reported.
        if (status != psCompressing || file != growing)
            return;
        QFile out(file);
        QVERIFY(out.open(QIODevice::Append));
        // The file now has 16780216 bytes, 3000 more than when its entry was opened. They reach
        // the disk when out is destroyed at the end of the handler.
        out.write(QByteArray(3000, 'n'));
        Q_UNUSED(p);
    };
    creator.Execute();
    QCOMPARE(creator.GetStatus(), psSucceededWithErrors);
    // A file with a wrong size takes two lines in the list: its path on disk, then the entry's
    // name indented by three blanks.
    const QStringList pair{growing, QStringLiteral("   Tree/sub/deeper/c.txt")};
    QCOMPARE(creator.SizeErrorFiles, pair);
    const TReportText report = BackupErrorReport(creator);
    QVERIFY(report.Text().contains(GetString(10378).left(16)));
    QVERIFY(report.Lines().contains(pair[1]));
}

void TestBackupEngine::sameArchiveNameKeepsTheFirstFile_data()
{
    QTest::addColumn<QString>("otherName");
    QTest::addColumn<int>("extraEntries");
    QTest::newRow("same name") << QStringLiteral("a.txt") << 0;
    // Names that differ only in case are two files here, and two entries.
    QTest::newRow("case twin") << QStringLiteral("A.TXT") << 1;
}

// Two categories store their files below the same prefix, so both can claim the entry Tree/a.txt.
// The order in the creation info decides: the first category's file goes in and the later one is
// left out without a message or a warning.
void TestBackupEngine::sameArchiveNameKeepsTheFirstFile()
{
    QFETCH(QString, otherName);
    QFETCH(int, extraEntries);
    ScriptedMessageService messages;
    Scratch s;
    const QString other = s.dir.path() + QStringLiteral("/other/");
    WriteFiles(other, {{otherName, QByteArray("second")}});
    auto first = MakeTreeCategory(s.profile, QStringLiteral("Test_One"), QStringLiteral("Tree/"),
                                  s.Source());
    auto second =
        MakeTreeCategory(s.profile, QStringLiteral("Test_Two"), QStringLiteral("Tree/"), other);
    TBackupFileCreator creator(
        MakeCreationInfo(s.Backups(), kBackupName, {first.get(), second.get()}));
    creator.Execute();
    QCOMPARE(creator.GetStatus(), psSucceeded);
    QCOMPARE(messages.count(), 0);
    TZipReader reader;
    reader.Open(s.BackupPath());
    // Four source files plus the extra one of the row: 4 entries for the same name, 5 for the case
    // twin.
    QCOMPARE(reader.EntryCount(), qint64(kSourceFiles.size() + extraEntries));
    QMap<QString, QByteArray> entries;
    for (const TZipEntry& entry : reader.Entries())
        entries.insert(entry.Name, reader.ExtractToMemory(entry.Index));
    // Shows which file won: the other category's a.txt would read "second".
    QCOMPARE(entries.value(QStringLiteral("Tree/a.txt")), QByteArray("alpha\n"));
    if (extraEntries > 0)
        QCOMPARE(entries.value(QStringLiteral("Tree/") + otherName), QByteArray("second"));
}

void TestBackupEngine::categoryWithoutDataIsReportedAndSkipped()
{
    ScriptedMessageService messages;
    Scratch s;
    // The folder "nothing" is not created, so this category has no data to offer.
    auto empty = MakeTreeCategory(s.profile, QStringLiteral("Test_Empty"), QStringLiteral("Empty/"),
                                  s.dir.path() + "/nothing/");
    auto tree = MakeTreeCategory(s.profile, QStringLiteral("Test_Tree"), QStringLiteral("Tree/"),
                                 s.Source());
    TBackupFileCreator creator(
        MakeCreationInfo(s.Backups(), kBackupName, {empty.get(), tree.get()}));
    creator.Execute();
    // The backup is made, but it lacks a category: that is a warning, never a clean success.
    QCOMPARE(creator.GetStatus(), psSucceededWithWarnings);
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10282});
    QVERIFY(messages.lastRequest().Text.contains(QStringLiteral("Category does not exists: ")));
    QVERIFY(messages.lastRequest().Text.contains(empty->CategoryName));
    // A failed category is kept as one text, its name followed by a colon and the reason.
    QCOMPARE(creator.FailedCategories.size(), 1);
    QVERIFY(creator.FailedCategories.first().startsWith(empty->CategoryName + ": "));
    // The category that comes after the failed one is still backed up in full.
    QCOMPARE(creator.ZipInfos.size(), kSourceFiles.size());
}

void TestBackupEngine::existingBackupGoesToTrashWhenTheNewOneIsComplete()
{
    ScriptedMessageService messages;
    Scratch s;
    QStringList trashed;
    // Has to be installed before Execute(), since that is when the older backup is moved away.
    InstallTrash(std::make_unique<RecordingTrash>(trashed));
    WriteFiles(s.Backups(), {{kBackupName, QByteArray("an older backup")}});
    // What a killed run left: a work file, libzip's temporary file and a dead lock.
    WriteFiles(s.Backups(), {{QStringLiteral(".Old.kvb.kvpart"), QByteArray("x")},
                             {QStringLiteral(".Old.kvb.kvpart.Ab12Cd"), QByteArray("y")}});
    auto tree = MakeTreeCategory(s.profile, QStringLiteral("Test_Tree"), QStringLiteral("Tree/"),
                                 s.Source());
    TBackupFileCreator creator(MakeCreationInfo(s.Backups(), kBackupName, {tree.get()}));
    creator.Execute();
    // Taken out before the checks. A failing check returns from the slot, and the trash would stay
    // installed with a reference to a list that no longer exists.
    InstallTrash(nullptr);
    QCOMPARE(creator.GetStatus(), psSucceeded);
    // Exactly one move: the older backup goes to the trash, while the leftovers of the killed run
    // are removed without passing through it.
    QCOMPARE(trashed, QStringList{s.BackupPath()});
    // Not freshened: nothing of the older file is in the new one.
    TZipReader reader;
    reader.Open(s.BackupPath());
    QCOMPARE(reader.EntryCount(), qint64(kSourceFiles.size()));
    // The leftovers carry the name Old.kvb and not that of this backup, and they have to be gone
    // too.
    QCOMPARE(FolderEntries(s.Backups()), QStringList{kBackupName});
}

void TestBackupEngine::unwritableFolderEndsWithCreateError()
{
    ScriptedMessageService messages;
    Scratch s;
    auto tree = s.SourceCategory();
    // The backup does not create a missing target folder; it ends with status 10, and the message
    // names the full path it could not write.
    const QString missing = s.dir.path() + QStringLiteral("/no/such/folder/");
    TBackupFileCreator creator(MakeCreationInfo(missing, kBackupName, {tree.get()}));
    Run run;
    Record(creator, run);
    creator.Execute();
    QCOMPARE(run.statuses, (QList<int>{1, 2, 10}));
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10268});
    QVERIFY(messages.lastRequest().Text.contains(missing + kBackupName));
    // The category gets its FinishBackup call after a failure as well, so it can clean up whatever
    // the end of the job is.
    QCOMPARE(tree->Calls, QStringList{QStringLiteral("FinishBackup")});
}

void TestBackupEngine::encryptedBackup_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("zipMethod");
    // The level varies along with the method because it decides which bytes get encrypted:
    // deflated text or, at level 0, the files as they are.
    QTest::newRow("AES-256, level 6") << int(emAes256) << 6 << int(ZIP_EM_AES_256);
    QTest::newRow("AES-256, level 1") << int(emAes256) << 1 << int(ZIP_EM_AES_256);
    QTest::newRow("AES-256, stored") << int(emAes256) << 0 << int(ZIP_EM_AES_256);
    QTest::newRow("AES-192, level 1") << int(emAes192) << 1 << int(ZIP_EM_AES_192);
    QTest::newRow("AES-128, level 6") << int(emAes128) << 6 << int(ZIP_EM_AES_128);
    QTest::newRow("ZipCrypto") << int(emZipCrypto) << 6 << int(ZIP_EM_TRAD_PKWARE);
}

void TestBackupEngine::encryptedBackup()
{
    QFETCH(int, method);
    QFETCH(int, level);
    QFETCH(int, zipMethod);
    ScriptedMessageService messages;
    Scratch s;
    // A mailbox cut into pieces whose deflated sizes differ (text, then random bytes).
    QByteArray inbox;
    // Multiplying by one prime and reducing by another gives numbers without an obvious pattern.
    // At about 22 bytes a line the loop ends near i = 68500, so the product stays around 543
    // million and within int.
    for (int i = 0; inbox.size() < 1500000; ++i)
        inbox += "Subject: report " + QByteArray::number(i * 7919 % 100003) + "\n";
    inbox += Pattern(1200000, 5);
    WriteFiles(s.Source(), {{QStringLiteral("Inbox"), inbox}});
    auto tree = MakeTreeCategory(s.profile, QStringLiteral("Test_Tree"), QStringLiteral("Tree/"),
                                 s.Source());
    auto info = MakeCreationInfo(s.Backups(), kBackupName, {tree.get()});
    info->Password = QStringLiteral("s3cret pass");
    info->EncryptionMethod = TEncryptionMethod(method);
    info->CompressionLevel = level;
    TBackupFileCreator creator(std::move(info));
    creator.Execute();
    // The CRC test decrypts with the backup's password.
    QCOMPARE(creator.GetStatus(), psSucceeded);

    TZipReader reader;
    reader.Open(s.BackupPath(), true);
    QMap<QString, QByteArray> expected{{QStringLiteral("Tree/Inbox"), inbox}};
    // Builds the full list of entries the archive must hold: the fixture files plus the mailbox.
    for (auto it = kSourceFiles.begin(); it != kSourceFiles.end(); ++it)
        expected.insert(QStringLiteral("Tree/") + it.key(), it.value());
    for (const TZipEntry& entry : reader.Entries()) {
        if (!expected.contains(entry.Name))
            continue; // the backup's own information files
        // take() removes the name from the expected list, so that the list is empty at the end if
        // each file was found and decrypted to its content.
        QCOMPARE(reader.ExtractToMemory(entry.Index, QStringLiteral("s3cret pass")),
                 expected.take(entry.Name));
        // ZipCrypto checks a password against so little data that a wrong one can pass at first,
        // so the refusal is tested here for AES.
        if (zipMethod == ZIP_EM_TRAD_PKWARE)
            continue;
        try {
            // Has to throw. QFAIL returns from the slot when it does not, and the handler makes
            // sure that the reason given is the password and not some other read error.
            reader.ExtractToMemory(entry.Index, QStringLiteral("wrong"));
            QFAIL("a wrong password was accepted");
        } catch (const EZipError& e) {
            QVERIFY2(e.IsWrongPassword(), e.what());
        }
    }
    QCOMPARE(expected.keys(), QStringList());
    // Goes over the entries once more without the filter above, so the backup's own information
    // files must be encrypted too.
    for (const TZipEntry& entry : reader.Entries())
        QCOMPARE(int(entry.EncryptionMethod), zipMethod);
    // A second, independent reader of the format. The step is left out where 7z is not installed;
    // exit code 0 means that it could decrypt and test the whole archive.
    if (!QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()) {
        QProcess sevenZip;
        sevenZip.start(QStringLiteral("7z"),
                       {QStringLiteral("t"), QStringLiteral("-ps3cret pass"), s.BackupPath()});
        QVERIFY(sevenZip.waitForFinished(60000));
        QVERIFY2(sevenZip.exitCode() == 0, sevenZip.readAll().constData());
    }
    const QString text = QString::fromUtf8(reader.ArchiveComment());
    QVERIFY(!text.contains(QStringLiteral("Password")));
    QVERIFY(!text.contains(QStringLiteral("s3cret")));
    // Deflate stores random data as it is; encrypted, none of it shows in the file.
    QFile file(s.BackupPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(
        !file.readAll().contains(kSourceFiles.value(QStringLiteral("sub/b.bin")).mid(1000, 64)));

    QVERIFY(!ArchivePasswordFits(s.BackupPath(), QStringLiteral("wrong")));
    QVERIFY(ArchivePasswordFits(s.BackupPath(), QStringLiteral("s3cret pass")));

    // The dialog's logic: a wrong password is refused with 2768, the right one accepted.
    QStringList answers{QStringLiteral("wrong"), QStringLiteral("s3cret pass")};
    // The check calls this function for a password and calls it again after a refusal. The list
    // holds two answers, so the right one must end the questions; takeFirst() has nothing left for
    // a third.
    TZipPasswordCheck check([&]() -> std::optional<QString> { return answers.takeFirst(); });
    QVERIFY(check.CheckArchivePassword(s.BackupPath()));
    QVERIFY(check.Accepted);
    QCOMPARE(check.EnteredPassword, QStringLiteral("s3cret pass"));
    // One refusal, one message: the accepted password shows none.
    QCOMPARE(messages.shownIds(), QList<uint16_t>{2768});

    // Cancel leaves it closed.
    TZipPasswordCheck cancelled([]() -> std::optional<QString> { return std::nullopt; });
    QVERIFY(!cancelled.CheckArchivePassword(s.BackupPath()));
    QVERIFY(cancelled.EnteredPassword.isEmpty());
}

void TestBackupEngine::storedPassword_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // Blanks around the password do not count on either side, while upper and lower case do.
    QTest::newRow("same") << "pw"
                          << "pw" << true;
    QTest::newRow("stored with blanks") << " pw "
                                        << "pw" << true;
    QTest::newRow("typed with blanks") << "pw"
                                       << "  pw " << true;
    QTest::newRow("other case") << "pw"
                                << "PW" << false;
    QTest::newRow("other word") << "pw"
                                << "pw2" << false;
}

void TestBackupEngine::storedPassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    ScriptedMessageService messages;
    int asked = 0;
    TZipPasswordCheck check([&]() -> std::optional<QString> {
        // The first question is answered with the row's text and the next one with a cancel.
        // Without that, a refused row would be asked again and again.
        return asked++ == 0 ? std::optional<QString>(typed) : std::nullopt;
    });
    QCOMPARE(check.CheckStoredPassword(stored), accepted);
    // What is kept is the text as typed, blanks included: "  pw " stays "  pw ".
    QCOMPARE(check.EnteredPassword, accepted ? typed : QString());
    QCOMPARE(messages.shownIds(), accepted ? QList<uint16_t>{} : QList<uint16_t>{2768});
}

namespace {

// Backs up the source tree, then opens the backup as a restore does: a backup profile whose
// category finds its entries in the archive, paired with a category of the target profile.
struct RestoreSetup
{
    Scratch& s;
    // The order of these members matters, since they are destroyed in reverse: the categories go
    // before the profiles they were made from, the backup profile before the structure it points
    // to, and the structure before the reader it was built on.
    TZipReader zip;
    std::unique_ptr<TBackupFileStructure> structure;
    TTestProfile backupProfile;
    TTestProfile targetProfile;
    std::unique_ptr<TTreeCategory> fromBackup;
    std::unique_ptr<TTreeCategory> target;

    explicit RestoreSetup(Scratch& scratch, const QString& password = QString()) : s(scratch)
    {
        // Source category and creator live just as long as this constructor. What the tests use
        // later comes from the finished file alone.
        auto source = s.SourceCategory();
        auto info = MakeCreationInfo(s.Backups(), kBackupName, {source.get()});
        info->Password = password;
        TBackupFileCreator creator(std::move(info));
        creator.Execute();
        QCOMPARE(creator.GetStatus(), psSucceeded);

        zip.Open(s.BackupPath());
        structure = std::make_unique<TBackupFileStructure>(zip);
        // The profile is switched to the backup before a category is made from it. The category
        // gets an empty folder, as its files are entries of the archive and not paths on disk.
        backupProfile.FromBackup = true;
        backupProfile.BackupStructure = structure.get();
        fromBackup = MakeTreeCategory(backupProfile, QStringLiteral("Test_Tree"),
                                      QStringLiteral("Tree/"), QString());
        target = MakeTreeCategory(targetProfile, QStringLiteral("Test_Tree"),
                                  QStringLiteral("Tree/"), s.Target());
        // This link tells the restore where to write: entry Tree/a.txt ends up as target/a.txt.
        fromBackup->SetTargetCategory(target.get());
    }

    // The info points to members of this setup without owning them, so the setup must outlive the
    // loader. The password is passed again because reading needs the same one the backup was made
    // with.
    std::unique_ptr<TBackupRestoreInfo> Info(const QString& password = QString()) const
    {
        auto info = std::make_unique<TBackupRestoreInfo>();
        info->Folder = s.Backups();
        info->FileName = kBackupName;
        info->TempFolder = s.Backups();
        info->Categories = {fromBackup.get()};
        // Info() is const but the restore wants a profile it can change. The cast is allowed,
        // because the setups in the tests are not const objects.
        info->TargetProfile = const_cast<TTestProfile*>(&targetProfile);
        info->Structure = structure.get();
        info->Password = password;
        return info;
    }
};

} // namespace

void TestBackupEngine::restoreIntoAnotherProfileByteForByte()
{
    ScriptedMessageService messages;
    Scratch s;
    // A folder-view file of the source system is in the backup but never restored.
    WriteFiles(s.Source(), {{QStringLiteral("sub/Desktop.INI"), QByteArray("[.ShellClassInfo]")}});
    RestoreSetup setup(s, QStringLiteral("pw"));
    // Makes sure that the file is in the backup; its absence from the target below is then the
    // restore's doing. The odd spelling shows that the name is recognised whatever its case.
    QVERIFY(setup.structure->FileExists(QStringLiteral("Tree/sub/Desktop.INI")));

    TKavorenFileLoader loader(setup.Info(QStringLiteral("pw")));
    Run run;
    Record(loader, run);
    loader.Execute();
    // Compared with a backup, 3 takes the place of 2, and no check follows before the final 7.
    QCOMPARE(run.statuses, (QList<int>{1, 3, 4, 7}));
    QCOMPARE(messages.count(), 0);
    QCOMPARE(ReadTree(s.Target()), kSourceFiles);
    // The category hears first that its files are extracted and after that finishes the restore,
    // which can therefore count on the files being there.
    QCOMPARE(setup.fromBackup->Calls,
             (QStringList{QStringLiteral("FinishExtraction"), QStringLiteral("FinishRestore")}));
    QCOMPARE(run.progress.last(), 100);
    // A restore cannot be cancelled.
    loader.Cancel();
    QVERIFY(!loader.IsCancelled());
}

void TestBackupEngine::restoreOfMissingEntryStopsBeforeWriting()
{
    ScriptedMessageService messages;
    Scratch s;
    RestoreSetup setup(s);
    // Adds a name that the archive does not have to the four it does.
    setup.fromBackup->Files << QStringLiteral("Tree/not-there.txt");
    TBackupFileLoader loader(setup.Info());
    loader.Execute();
    QCOMPARE(loader.GetStatus(), psPreparationFailed);
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10312});
    QVERIFY(messages.lastRequest().Text.contains(QStringLiteral("Tree/not-there.txt")));
    // The target is still empty although four entries could have been written: the presence of the
    // entries is checked before the first write.
    QCOMPARE(ReadTree(s.Target()).size(), 0);
}

void TestBackupEngine::entriesGoneFromTheFileEndTheRestoreWithErrors()
{
    // The backup file changed after it was opened: an entry the restore was to write is no
    // longer where its directory said.
    ScriptedMessageService messages;
    Scratch s;
    RestoreSetup setup(s);
    {
        int code = 0;
        // Changes the file through libzip itself, while the directory held by setup.zip still
        // lists the entry. zip_delete() just marks it; zip_close() writes the archive anew without
        // it.
        zip_t* archive = zip_open(QFile::encodeName(s.BackupPath()).constData(), 0, &code);
        QVERIFY(archive);
        const zip_int64_t index = zip_name_locate(archive, "Tree/a.txt", 0);
        // zip_name_locate() gives -1 for an unknown name, which must be caught before the cast to
        // an unsigned index.
        QVERIFY(index >= 0);
        QCOMPARE(zip_delete(archive, zip_uint64_t(index)), 0);
        QCOMPARE(zip_close(archive), 0);
    }
    TBackupFileLoader loader(setup.Info());
    loader.Execute();
    // A missing entry at this stage does not stop the job: the loader notes it and goes on, and
    // the end status tells of errors.
    QCOMPARE(loader.GetStatus(), psSucceededWithErrors);
    QVERIFY(messages.shownIds().contains(10311));
    QStringList missing;
    for (const TZipInfo& info : std::as_const(loader.NotFoundFiles))
        missing << info.ArchiveName;
    // Asks for this name among others, because the rewritten archive can have other entries at new
    // offsets too.
    QVERIFY2(missing.contains(QStringLiteral("Tree/a.txt")), qPrintable(missing.join(' ')));
    QVERIFY(!QFile::exists(s.Target() + QStringLiteral("a.txt")));
}

void TestBackupEngine::restoreOfDamagedEntryKeepsTheTarget()
{
    ScriptedMessageService messages;
    Scratch s;
    RestoreSetup setup(s);
    // Damage the data of the archive's first entry on disk after the directory was read.
    const TZipEntry first = setup.zip.Entry(0);
    QFile file(s.BackupPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The second byte of the entry's data is changed, so the headers and the directory stay intact
    // and the fault shows up when the entry is read.
    const qint64 at = FirstEntryDataOffset(bytes) + 1;
    bytes[at] = char(bytes[at] ^ 0x5A);
    file.seek(0);
    file.write(bytes);
    // Closing writes the change to disk before the loader reads the entry.
    file.close();
    const QString targetFile = s.Target() + first.Name.mid(5);
    WriteFiles(s.Target(), {{first.Name.mid(5), QByteArray("what the user had")}});

    TBackupFileLoader loader(setup.Info());
    loader.Execute();
    // Damaged data ends the job as failed, unlike a missing entry, which lets it run to the end
    // with errors.
    QCOMPARE(loader.GetStatus(), psArchiveFailed);
    QCOMPARE(messages.count(), 1);
    // Two messages are acceptable, since a flipped byte can upset the decompression or pass
    // through it and fail the CRC.
    QVERIFY(QList<uint16_t>({10308, 10309}).contains(messages.shownIds().first()));
    QFile kept(targetFile);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The old content must still be there, so new data may replace a file no sooner than it has
    // been read in full and found correct.
    QCOMPARE(kept.readAll(), QByteArray("what the user had"));
    // No half-written temporary file beside it.
    for (const QString& name : FolderEntries(QFileInfo(targetFile).absolutePath()))
        QVERIFY2(!name.contains(QStringLiteral("XXXXXX")) && !name.endsWith(QStringLiteral(".tmp")),
                 qPrintable(name));
}

void TestBackupEngine::failedPostProcessingEndsWithRestoreReport()
{
    ScriptedMessageService messages;
    Scratch s;
    RestoreSetup setup(s);
    // Makes the category's work after the extraction fail. The files are written by then, so the
    // job ends with errors, and the report lists the category together with the files it put into
    // the target.
    setup.fromBackup->FailRestore = true;
    TBackupFileLoader loader(setup.Info());
    loader.Execute();
    QCOMPARE(loader.GetStatus(), psSucceededWithErrors);
    const TReportText report = RestoreErrorReport(loader);
    QVERIFY(report.Lines().contains(setup.fromBackup->CategoryName + QLatin1Char(':')));
    QVERIFY(report.Lines().contains(s.Target() + QStringLiteral("a.txt")));
}

// A second copy of this program writes a backup and is killed while it compresses.
void TestBackupEngine::killedBackupLeavesThePreviousOneIntact()
{
    ScriptedMessageService messages;
    Scratch s;
    // 4 MiB that hardly compress, enough for the child to report progress while the archive is
    // unfinished.
    WriteFiles(s.Source(), {{QStringLiteral("big.bin"), Pattern(4 << 20, 3)}});
    auto tree = MakeTreeCategory(s.profile, QStringLiteral("Test_Tree"), QStringLiteral("Tree/"),
                                 s.Source());
    {
        // The inner scope ends this creator before the child starts to work in the same folder.
        TBackupFileCreator creator(MakeCreationInfo(s.Backups(), kBackupName, {tree.get()}));
        creator.Execute();
        QCOMPARE(creator.GetStatus(), psSucceeded);
    }
    QFile previous(s.BackupPath());
    QVERIFY(previous.open(QIODevice::ReadOnly));
    // Kept in memory, so that the comparison after the kill covers the whole file byte by byte.
    const QByteArray before = previous.readAll();
    previous.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable has two tasks: it makes main() act as the child and tells it which scratch
    // folder to use.
    env.insert(QStringLiteral("KAVOREN_ENGINE_CHILD"), s.dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(60000));
    // The child prints this line from inside its first progress report above 0 and then sleeps, so
    // the kill is sure to hit a backup under way.
    QCOMPARE(child.readLine().trimmed(), QByteArray("compressing"));
    // On Unix this is SIGKILL: the child runs no destructors and no cleanup, and its work files
    // stay behind.
    child.kill();
    QVERIFY(child.waitForFinished());

    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), before);
    previous.close();
    // Without leftovers the last check of this test would prove nothing.
    QVERIFY(FolderEntries(s.Backups()).size() > 1); // the killed run's leftovers

    // The next backup removes them.
    TBackupFileCreator next(MakeCreationInfo(s.Backups(), kBackupName, {tree.get()}));
    next.Execute();
    QCOMPARE(next.GetStatus(), psSucceeded);
    QCOMPARE(FolderEntries(s.Backups()), QStringList{kBackupName});
}

void TestBackupEngine::listenerThatRaisesEndsTheBackup_data()
{
    QTest::addColumn<QString>("listener");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("endStatus");
    QTest::addColumn<uint16_t>("message");
    // During compression the new backup is not yet in place, so nothing may remain. The CRC test
    // works on a finished archive, which stays in the folder even though its check was broken off.
    QTest::addColumn<bool>("backupKept");
    // While libzip writes the archive, the events come from inside its callbacks.
    QTest::newRow("file, compressing")
        << "file" << int(psCompressing) << int(psArchiveFailed) << uint16_t(10267) << false;
    QTest::newRow("progress, compressing")
        << "progress" << int(psCompressing) << int(psArchiveFailed) << uint16_t(10267) << false;
    // The CRC test reads on worker threads and reports on this one.
    QTest::newRow("file, CRC test")
        << "file" << int(psTestingCRC) << int(psVerificationFailed) << uint16_t(10280) << true;
    QTest::newRow("progress, CRC test")
        << "progress" << int(psTestingCRC) << int(psVerificationFailed) << uint16_t(10280) << true;
}

// A listener of the creator's events that raises ends the job with a numbered message and a
// failed status; nothing unwinds through libzip, and no half-written backup stays behind.
void TestBackupEngine::listenerThatRaisesEndsTheBackup()
{
    QFETCH(QString, listener);
    QFETCH(int, phase);
    QFETCH(int, endStatus);
    QFETCH(uint16_t, message);
    QFETCH(bool, backupKept);
    ScriptedMessageService messages;
    Scratch s;
    WriteFiles(s.Source(), {{QStringLiteral("big.bin"), Pattern(3 << 20, 7)}});
    auto category = s.SourceCategory();
    auto info = MakeCreationInfo(s.Backups(), kBackupName, {category.get()});
    info->DoCRCCheck = true;
    TBackupFileCreator creator(std::move(info));
    Run run;
    // The status list comes from here; one of the other two events gets the throwing handler
    // below.
    Record(creator, run);
    int raised = 0;
    const auto raiseIn = [&](TBackupFileProcessor* p) {
        // Lets the events of other phases pass, so the exception starts in exactly the phase of
        // the row.
        if (p->GetStatus() != TProcessStatus(phase))
            return;
        ++raised;
        throw std::runtime_error("listener failed");
    };
    if (listener == "file")
        creator.OnFile = [&](TBackupFileProcessor* p, const QString&, TProcessStatus,
                             const QString&) { raiseIn(p); };
    else
        creator.OnProgress = [&](TBackupFileProcessor* p, int percent) {
            // The report of 0 percent is let through, so that the phase is under way when the
            // listener throws.
            if (percent > 0)
                raiseIn(p);
        };
    creator.Execute();
    // After the first exception the creator may not call the listener again; a second call in the
    // same phase would throw and be counted too.
    QCOMPARE(raised, 1);
    QCOMPARE(creator.GetStatus(), TProcessStatus(endStatus));
    QCOMPARE(run.statuses.last(), endStatus);
    QCOMPARE(messages.shownIds(), QList<uint16_t>{message});
    // The user reads what kind of error ended the job; the exception's class and text are
    // the technical detail, kept for the log.
    const QString text = messages.lastRequest().Text;
    QVERIFY2(text.contains(GetString(sidErrorInProcessing)), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("runtime_error")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("listener failed")), qPrintable(text));
    // The detail is the exception's class, a colon and its text, in one entry.
    QCOMPARE(creator.Reporter().Details(),
             QStringList{QStringLiteral("std::runtime_error: listener failed")});
    QCOMPARE(FolderEntries(s.Backups()), backupKept ? QStringList{kBackupName} : QStringList());
    QCOMPARE(category->Calls, QStringList{QStringLiteral("FinishBackup")});
}

// The child of killedBackupLeavesThePreviousOneIntact: announces the compression and waits.
static int RunChildBackup(const QString& root)
{
    TTestProfile profile;
    auto tree = MakeTreeCategory(profile, QStringLiteral("Test_Tree"), QStringLiteral("Tree/"),
                                 root + QStringLiteral("/source/"));
    TBackupFileCreator creator(
        MakeCreationInfo(root + QStringLiteral("/backups/"), kBackupName, {tree.get()}));
    // Holds the compression still: the event is called from the work itself, so while it sleeps
    // the archive cannot be finished.
    creator.OnProgress = [](TBackupFileProcessor*, int percent) {
        if (percent == 0)
            return;
        std::fputs("compressing\n", stdout);
        // Output to a pipe is buffered, so without the flush the parent would wait for a line that
        // stays in the child.
        std::fflush(stdout);
        QThread::sleep(120);
    };
    creator.Execute();
    return 0;
}

int main(int argc, char** argv)
{
    // Must come before the tests start. A child that went on to run them would reach the kill test
    // itself and start further children.
    const QString childRoot = qEnvironmentVariable("KAVOREN_ENGINE_CHILD");
    if (!childRoot.isEmpty())
        return RunChildBackup(childRoot);
    QCoreApplication app(argc, argv);
    TestBackupEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestBackupEngine.moc"
