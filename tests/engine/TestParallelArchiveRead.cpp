// The CRC test and the restore on one and on two threads: the same findings, the same files,
// the same events in the same order, and a target left as it was when an entry is damaged, the
// restore is cancelled or the disk is full.

#include "engine/ArchiveTest.h"
#include "engine/ArchiveWorkers.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupFileLoader.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "platform/StagedFile.h"
#include "util/EngineFixtures.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

namespace {

// Gives the same bytes for the same size and seed, so expected content can be generated again at
// any time. The unsigned arithmetic wraps by definition. Each byte is taken from the top of the
// state because the low bits of such a generator repeat quickly. With seed 0 the state starts at
// 7, becomes 3429651764, and the first byte is 204.
QByteArray Noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 7;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Compresses, but makes inflating real work: entries that take a while to read.
QByteArray Letters(int size, quint32 seed)
{
    QByteArray bytes = Noise(size, seed);
    // Keeping four bits of each byte leaves the sixteen letters a to p; 204, for example, has 12
    // in its low bits and becomes m. That is about half the information of a full byte, so the
    // data shrinks when compressed.
    for (char& c : bytes)
        c = char('a' + (quint8(c) & 15));
    return bytes;
}

// An archive of count entries of noise, and a task for each.
QList<TArchiveWorkers::TTask> WriteNoiseEntries(const QString& archive, int count, int size)
{
    QList<TArchiveWorkers::TTask> tasks;
    TZipWriter writer;
    writer.Create(archive);
    for (int i = 0; i < count; ++i) {
        writer.AddData(Noise(size, quint32(i)), QStringLiteral("e%1").arg(i));
        // The entry's index in the archive equals i because the archive is new and entries are
        // added in this order. The size goes along as the second part of the task.
        tasks.append({i, size});
    }
    // The archive has to be closed before workers open it by its path.
    writer.Close();
    return tasks;
}

// Flips a byte inside the data of the named entry, found through its local header (the
// first place its name appears in the file).
void DamageEntryData(const QString& archive, const QString& entryName)
{
    QFile file(archive);
    // By default a failed check in a helper leaves the helper only: the test is marked as failed,
    // but the calling code goes on.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype name = bytes.indexOf(entryName.toUtf8());
    // The fixed part of a zip local header is 30 bytes long and the name follows directly, so an
    // earlier position cannot be a header's name.
    QVERIFY(name >= 30);
    const qsizetype header = name - 30;
    QVERIFY(bytes.mid(header, 4) == QByteArray("PK\x03\x04", 4));
    // Bytes 26 and 28 of the header hold the lengths of the name and of the extra field, both as
    // little-endian 16-bit numbers.
    const auto nameLength = qFromLittleEndian<quint16>(bytes.constData() + header + 26);
    const auto extraLength = qFromLittleEndian<quint16>(bytes.constData() + header + 28);
    // The data begins after the fixed part, the name and the extra field, and the third data byte
    // is hit. With a header at 0, a name of 10 characters and no extra field that is 30 + 10 + 0 +
    // 2 = 42. The entry therefore needs at least three bytes of data.
    const qsizetype at = header + 30 + nameLength + extraLength + 2;
    // The exclusive-or with a value other than zero is sure to change the byte, and the file keeps
    // its length, so all offsets in the archive still hold.
    bytes[at] = char(bytes[at] ^ 0x5A);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A folder-tree category that writes the order of its hooks into a shared log and checks, at
// the end of its extraction, that every file it was given is in place.
class TLoggingTree : public TTreeCategory
{
public:
    // Only a reference to the log is kept, so the log must outlive the category.
    TLoggingTree(const QString& id, const QString& archiveFolder, const QString& directory,
                 QStringList& log)
        : TTreeCategory(id, archiveFolder, directory), m_log(log)
    {
    }
    bool FinishExtraction() override
    {
        // The files are counted before the base class does its part, so the log shows the state in
        // which the hook was entered.
        int missing = 0;
        for (const QString& file : RestoredFiles)
            missing += QFile::exists(file) ? 0 : 1;
        m_log << QStringLiteral("finish %1, %2 missing").arg(CategoryID).arg(missing);
        return TTreeCategory::FinishExtraction();
    }

private:
    QStringList& m_log;
};

// The keys are sorted by the map, and 0big.bin comes first. Its 3145728 bytes are more than the
// room that the full-disk case allows. The set also covers an empty file and a subfolder.
const QMap<QString, QByteArray> kFilesA = {
    {QStringLiteral("0big.bin"), Noise(3 << 20, 1)},   {QStringLiteral("a1.txt"), Noise(3000, 2)},
    {QStringLiteral("a2.txt"), QByteArray(9000, 'x')}, {QStringLiteral("a3.txt"), Noise(20000, 4)},
    {QStringLiteral("a4.txt"), Noise(10, 5)},          {QStringLiteral("sub/a5.txt"), QByteArray()},
};
const QMap<QString, QByteArray> kFilesB = {
    {QStringLiteral("b1.txt"), Noise(50000, 6)},
    {QStringLiteral("b2.txt"), Noise(700, 7)},
};

// A backup of two categories, read back and restored into two target folders.
struct TwoCategoryRestore
{
    // Members are destroyed in reverse order, which matters here: the categories go first, then
    // the structure, then the reader it was built on. The temporary folder goes last, when the
    // archive is no longer open.
    QTemporaryDir dir;
    QStringList log;
    TTestProfile sourceProfile;
    TTestProfile backupProfile;
    TTestProfile targetProfile;
    TZipReader zip;
    std::unique_ptr<TBackupFileStructure> structure;
    std::vector<std::unique_ptr<TTreeCategory>> categories;

    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString BackupPath() const { return Path(QStringLiteral("backups/b.kvb")); }

    void Back()
    {
        WriteFiles(Path(QStringLiteral("source/a/")), kFilesA);
        WriteFiles(Path(QStringLiteral("source/b/")), kFilesB);
        auto a = MakeTreeCategory(sourceProfile, QStringLiteral("Test_A"), QStringLiteral("TreeA/"),
                                  Path(QStringLiteral("source/a/")));
        auto b = MakeTreeCategory(sourceProfile, QStringLiteral("Test_B"), QStringLiteral("TreeB/"),
                                  Path(QStringLiteral("source/b/")));
        QDir().mkpath(Path(QStringLiteral("backups")));
        // The creator gets plain pointers to the two categories, so both have to live until
        // Execute has returned.
        TBackupFileCreator creator(MakeCreationInfo(Path(QStringLiteral("backups/")),
                                                    QStringLiteral("b.kvb"), {a.get(), b.get()}));
        creator.Execute();
        QCOMPARE(creator.GetStatus(), psSucceeded);
    }

    std::unique_ptr<TBackupRestoreInfo> Open()
    {
        // The reader has to be open before the structure is built on it, and the profile gets the
        // structure before the categories are created from that profile.
        zip.Open(BackupPath());
        structure = std::make_unique<TBackupFileStructure>(zip);
        backupProfile.FromBackup = true;
        backupProfile.BackupStructure = structure.get();
        auto info = std::make_unique<TBackupRestoreInfo>();
        info->Folder = Path(QStringLiteral("backups/"));
        info->FileName = QStringLiteral("b.kvb");
        info->TempFolder = info->Folder;
        info->TargetProfile = &targetProfile;
        info->Structure = structure.get();
        for (const QString& id : {QStringLiteral("A"), QStringLiteral("B")}) {
            // Each id yields a pair. For A, the target category Test_A writes to target/a/, and
            // the logging category of the same name reads TreeA/ from the backup.
            auto target = MakeTreeCategory(targetProfile, QStringLiteral("Test_") + id,
                                           QStringLiteral("Tree%1/").arg(id),
                                           Path(QStringLiteral("target/%1/").arg(id.toLower())));
            auto from = std::make_unique<TLoggingTree>(
                QStringLiteral("Test_") + id, QStringLiteral("Tree%1/").arg(id), QString(), log);
            from->Create(&backupProfile);
            // This link tells the category from the backup where its files go.
            from->SetTargetCategory(target.get());
            // The info keeps plain pointers, while the vector below takes over ownership. Moving
            // the owners does not move the objects, so the pointers stay valid.
            info->Categories.append(from.get());
            categories.push_back(std::move(target));
            categories.push_back(std::move(from));
        }
        return info;
    }

    // Restores with the given threads; the log gets the category changes and files too.
    // onFile, when given, hears of each file as well (by its name below the target).
    TProcessStatus Restore(int threads,
                           const std::function<void(TBackupFileLoader&, const QString&)>& onFile = {})
    {
        // The loader takes over the info, but the categories, profiles and structure still belong
        // to this fixture and must outlive the run.
        TBackupFileLoader loader(Open());
        loader.ExtractionThreads = threads;
        const QString target = Path(QStringLiteral("target/"));
        loader.OnCategoryChange = [this](TBackupFileProcessor*, const QString&, const QString& id) {
            log << QStringLiteral("enter ") + id;
        };
        loader.OnFile = [&, this, target](TBackupFileProcessor*, const QString& file,
                                          TProcessStatus, const QString&) {
            // Cutting off the target path makes the log independent of the temporary folder's
            // name: what remains is, for example, a/a1.txt.
            log << QStringLiteral("file ") + file.mid(target.size());
            if (onFile)
                onFile(loader, file.mid(target.size()));
        };
        // Starting at -1 lets a first report of 0 percent pass. After that every report has to be
        // higher than the last; a repeated value already counts as an error.
        int lastPercent = -1;
        bool monotonic = true;
        loader.OnProgress = [&](TBackupFileProcessor*, int percent) {
            monotonic = monotonic && percent > lastPercent;
            lastPercent = percent;
        };
        loader.Execute();
        // A fault in the progress becomes a line in the log, so a test that compares the whole log
        // notices it.
        if (!monotonic)
            log << QStringLiteral("progress went back");
        return loader.GetStatus();
    }
};

const QStringList kPreparation = {QStringLiteral("enter Test_A"), QStringLiteral("enter Test_B")};

// Walks the map in key order, which is the order in which the file events are expected. The prefix
// a/ and the key a1.txt give "file a/a1.txt".
QStringList FilesOf(const QString& prefix, const QMap<QString, QByteArray>& files)
{
    QStringList lines;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        lines << QStringLiteral("file ") + prefix + it.key();
    return lines;
}

} // namespace

// The cases run with one and with two threads, apart from the window test, which uses two.
// Whatever the worker functions themselves write is atomic; plain lists and strings are filled in
// the callbacks.
class TestParallelArchiveRead : public QObject
{
    Q_OBJECT

private slots:
    void crcTestFindsDamagedEntriesInArchiveOrder_data();
    void crcTestFindsDamagedEntriesInArchiveOrder();
    void crcTestStopsWhenCancelled_data();
    void crcTestStopsWhenCancelled();
    void restoreGivesTheSameFilesAndHookOrder();
    void interruptedRestoreLeavesTheTargetAsItWas_data();
    void interruptedRestoreLeavesTheTargetAsItWas();
    void stopHoldsWhenSentOutsideARun_data();
    void stopHoldsWhenSentOutsideARun();
    void windowHoldsTasksBackUntilReleased();
};

void TestParallelArchiveRead::crcTestFindsDamagedEntriesInArchiveOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
}

void TestParallelArchiveRead::crcTestFindsDamagedEntriesInArchiveOrder()
{
    QFETCH(int, threads);
    QTemporaryDir dir;
    const QString archive = dir.filePath("t.kvb");
    // The sizes are mixed on purpose: entry 4 is empty, entry 7 is the largest, and sorted by size
    // the order is quite unlike the order in the archive.
    const QList<int> sizes = {1000, 300000, 5, 70000, 0, 150000, 2000, 400000};
    QStringList names;
    {
        TZipWriter writer;
        writer.Create(archive);
        writer.SetCompressionLevel(0);
        for (int i = 0; i < sizes.size(); ++i) {
            names << QStringLiteral("dir/e%1.bin").arg(i);
            writer.AddData(Noise(sizes[i], quint32(i)), names.last());
        }
        writer.Close();
    }
    // The largest entry is read first, a small one late; the report keeps archive order.
    DamageEntryData(archive, names[7]);
    DamageEntryData(archive, names[3]);

    // The callbacks fill plain containers without a lock, which works only if they run on the
    // thread that called TestArchive. The flag remembers a single breach.
    QThread* const caller = QThread::currentThread();
    bool onCaller = true;
    QStringList started;
    QList<int> percents;
    TArchiveTestCallbacks callbacks;
    callbacks.CancelRequested = [&] {
        onCaller = onCaller && QThread::currentThread() == caller;
        return false;
    };
    callbacks.EntryStarted = [&](const QString& name) {
        onCaller = onCaller && QThread::currentThread() == caller;
        started << name;
    };
    callbacks.Progress = [&](int percent) {
        onCaller = onCaller && QThread::currentThread() == caller;
        percents << percent;
    };
    const TArchiveTestResult result = TestArchive(archive, QString(), callbacks, threads);

    // Entry 7 is read before entry 3, yet entry 3 is reported first, so the findings must be put
    // in order after the reading.
    QCOMPARE(result.BadEntries, (QStringList{names[3], names[7]}));
    QVERIFY(!result.Cancelled);
    QVERIFY(onCaller);
    // The same number of names and, below, the same set of names together prove that each entry
    // was started exactly once.
    QCOMPARE(started.size(), names.size());
    QCOMPARE(QSet<QString>(started.begin(), started.end()),
             QSet<QString>(names.begin(), names.end()));
    // Only the first start is fixed; the later ones are not compared in order, since with two
    // threads it can vary.
    QCOMPARE(started.first(), names[7]);
    QVERIFY(!percents.isEmpty());
    // Damaged entries count towards the progress too, otherwise the end would stay short of 100.
    QCOMPARE(percents.last(), 100);
    for (int i = 1; i < percents.size(); ++i)
        QVERIFY(percents[i] > percents[i - 1]);
}

void TestParallelArchiveRead::crcTestStopsWhenCancelled_data()
{
    // Reuses the rows for one and two threads.
    crcTestFindsDamagedEntriesInArchiveOrder_data();
}

void TestParallelArchiveRead::crcTestStopsWhenCancelled()
{
    QFETCH(int, threads);
    QTemporaryDir dir;
    const QString archive = dir.filePath("c.kvb");
    const int entries = 8;
    {
        TZipWriter writer;
        writer.Create(archive);
        writer.SetCompressionLevel(1);
        // Eight entries of 8 MB each, long enough that the cancellation arrives while there is
        // still work left.
        for (int i = 0; i < entries; ++i)
            writer.AddData(Letters(8 << 20, quint32(i)), QStringLiteral("e%1.txt").arg(i));
        writer.Close();
    }
    int started = 0;
    TArchiveTestCallbacks callbacks;
    callbacks.EntryStarted = [&](const QString&) { ++started; };
    // The request becomes true once the first entry has been started, so the cancellation hits a
    // test that is under way.
    callbacks.CancelRequested = [&] { return started > 0; };
    const TArchiveTestResult result = TestArchive(archive, QString(), callbacks, threads);
    QVERIFY(result.Cancelled);
    // An entry broken off by the cancellation was not read to its end and must not be taken for a
    // damaged one.
    QVERIFY(result.BadEntries.isEmpty());
    // More than one entry may have begun before the stop took hold, so only an upper limit is
    // checked.
    QVERIFY2(started < entries, qPrintable(QString::number(started)));
}

void TestParallelArchiveRead::stopHoldsWhenSentOutsideARun_data()
{
    // Each step is a run ("run": the tasks counted; "fail": the first task fails and stops
    // the rest of that run) or a stop sent while no run goes on ("stop"). Expected: the
    // number of tasks each run worked on.
    QTest::addColumn<int>("threads");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("worked");
    for (int threads : {1, 2}) {
        const QByteArray suffix = threads == 1 ? " (one thread)" : " (two threads)";
        // A stop sent before any run must not be forgotten when the run begins: none of the six
        // tasks is worked on.
        QTest::newRow("stop before the first run" + suffix)
            << threads << QStringList{"stop", "run"} << QList<int>{0};
        // The finished first run does not use up the stop that follows it; the second run has to
        // find it.
        QTest::newRow("stop between two runs" + suffix)
            << threads << QStringList{"run", "stop", "run"} << QList<int>{6, 0};
        // A failure stops only the run it happened in.
        QTest::newRow("failure then a new run" + suffix)
            << threads << QStringList{"fail", "run"} << QList<int>{-1, 6};
    }
}

void TestParallelArchiveRead::stopHoldsWhenSentOutsideARun()
{
    QFETCH(int, threads);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, worked);
    QTemporaryDir dir;
    const QString archive = dir.filePath("s.kvb");
    const QList<TArchiveWorkers::TTask> tasks = WriteNoiseEntries(archive, 6, 1000);
    // One object serves all steps, because the question is what it carries over from one step to
    // the next.
    TArchiveWorkers workers(archive, threads);
    QList<int> counts;
    for (const QString& step : steps) {
        if (step == QLatin1String("stop")) {
            // Positions begin at 0, so stopping after -1 leaves no task to work on.
            workers.StopAfter(-1);
            continue;
        }
        const bool fail = step == QLatin1String("fail");
        // Workers may raise the counter at the same moment, so it has to be atomic.
        std::atomic<int> count{0};
        workers.Run(
            tasks,
            [&](const TZipEntryReader& reader, int position, const TZipReadProgress& progress) {
                ++count;
                // The exception is thrown inside the work function, and Run has to deal with it:
                // the loop goes on to the next step.
                if (fail && position == 0)
                    throw EZipError(QStringLiteral("damaged"), 0);
                reader.TestEntry(tasks[position].ZipIndex, std::nullopt, progress);
            },
            {}, true);
        // A failed first task leaves how many others already ran to the threads' timing.
        counts << (fail ? -1 : count.load());
    }
    QCOMPARE(counts, worked);
}

void TestParallelArchiveRead::windowHoldsTasksBackUntilReleased()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("w.kvb");
    const QList<TArchiveWorkers::TTask> tasks = WriteNoiseEntries(archive, 40, 500);
    // With a window of 3 and everything below 5 released, positions 5, 6 and 7 may be worked on;
    // position 8 has to wait.
    constexpr int kWindow = 3;
    TArchiveWorkers workers(archive, 2);
    // Released only on ticks, which come far more slowly than such tasks end: without the
    // window the workers would run ahead.
    std::atomic<int> released{0};
    std::atomic<int> aheadOfWindow{0};
    // One flag for each task, as tasks may finish out of order.
    QList<bool> finished(tasks.size(), false);
    TArchiveWorkers::TListener listener;
    listener.Window = kWindow;
    listener.Event = [&](const TArchiveWorkers::TEvent& event) {
        if (event.Kind == TArchiveWorkers::TEventKind::Finished)
            finished[event.Position] = true;
    };
    listener.Tick = [&] {
        // Moves on only across an unbroken row of finished tasks. If 0, 1 and 3 are finished, the
        // mark stops at 2, because that task is still open.
        int next = released.load();
        while (next < finished.size() && finished[next])
            ++next;
        // The mark is stored before the workers are let on. The other way round, a freed worker
        // could still read the old mark and count itself as ahead of the window.
        released.store(next);
        workers.Release(next);
    };
    workers.Run(
        tasks,
        [&](const TZipEntryReader& reader, int position, const TZipReadProgress& progress) {
            // Measured at the start of the work: with 5 released, position 7 gives 2 and is
            // allowed, while position 8 gives 3 and is counted.
            if (position - released.load() >= kWindow)
                ++aheadOfWindow;
            reader.TestEntry(tasks[position].ZipIndex, std::nullopt, progress);
        },
        listener, true);
    QCOMPARE(aheadOfWindow.load(), 0);
    // All 40 tasks have to finish, so the window delays tasks but neither drops one nor brings the
    // run to a standstill.
    QCOMPARE(finished.count(true), tasks.size());
}

void TestParallelArchiveRead::restoreGivesTheSameFilesAndHookOrder()
{
    ScriptedMessageService messages;
    // The preparation enters each category once before anything is extracted; the categories
    // finish once all files are in place.
    const QStringList expected =
        kPreparation + QStringList{QStringLiteral("enter Test_A")} +
        FilesOf(QStringLiteral("a/"), kFilesA) + QStringList{QStringLiteral("enter Test_B")} +
        FilesOf(QStringLiteral("b/"), kFilesB) +
        QStringList{QStringLiteral("finish Test_A, 0 missing"),
                    QStringLiteral("finish Test_B, 0 missing")};
    for (int threads : {1, 2}) {
        // A new fixture for each thread count, so the second run starts with an empty log and no
        // target folder.
        TwoCategoryRestore restore;
        restore.Back();
        QCOMPARE(restore.Restore(threads), psSucceeded);
        QCOMPARE(messages.count(), 0);
        // One comparison covers the order of categories and files, the moment of the finishing
        // hooks, and the progress, since a fault there would add a line.
        QCOMPARE(restore.log, expected);
        QCOMPARE(ReadTree(restore.Path(QStringLiteral("target/a/"))), kFilesA);
        QCOMPARE(ReadTree(restore.Path(QStringLiteral("target/b/"))), kFilesB);
        // No staging folder stays behind.
        QCOMPARE(FolderEntries(restore.dir.path()),
                 (QStringList{QStringLiteral("backups"), QStringLiteral("source"),
                              QStringLiteral("target")}));
        // Checked inside the target as well, since a staging folder could lie there and not beside
        // it.
        QCOMPARE(FolderEntries(restore.Path(QStringLiteral("target"))),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
}

void TestParallelArchiveRead::interruptedRestoreLeavesTheTargetAsItWas_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<QString>("fault");
    // The status is carried as an int, and the test converts the result before comparing.
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<uint16_t>>("messages");
    for (int threads : {1, 2}) {
        const QByteArray suffix = threads == 1 ? " (one thread)" : " (two threads)";
        // Two numbers are listed because either is accepted; the test still expects a single
        // message.
        QTest::newRow("damaged entry" + suffix) << threads << "damaged" << int(psArchiveFailed)
                                                << QList<uint16_t>{10308, 10309};
        QTest::newRow("cancel" + suffix)
            << threads << "cancel" << int(psCancelled) << QList<uint16_t>{};
        // The disk fills up while the files are written...
        QTest::newRow("full disk" + suffix)
            << threads << "full disk" << int(psArchiveFailed) << QList<uint16_t>{10266};
        // ...or is too full from the start: then nothing is written at all.
        QTest::newRow("no room" + suffix)
            << threads << "no room" << int(psArchiveFailed) << QList<uint16_t>{10266};
    }
}

void TestParallelArchiveRead::interruptedRestoreLeavesTheTargetAsItWas()
{
    QFETCH(int, threads);
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QList<uint16_t>, messages);
    ScriptedMessageService shown;
    TwoCategoryRestore restore;
    restore.Back();
    // The target holds older copies of some of the files, and files of its own.
    const QString target = restore.Path(QStringLiteral("target/"));
    // a3.txt is also in the backup with other content, so it would be overwritten, whereas
    // mine.txt is not in the backup and could only be lost.
    WriteFiles(target + QStringLiteral("a/"), {{QStringLiteral("a3.txt"), "what the user had"},
                                               {QStringLiteral("mine.txt"), "only here"}});
    WriteFiles(target + QStringLiteral("b/"), {{QStringLiteral("b1.txt"), "older b1"}});
    // Taken before the restore; every comparison of the target below goes back to this state.
    const QMap<QString, QByteArray> before = ReadTree(target);
    const QStringList entriesBefore = FolderEntries(target);

    std::function<void(TBackupFileLoader&, const QString&)> onFile;
    if (fault == QLatin1String("damaged"))
        DamageEntryData(restore.BackupPath(), QStringLiteral("TreeB/b2.txt"));
    if (fault == QLatin1String("cancel"))
        onFile = [](TBackupFileLoader& loader, const QString& file) {
            // By the time of this event all files of the first category have been reported and one
            // of the second, so there is finished work to take back.
            if (file == QLatin1String("b/b1.txt"))
                loader.Cancel();
        };
    // The budget is 1048576 bytes. The hook subtracts each write and refuses once the rest falls
    // below zero: sixteen writes of 65536 bytes would just fit, and a seventeenth would fail. It
    // is atomic because writes may come from several workers.
    std::atomic<qint64> room{1 << 20};
    if (fault == QLatin1String("full disk"))
        SetStagedWriteHook([&room](qint64 size) { return (room -= size) >= 0; });
    // A thousand bytes are far less than the backup needs, so the shortage can be noticed before
    // the first write.
    if (fault == QLatin1String("no room"))
        SimulateAvailableBytes(1000);
    const TProcessStatus result = restore.Restore(threads, onFile);
    // Both simulations apply beyond this test, and the hook refers to the local variable room.
    // They are taken back before the first comparison, because a failed comparison leaves the
    // function early and the next row would inherit them.
    SetStagedWriteHook({});
    SimulateAvailableBytes(-1);

    QCOMPARE(int(result), status);
    // At most one message, even with two threads at work; a cancellation by the user shows none.
    QCOMPARE(shown.count(), messages.isEmpty() ? 0 : 1);
    if (!messages.isEmpty())
        QVERIFY(messages.contains(shown.shownIds().first()));
    // Byte for byte as before, and no staging folder left behind (hidden files count).
    QCOMPARE(ReadTree(target), before);
    // ReadTree compares file contents; the list of entries is compared as well, since it also
    // reveals folders that hold no files.
    QCOMPARE(FolderEntries(target), entriesBefore);
    QCOMPARE(FolderEntries(target + QStringLiteral("a")),
             (QStringList{QStringLiteral("a3.txt"), QStringLiteral("mine.txt")}));
    QCOMPARE(FolderEntries(target + QStringLiteral("b")), QStringList{QStringLiteral("b1.txt")});
    QCOMPARE(FolderEntries(restore.dir.path()),
             (QStringList{QStringLiteral("backups"), QStringLiteral("source"),
                          QStringLiteral("target")}));
    // The categories never finished: none of them saw files that are not there.
    QVERIFY2(!restore.log.join(QLatin1Char('\n')).contains(QStringLiteral("finish")),
             qPrintable(restore.log.join(QLatin1Char('\n'))));
    // Only this case demands that no file was reported at all; in the others files may have been
    // handled before the fault appeared.
    if (fault == QLatin1String("no room"))
        QVERIFY(!restore.log.join(QLatin1Char('\n')).contains(QStringLiteral("file ")));
}

QTEST_GUILESS_MAIN(TestParallelArchiveRead)
#include "TestParallelArchiveRead.moc"
