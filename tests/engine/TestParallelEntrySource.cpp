/*
 * Writes small zip archives from files in a temporary directory, with sources that a thread pool
 * factory makes, and checks the result by reading it back, by comparing bytes and by running
 * outside tools. The tests share one path: generate repeatable data, write it to disk, build the
 * archive with a chosen thread count, level and encryption, then compare contents and recorded
 * events. Listener objects log what the sources report and can also ask for a cancel or throw. The
 * cancel and throw tests check that the directory holds nothing but its input file afterwards.
 */
#include "engine/DeflateChunk.h"
#include "engine/ParallelEntrySource.h"
#include "format/ZipArchive.h"
#include "util/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

namespace {

const QString kPassword = QStringLiteral("correct horse");

// Turns each event into one line of text, so that a whole run can be compared with an expected
// list. It has no locking, so the events must not arrive from several threads at once.
class TRecordingEvents : public IEntryReadEvents
{
public:
    void EntryOpened(int index, qint64 size) override
    {
        Log << QString("opened %1 (%2)").arg(index).arg(size);
    }
    void EntryMissing(int index) override { Log << QString("missing %1").arg(index); }
    void EntryUnreadable(int index) override { Log << QString("unreadable %1").arg(index); }
    void BytesRead(qint64 count) override
    {
        Bytes += count;
        Log << QString("read %1").arg(count);
    }
    // Negative CancelAfter turns cancelling off. The comparison is strict: with a limit of two
    // pieces the answer is still no after exactly two pieces and becomes yes once a further byte
    // is counted.
    bool CancelRequested() const override { return CancelAfter >= 0 && Bytes > CancelAfter; }

    qint64 Bytes = 0;
    qint64 CancelAfter = -1;
    QStringList Log;
};

// Raises from the event named, as a listener of the creator's events may.
class TRaisingEvents : public TRecordingEvents
{
public:
    explicit TRaisingEvents(const QString& at) : m_at(at) {}

    void EntryOpened(int index, qint64 size) override
    {
        // Raises before the base class records, so the log has no line for the event that failed.
        RaiseAt(QStringLiteral("opened"));
        TRecordingEvents::EntryOpened(index, size);
    }
    void EntryMissing(int index) override
    {
        RaiseAt(QStringLiteral("missing"));
        TRecordingEvents::EntryMissing(index);
    }
    void BytesRead(qint64 count) override
    {
        // Counts first and raises only past one piece, so the first full piece goes through and
        // the failure comes in the middle of a longer file.
        TRecordingEvents::BytesRead(count);
        if (Bytes > kDeflateChunkSize)
            RaiseAt(QStringLiteral("read"));
    }
    bool CancelRequested() const override
    {
        // Waits until some data was read, so the exception comes from a poll during the transfer
        // and not from one before it.
        if (Bytes > 0)
            RaiseAt(QStringLiteral("cancel"));
        // Never asks for a cancel, so a run with this listener can't end as an ordinary
        // cancellation.
        return false;
    }

    // Mutable because CancelRequested is const and has to count its raise too.
    mutable int Raised = 0;

private:
    void RaiseAt(const QString& event) const
    {
        if (event != m_at)
            return;
        ++Raised;
        throw std::runtime_error("listener failed");
    }

    QString m_at;
};

// Text that compresses well mixed with bytes that do not, so that pieces differ in size.
QByteArray MailLikeData(qsizetype size)
{
    // The seed is fixed and there is no other input, so equal sizes give equal bytes. The tests
    // rely on this when they call the function again for the expected contents instead of keeping
    // the first result. Size 0 skips the loop and gives an empty array.
    QByteArray data;
    data.reserve(size);
    quint32 x = 12345;
    while (data.size() < size) {
        data += "Subject: quarterly report for the team, line " + QByteArray::number(data.size()) +
                "\n";
        for (int i = 0; i < 200; ++i) {
            // The unsigned product wraps at 32 bits, which is defined behaviour. The character
            // comes from the bits above 16 because the low bits of such a generator repeat after
            // short periods.
            x = x * 1103515245u + 12345u;
            data += char('A' + (x >> 16) % 64);
        }
        data += '\n';
    }
    // The loop appends whole lines and usually runs past the requested size, so the surplus is cut
    // off here.
    data.truncate(size);
    return data;
}

// Must return void: on failure QVERIFY and QCOMPARE leave the function without a value.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// Sources are only added in the loop; libzip pulls their data during Close, so the events arrive
// there. The listener is held by the caller and therefore outlives the writer and the sources,
// even when Close throws.
void WriteArchive(const QString& archive, const QStringList& files, int threads, int level,
                  TRecordingEvents& events, TZipEncryption encryption = TZipEncryption::None)
{
    // Declared before the writer, so it is destroyed after it, also while an exception unwinds.
    TParallelEntrySourceFactory sources(threads);
    TZipWriter writer;
    writer.Create(archive);
    writer.SetCompressionLevel(level);
    if (encryption != TZipEncryption::None)
        writer.SetEncryption(encryption, kPassword);
    for (int i = 0; i < files.size(); ++i) {
        // The index passed here is the one the events report. The level goes to the source as well
        // as to the writer, and the two flags returned tell the writer which work the source has
        // already done.
        TEntrySource source = sources.MakeSource(writer, i, files[i], level, events);
        writer.AddSource(std::move(source.Source), QFileInfo(files[i]).fileName(), QString(),
                         source.AlreadyCompressed, source.AlreadyEncrypted);
    }
    writer.Close();
}

quint32 Crc(const QByteArray& data)
{
    // The inner call with a null buffer gives zlib's starting value. The length is cast to uInt,
    // so the data must fit in that type.
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()),
                         uInt(data.size())));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestParallelEntrySource : public QObject
{
    Q_OBJECT

private slots:
    void entriesRoundTrip_data();
    void entriesRoundTrip();
    void sameArchiveWhateverTheThreads();
    void eventsComeInArchiveOrder();
    void encryptedEntries_data();
    void encryptedEntries();
    void cancelLeavesNoArchive_data();
    void cancelLeavesNoArchive();
    void eventThatRaises_data();
    void eventThatRaises();
};

void TestParallelEntrySource::entriesRoundTrip_data()
{
    // Qt Test compares types exactly, so a plain 0 has to be wrapped in qsizetype to fit this
    // column.
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("level");
    // Levels 1 to 3 are deflated by ISA-L, the others by zlib.
    QTest::newRow("empty file") << qsizetype(0) << 2 << 6;
    QTest::newRow("empty file, ISA-L") << qsizetype(0) << 2 << 1;
    QTest::newRow("small file") << qsizetype(1000) << 2 << 6;
    QTest::newRow("small file, ISA-L") << qsizetype(1000) << 2 << 3;
    // The data ends on a piece border, so there is no short last piece to mark the end.
    QTest::newRow("exactly two pieces, ISA-L") << 2 * kDeflateChunkSize << 2 << 1;
    // Three full pieces and a tail of 4567 bytes.
    QTest::newRow("several pieces, one thread") << 3 * kDeflateChunkSize + 4567 << 1 << 6;
    QTest::newRow("several pieces, two threads") << 3 * kDeflateChunkSize + 4567 << 2 << 9;
    QTest::newRow("several pieces, two threads, ISA-L") << 3 * kDeflateChunkSize + 4567 << 2 << 2;
    QTest::newRow("stored") << qsizetype(70000) << 2 << 0;
}

void TestParallelEntrySource::entriesRoundTrip()
{
    QFETCH(qsizetype, size);
    QFETCH(int, threads);
    QFETCH(int, level);
    QTemporaryDir dir;
    const QByteArray data = MailLikeData(size);
    WriteFile(dir.filePath("Inbox"), data);
    WriteFile(dir.filePath("Drafts"), MailLikeData(300));
    const QString archive = dir.filePath("backup.zip");
    TRecordingEvents events;
    WriteArchive(archive, {dir.filePath("Inbox"), dir.filePath("Drafts")}, threads, level, events);
    // Progress counts the bytes of the files, not the compressed bytes, and 300 is the size of the
    // second file.
    QCOMPARE(events.Bytes, size + 300);

    TZipReader reader;
    reader.Open(archive, true);
    QCOMPARE(reader.EntryCount(), qint64(2));
    const TZipEntry entry = reader.Entry(0);
    QCOMPARE(entry.Size, qint64(size));
    QCOMPARE(entry.Crc, Crc(data));
    // Level 0 must give a stored entry; every other level must give a deflated one, even for the
    // empty file.
    QCOMPARE(entry.CompressionMethod, uint16_t(level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE));
    QCOMPARE(reader.ExtractToMemory(0), data);
    QCOMPARE(reader.ExtractToMemory(1), MailLikeData(300));

    // The reader above could share a mistake with the writer, so other programs judge the archive
    // too. A tool that isn't installed is skipped and doesn't fail the test.
    for (const QStringList& command : {QStringList{"unzip", "-tqq"}, QStringList{"7z", "t"}}) {
        if (QStandardPaths::findExecutable(command[0]).isEmpty())
            continue;
        QProcess tool;
        // The first element is the program; the rest, with the archive path appended, are its
        // arguments.
        tool.start(command[0], command.mid(1) << archive);
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY2(tool.exitCode() == 0, qPrintable(command[0] + ": " + tool.readAll()));
    }
}

void TestParallelEntrySource::sameArchiveWhateverTheThreads()
{
    QTemporaryDir dir;
    // Two and a half pieces, so the last piece is a partial one.
    WriteFile(dir.filePath("Inbox"), MailLikeData(5 * kDeflateChunkSize / 2));
    WriteFile(dir.filePath("Sent"), MailLikeData(12345));
    const QStringList files{dir.filePath("Inbox"), dir.filePath("Sent")};
    for (int level : {6, 1}) { // zlib, ISA-L
        QByteArray archives[2];
        for (int threads : {1, 2}) {
            // The level is part of the name, so the second round doesn't overwrite the archives of
            // the first.
            const QString path = dir.filePath(QString("backup%1-%2.zip").arg(threads).arg(level));
            TRecordingEvents events;
            WriteArchive(path, files, threads, level, events);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            archives[threads - 1] = file.readAll();
        }
        // Two empty reads would also be equal, so that case is ruled out first.
        QVERIFY(!archives[0].isEmpty());
        QVERIFY2(archives[0] == archives[1], qPrintable(QString("level %1").arg(level)));
    }
}

// Files are read ahead across entries, but the creator must hear of each entry (opened, missing,
// its bytes) when libzip writes it: the file list and the progress depend on that order.
void TestParallelEntrySource::eventsComeInArchiveOrder()
{
    // The vanished file's entry carries the time of the backup: the same for both archives.
    const TFakeClock clock;
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 40; ++i) {
        files << dir.filePath(QString("msg%1.msf").arg(i));
        WriteFile(files.last(), MailLikeData(100 + 37 * i));
    }
    // This path is never written to disk. Inserting it moves the later files up by one, and the
    // second insertion then puts Inbox at index 20 exactly.
    files.insert(5, dir.filePath("vanished"));
    files.insert(20, dir.filePath("Inbox"));
    WriteFile(files[20], MailLikeData(2 * kDeflateChunkSize + 10));
    // The expected log is built from the files on disk, one file after another. A missing file
    // gives a single line with no opened or read line.
    QStringList expected;
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo info(files[i]);
        if (!info.exists()) {
            expected << QString("missing %1").arg(i);
            continue;
        }
        expected << QString("opened %1 (%2)").arg(i).arg(info.size());
        // One line per piece: the Inbox of two pieces and 10 bytes gives two full reads and then
        // "read 10".
        for (qint64 left = info.size(); left > 0; left -= kDeflateChunkSize)
            expected << QString("read %1").arg(std::min<qint64>(left, kDeflateChunkSize));
    }
    QByteArray archives[2];
    for (int threads : {1, 2}) {
        const QString path = dir.filePath(QString("backup%1.zip").arg(threads));
        TRecordingEvents events;
        WriteArchive(path, files, threads, 1, events);
        // The same list must match for one thread and for two, so reading ahead may not show in
        // the order.
        QCOMPARE(events.Log, expected);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        archives[threads - 1] = file.readAll();
    }
    QVERIFY(archives[0] == archives[1]);
    TZipReader reader;
    reader.Open(dir.filePath("backup2.zip"), true);
    QCOMPARE(reader.EntryCount(), qint64(files.size()));
    // The vanished file still has an entry, of size 0, which keeps the archive indexes in step
    // with the file list.
    QCOMPARE(reader.Entry(5).Size, qint64(0));
    QCOMPARE(reader.ExtractToMemory(20), MailLikeData(2 * kDeflateChunkSize + 10));
    // Two files were inserted before index 39, so it holds msg37, whose size is 100 + 37 * 37 =
    // 1469 bytes.
    QCOMPARE(reader.ExtractToMemory(39), MailLikeData(100 + 37 * 37));
}

void TestParallelEntrySource::encryptedEntries_data()
{
    QTest::addColumn<TZipEncryption>("encryption");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("zipMethod");
    QTest::addColumn<QStringList>("check"); // an outside tool that must accept the archive
    // The password contains a space, but QProcess passes each list element as one argument without
    // a shell, so it needs no quotes. 7z takes it joined to the switch, unzip as a separate
    // argument.
    const QStringList sevenZip{"7z", "t", "-p" + kPassword};
    // WinZip AES is encrypted by the sources (ISA-L at level 1, zlib at 6); stored entries and
    // traditional encryption are left to libzip.
    QTest::newRow("AES-256, level 6")
        << TZipEncryption::Aes256 << 6 << 3 << int(ZIP_EM_AES_256) << sevenZip;
    QTest::newRow("AES-256, level 1")
        << TZipEncryption::Aes256 << 1 << 3 << int(ZIP_EM_AES_256) << sevenZip;
    QTest::newRow("AES-256, level 6, one thread")
        << TZipEncryption::Aes256 << 6 << 1 << int(ZIP_EM_AES_256) << sevenZip;
    QTest::newRow("AES-192, level 1")
        << TZipEncryption::Aes192 << 1 << 2 << int(ZIP_EM_AES_192) << sevenZip;
    QTest::newRow("AES-128, level 6")
        << TZipEncryption::Aes128 << 6 << 2 << int(ZIP_EM_AES_128) << sevenZip;
    QTest::newRow("AES-256, stored")
        << TZipEncryption::Aes256 << 0 << 2 << int(ZIP_EM_AES_256) << sevenZip;
    QTest::newRow("PKWARE") << TZipEncryption::TraditionalPkware << 6 << 2
                            << int(ZIP_EM_TRAD_PKWARE)
                            << QStringList{"unzip", "-tqq", "-P", kPassword};
}

// Each entry's pieces are deflated and encrypted apart and joined; the CTR position and the
// HMAC run on across the pieces, and the CRC and sizes from the end of the source must still
// land in the headers that the decrypting reader checks.
void TestParallelEntrySource::encryptedEntries()
{
    QFETCH(TZipEncryption, encryption);
    QFETCH(int, level);
    QFETCH(int, threads);
    QFETCH(int, zipMethod);
    QFETCH(QStringList, check);
    QTemporaryDir dir;
    const QByteArray big = MailLikeData(3 * kDeflateChunkSize + 999);
    WriteFile(dir.filePath("Inbox"), big);
    WriteFile(dir.filePath("Drafts"), MailLikeData(300));
    WriteFile(dir.filePath("empty"), QByteArray());
    const QString archive = dir.filePath("backup.zip");
    TRecordingEvents events;
    WriteArchive(archive, {dir.filePath("Inbox"), dir.filePath("Drafts"), dir.filePath("empty")},
                 threads, level, events, encryption);
    // The empty file adds nothing to the count.
    QCOMPARE(events.Bytes, big.size() + 300);

    TZipReader reader;
    reader.Open(archive, true);
    // Covers the empty entry as well: it must carry the same encryption and compression methods as
    // the others.
    for (qint64 i = 0; i < reader.EntryCount(); ++i) {
        const TZipEntry entry = reader.Entry(i);
        QCOMPARE(int(entry.EncryptionMethod), zipMethod);
        QCOMPARE(entry.CompressionMethod, uint16_t(level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE));
    }
    QCOMPARE(reader.Entry(0).Size, qint64(big.size()));
    QCOMPARE(reader.ExtractToMemory(0, kPassword), big);
    QCOMPARE(reader.ExtractToMemory(1, kPassword), MailLikeData(300));
    QCOMPARE(reader.ExtractToMemory(2, kPassword), QByteArray());
    reader.TestEntry(0, kPassword);
    // The empty entry at index 2 is left out of the wrong password check.
    for (qint64 i : {0, 1}) {
        try {
            reader.ExtractToMemory(i, QStringLiteral("wrong"));
            QFAIL("a wrong password was accepted");
        } catch (const EZipError& e) {
            // A traditional header has a one-byte check only; a wrong password that passes
            // it still ends in a damaged stream.
            if (encryption == TZipEncryption::TraditionalPkware)
                QVERIFY(e.IsWrongPassword() || e.IsCrcError() || e.ZipErrorCode() == ZIP_ER_ZLIB);
            else
                QVERIFY2(e.IsWrongPassword(), e.what());
        }
    }
    // By now the checks with the reader have passed, so a missing tool only shortens the test.
    if (QStandardPaths::findExecutable(check[0]).isEmpty())
        return;
    QProcess tool;
    tool.start(check[0], check.mid(1) << archive);
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY2(tool.exitCode() == 0, qPrintable(check[0] + ": " + tool.readAll()));
}

void TestParallelEntrySource::cancelLeavesNoArchive_data()
{
    QTest::addColumn<TZipEncryption>("encryption");
    QTest::newRow("unprotected") << TZipEncryption::None;
    QTest::newRow("AES-256") << TZipEncryption::Aes256;
}

void TestParallelEntrySource::cancelLeavesNoArchive()
{
    QFETCH(TZipEncryption, encryption);
    QTemporaryDir dir;
    // Far longer than the cancel limit, so the run has to stop with most of the file unreported.
    WriteFile(dir.filePath("Inbox"), MailLikeData(20 * kDeflateChunkSize));
    const QString archive = dir.filePath("backup.zip");
    TRecordingEvents events;
    // The request turns true with the first bytes reported after two full pieces.
    events.CancelAfter = 2 * kDeflateChunkSize;
    try {
        WriteArchive(archive, {dir.filePath("Inbox")}, 2, 6, events, encryption);
        QFAIL("a cancelled archive was written");
    } catch (const EZipError& e) {
        QVERIFY(e.IsCancelled());
    }
    // Fails if the cancel was noticed only after the whole file had been reported.
    QVERIFY(events.Bytes < 20 * kDeflateChunkSize);
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // also fail the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Inbox"});
}

void TestParallelEntrySource::eventThatRaises_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("level");
    // Gives eight rows, four events at each of two levels, with names such as "opened, stored".
    for (int level : {0, 6}) {
        const char* kind = level == 0 ? "stored" : "deflated";
        for (const char* event : {"opened", "missing", "read", "cancel"})
            QTest::addRow("%s, %s", event, kind) << QString(event) << level;
    }
}

// What an event raises while libzip pulls the data must not unwind through libzip: the
// writer's Close raises it once libzip has returned, and no archive is left.
void TestParallelEntrySource::eventThatRaises()
{
    QFETCH(QString, event);
    QFETCH(int, level);
    QTemporaryDir dir;
    // Four pieces are enough for the "read" case, which raises only once more than one piece is
    // counted.
    WriteFile(dir.filePath("Inbox"), MailLikeData(4 * kDeflateChunkSize));
    const QString archive = dir.filePath("backup.zip");
    TRaisingEvents events(event);
    try {
        // The second file doesn't exist and is there for the "missing" case. In the other cases
        // the raise already comes while Inbox is handled.
        WriteArchive(archive, {dir.filePath("Inbox"), dir.filePath("vanished")}, 2, level, events);
        QFAIL("the archive was written although an event raised");
    } catch (const EZipError& e) {
        // Caught ahead of the general handler: the listener's own exception must come out, not a
        // zip error put in its place.
        QFAIL(e.what());
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), QString("listener failed"));
    }
    // One raise means that the failing event wasn't delivered again after its exception.
    QCOMPARE(events.Raised, 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Inbox"});
}

// Runs the tests with a QCoreApplication and no GUI. The moc file is included below because a
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestParallelEntrySource)
#include "TestParallelEntrySource.moc"
