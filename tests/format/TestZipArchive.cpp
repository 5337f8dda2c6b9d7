/*
 * Exercises the ZIP writer and reader on real files in temporary folders, including what they
 * leave on disk when something fails. Most tests write an archive, close the writer, reopen the
 * file with a reader and compare the entries with the input; some damage the bytes in between or
 * bring in Info-ZIP or 7-Zip on one side. Entries are addressed by index in the order they were
 * added. The helpers above the test class supply repeatable data, files, checksums and tool runs,
 * and one of them flips a process-wide switch that it has to put back.
 */
#include "format/RawInflate.h"
#include "format/ZipArchive.h"
#include "util/PermissionBits.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 47 characters 2000 times, 94000 bytes, so repetitive that deflate brings it well below a tenth.
QByteArray Compressible()
{
    return QByteArray("All work and no play makes a mail backup dull. ").repeated(2000);
}

// Gives noise that deflate can hardly shrink, yet the same noise for the same size on each run, so
// a test can call it again instead of keeping a copy.
QByteArray Incompressible(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (int i = 0; i < size; ++i) {
        // The unsigned product wraps at 32 bits, which is part of the generator. The top byte is
        // taken because the low bits of such a sequence repeat after a short cycle.
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 24);
    }
    return data;
}

// Creates missing parent folders and replaces an existing file. A failed check in here ends this
// helper, not the calling test, though the test is still marked as failed.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// Returns an empty array for a file that cannot be opened as well as for an empty one, so it
// cannot prove that a file is absent; tests use QFile::exists or FilesIn for that.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Computed apart from zlib and libzip, so that the checksum in the directory is compared with an
// independent result.
quint32 Crc32(const QByteArray& data)
{
    // The ZIP checksum (CRC-32, reflected polynomial 0xEDB88320), bit by bit.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        // Subtracting the lowest bit from 0 gives a mask: a 1 becomes 0xFFFFFFFF and lets the
        // polynomial through, a 0 stays 0 and leaves a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The closing inversion is part of the checksum; empty data gives ~0xFFFFFFFF, which is 0.
    return ~crc;
}

// Runs an external tool in dir; returns false (with the reason) when it is missing or fails.
bool RunTool(const QString& dir, const QString& program, const QStringList& args,
             const QByteArray& input = QByteArray(), QString* failure = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    // A program that is not installed ends here, before anything is written to it.
    if (!p.waitForStarted()) {
        if (failure)
            *failure = program + " did not start";
        return false;
    }
    p.write(input);
    // Closing the input gives a tool that reads it an end of file; otherwise it could go on
    // waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // The exit code means something only after a normal exit, so a crash is checked for first.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (failure)
            *failure = program + " failed: " +
                       QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
        return false;
    }
    return true;
}

// Hidden files are included so that a leftover temporary file with a leading dot shows up too.
// Folders are not listed, and the names come sorted.
QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// Writes an archive holding data as its only entry, at the given compression level, and returns
// the archive's bytes for a test to damage.
QByteArray OneEntryArchive(const QString& archive, const QByteArray& data, const QString& name,
                           int level)
{
    // Level 0 stores the data as it is, so a test can find it in the returned bytes; other levels
    // deflate it.
    TZipWriter writer;
    writer.Create(archive);
    writer.SetCompressionLevel(level);
    writer.AddData(data, name);
    writer.Close();
    return ReadFile(archive);
}

// Adds delta to a 32-bit field of the first entry's local header and of its directory record
// (offsets of the field within each), as a damaged or forged archive would carry it.
void PatchBothHeaders(QByteArray& bytes, int localOffset, int centralOffset, qint64 delta)
{
    // Adds in 64 bits and cuts back to 32, so a delta may be negative and a value may wrap: a
    // checksum of 0xFFFFFFFF plus 1 becomes 0.
    const auto patch = [&](qsizetype at) {
        const quint32 value = qFromLittleEndian<quint32>(bytes.constData() + at);
        qToLittleEndian<quint32>(quint32(qint64(value) + delta), bytes.data() + at);
    };
    // Both copies change alike and still agree with each other, so a reader meets the wrong value
    // itself and not a contradiction between the two headers.
    patch(bytes.indexOf(QByteArray("PK\x03\x04", 4)) + localOffset);
    patch(bytes.indexOf(QByteArray("PK\x01\x02", 4)) + centralOffset);
}

// What reading entry 0 gave: its bytes, or the libzip code it failed with.
struct TReadOutcome
{
    QByteArray Data;
    // 0 when the entry was read.
    int ZipError = 0;

    // Compares bytes and code. A failed read leaves the bytes empty, so two failures are equal
    // exactly when their codes are.
    bool operator==(const TReadOutcome&) const = default;
};

// Reads with ISA-L or with libzip's own inflating, as chosen, and turns an EZipError into a result
// so that the two can be compared.
TReadOutcome ReadFirstEntry(const QString& archive, bool fastInflate)
{
    // The switch is static and holds for all readers, so it is set before the reader opens and
    // turned on again before returning.
    TRawInflater::SetEnabled(fastInflate);
    TReadOutcome outcome;
    try {
        TZipReader reader;
        reader.Open(archive);
        outcome.Data = reader.ExtractToMemory(0);
    } catch (const EZipError& e) {
        outcome.ZipError = e.ZipErrorCode();
    }
    TRawInflater::SetEnabled(true);
    return outcome;
}

} // namespace

// The tests are independent of each other: each builds what it needs in its own temporary folder,
// which is removed when the test ends.
class TestZipArchive : public QObject
{
    Q_OBJECT
private slots:
    void compressionLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("method");
        QTest::newRow("0 stores") << 0 << int(ZIP_CM_STORE);
        QTest::newRow("1 deflates") << 1 << int(ZIP_CM_DEFLATE);
        QTest::newRow("9 deflates") << 9 << int(ZIP_CM_DEFLATE);
    }
    void compressionLevels()
    {
        QFETCH(int, level);
        QFETCH(int, method);
        QTemporaryDir dir;
        const QByteArray text = Compressible();
        const QByteArray noise = Incompressible(100000);
        WriteFile(dir.filePath("src/text.txt"), text);
        const QString archive = dir.filePath("out.kvb");
        {
            // The block ends the writer's life before the archive is opened for reading.
            TZipWriter writer;
            writer.Create(archive);
            writer.SetCompressionLevel(level);
            // One entry comes from a file and one from memory, so both ways in are checked at each
            // level.
            writer.AddFile(dir.filePath("src/text.txt"), "Folder/text.txt");
            writer.AddData(noise, "Folder/Sub/noise.bin");
            writer.Close();
        }
        TZipReader reader;
        reader.Open(archive, true);
        const QList<TZipEntry> entries = reader.Entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].Name, QString("Folder/text.txt"));
        QCOMPARE(entries[0].CompressionMethod, uint16_t(method));
        QCOMPARE(entries[0].Size, qint64(text.size()));
        QCOMPARE(entries[0].Crc, Crc32(text));
        // Storing keeps the size exactly. Deflating has to bring the 94000 bytes below 9400, which
        // proves that the level took effect and not just the method field.
        if (level == 0)
            QCOMPARE(entries[0].CompressedSize, qint64(text.size()));
        else
            QVERIFY(entries[0].CompressedSize < text.size() / 10);
        QCOMPARE(reader.ExtractToMemory(0), text);
        QCOMPARE(reader.ExtractToMemory(1), noise);
        // TestEntry reports damage by throwing, so returning is the success.
        reader.TestEntry(0);
        reader.TestEntry(1);
    }

    void levelOutOfRangeRefused()
    {
        TZipWriter writer;
        // Levels run from 0 to 9; both neighbours are refused, and no archive has to be open for
        // that.
        QVERIFY_THROWS_EXCEPTION(EZipError, writer.SetCompressionLevel(10));
        QVERIFY_THROWS_EXCEPTION(EZipError, writer.SetCompressionLevel(-1));
    }

    void directoryFields()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("dated.txt");
        WriteFile(source, "dated");
        const QDateTime when(QDate(2021, 6, 15), QTime(10, 20, 30));
        {
            QFile f(source);
            // ReadWrite keeps the content; opening with WriteOnly would empty the file. Qt needs
            // the file open to set its time.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        TZipWriter writer;
        writer.Create(dir.filePath("a.zip"));
        writer.AddFile(source, "dated.txt");
        writer.Close();
        TZipReader reader;
        reader.Open(dir.filePath("a.zip"));
        const TZipEntry entry = reader.Entry(0);
        QCOMPARE(entry.Modified, when); // DOS time keeps even seconds
        QVERIFY(!entry.IsEncrypted());
        QVERIFY(!entry.IsDirectory());

        // Extraction gives the file its stored time back.
        reader.ExtractToFile(0, dir.filePath("out/dated.txt"));
        QCOMPARE(QFileInfo(dir.filePath("out/dated.txt")).lastModified(), when);
    }

    void comments()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("c.kvb");
        // Line breaks as CR LF and letters outside ASCII both have to come back byte for byte.
        const QByteArray archiveComment =
            QString("[BasicInfos]\r\n\"UserComment:string\"=\"Grüße\"\r\n").toUtf8();
        const QString entryComment =
            QString::fromUtf8("[BasicInfos]\r\n\"CategoryID:string\"=\"Ünï\"");
        {
            TZipWriter writer;
            writer.Create(archive);
            writer.AddData("x", "Signaturefiles/sig.txt", entryComment);
            writer.AddData("y", "Signaturefiles/plain.txt");
            writer.SetArchiveComment(archiveComment);
            writer.Close();
        }
        TZipReader reader;
        reader.Open(archive);
        QCOMPARE(reader.ArchiveComment(), archiveComment);
        // The reader gives comments as raw bytes, so the expected text is converted to UTF-8
        // first.
        QCOMPARE(reader.EntryComment(0), entryComment.toUtf8());
        QCOMPARE(reader.Entry(0).Comment, entryComment.toUtf8());
        // An entry without a comment gives an empty array and not an error.
        QCOMPARE(reader.EntryComment(1), QByteArray());

        // Placed after the reader's own checks, so that those run even where the tool is missing.
        if (QStandardPaths::findExecutable("unzip").isEmpty())
            QSKIP("unzip is not installed; the archive was not checked by Info-ZIP");
        QString failure;
        QVERIFY2(RunTool(dir.path(), "unzip", {"-tq", "c.kvb"}, {}, &failure), qPrintable(failure));
    }

    void archiveCommentMustBeUtf8()
    {
        QTemporaryDir dir;
        TZipWriter writer;
        writer.Create(dir.filePath("c.zip"));
        writer.AddData("x", "x.txt");
        // In UTF-8 the byte E9 opens a sequence of three bytes; the space after it cannot continue
        // one, so the text is invalid.
        QVERIFY_THROWS_EXCEPTION(EZipError, writer.SetArchiveComment("caf\xe9 latin-1"));
    }

    void encryptionRoundTrip_data()
    {
        // method is the writer's own setting, stored the number libzip reports for the finished
        // entry.
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("stored");
        QTest::newRow("AES-128") << int(TZipEncryption::Aes128) << int(ZIP_EM_AES_128);
        QTest::newRow("AES-192") << int(TZipEncryption::Aes192) << int(ZIP_EM_AES_192);
        QTest::newRow("AES-256") << int(TZipEncryption::Aes256) << int(ZIP_EM_AES_256);
        QTest::newRow("traditional")
            << int(TZipEncryption::TraditionalPkware) << int(ZIP_EM_TRAD_PKWARE);
    }
    void encryptionRoundTrip()
    {
        QFETCH(int, method);
        QFETCH(int, stored);
        QTemporaryDir dir;
        const QString archive = dir.filePath("e.kvb");
        const QByteArray data = Compressible();
        {
            TZipWriter writer;
            writer.Create(archive);
            writer.SetCompressionLevel(6);
            // The setting applies to entries added from here on. It is turned off again below,
            // which puts a locked and an open entry into one archive.
            writer.SetEncryption(TZipEncryption(method), QString::fromUtf8("gëheim"));
            writer.AddData(data, "secret.txt");
            writer.SetEncryption(TZipEncryption::None, QString());
            writer.AddData("open", "open.txt");
            writer.Close();
        }
        TZipReader reader;
        reader.Open(archive);
        QCOMPARE(reader.Entry(0).EncryptionMethod, uint16_t(stored));
        QVERIFY(reader.Entry(0).IsEncrypted());
        QVERIFY(!reader.Entry(1).IsEncrypted());
        QVERIFY(!QByteArray(ReadFile(archive)).contains("All work and no play"));

        QCOMPARE(reader.ExtractToMemory(0, QString::fromUtf8("gëheim")), data);
        QCOMPARE(reader.ExtractToMemory(1), QByteArray("open"));

        try {
            reader.ExtractToMemory(0);
            QFAIL("an encrypted entry was read without a password");
        } catch (const EZipError& e) {
            // A missing password has its own libzip code, yet IsWrongPassword covers it too, so a
            // caller can ask for a password in both cases.
            QCOMPARE(e.ZipErrorCode(), int(ZIP_ER_NOPASSWD));
            QVERIFY(e.IsWrongPassword());
        }
        try {
            reader.ExtractToMemory(0, QString("wrong"));
            QFAIL("a wrong password was accepted");
        } catch (const EZipError& e) {
            // A traditional header has a one-byte check only; a wrong password that passes it
            // still ends in a damaged stream.
            if (stored == ZIP_EM_TRAD_PKWARE)
                QVERIFY(e.IsWrongPassword() || e.IsCrcError() || e.ZipErrorCode() == ZIP_ER_ZLIB);
            else
                QVERIFY2(e.IsWrongPassword(), e.what());
        }

        // The same call without a password failed above; now the default one steps in, for
        // extracting and for testing.
        reader.SetDefaultPassword(QString::fromUtf8("gëheim"));
        QCOMPARE(reader.ExtractToMemory(0), data);
        reader.TestEntry(0);
    }

    void crcDamageDetected()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("d.kvb");
        const QByteArray data = QByteArray("0123456789abcdef").repeated(64);
        // Stored, because a flipped bit in deflated data could break the decoding before the
        // checksum is reached.
        QByteArray bytes = OneEntryArchive(archive, data, "stored.bin", 0);
        const qsizetype at = bytes.indexOf(data);
        QVERIFY(at > 0);
        // Byte 500 of the repeated pattern is a 4 (500 % 16 = 4), and flipping its lowest bit
        // makes it a 5. The length stays right, so the checksum alone gives the damage away.
        bytes[at + 500] = char(bytes[at + 500] ^ 0x01);
        WriteFile(archive, bytes);

        TZipReader reader;
        reader.Open(archive, true);
        try {
            reader.TestEntry(0);
            QFAIL("damaged data passed the test");
        } catch (const EZipError& e) {
            QVERIFY2(e.IsCrcError(), e.what());
        }

        // A damaged entry never replaces a file that is there.
        const QString target = dir.filePath("restore/stored.bin");
        WriteFile(target, "previous");
        QVERIFY_THROWS_EXCEPTION(EZipError, reader.ExtractToFile(0, target));
        QCOMPARE(ReadFile(target), QByteArray("previous"));
        // No partly written or temporary file may stay beside the target either.
        QCOMPARE(FilesIn(dir.filePath("restore")), QStringList{"stored.bin"});
    }

    // Deflated entries are inflated by ISA-L; with it switched off libzip does it. Both must
    // give the same bytes, and fail alike on every kind of damage, with one exception: libzip
    // lets pass an entry whose data is whole but shorter than its recorded size.
    void inflatersAgree_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("zipError");     // what reading it with ISA-L gives
        QTest::addColumn<bool>("libzipAlike"); // and whether libzip gives the same
        QTest::newRow("intact") << "" << 0 << true;
        // A flip near the start hits the description of the compressed block, so inflating itself
        // fails.
        QTest::newRow("byte flipped early") << "flip early" << ZIP_ER_ZLIB << true;
        // A flip near the end still inflates, but to other bytes, which the checksum catches.
        QTest::newRow("byte flipped late") << "flip late" << ZIP_ER_CRC << true;
        QTest::newRow("checksum recorded wrong") << "crc" << ZIP_ER_CRC << true;
        QTest::newRow("size recorded smaller") << "size -1" << ZIP_ER_INCONS << true;
        // The one row where the two differ: the data ends a byte before its recorded size, which
        // the ISA-L path refuses.
        QTest::newRow("size recorded larger") << "size +1" << ZIP_ER_INCONS << false;
        QTest::newRow("compressed data cut short") << "cut" << ZIP_ER_CRC << true;
    }

    void inflatersAgree()
    {
        QFETCH(QString, damage);
        QFETCH(int, zipError);
        QFETCH(bool, libzipAlike);
        QTemporaryDir dir;
        const QString archive = dir.filePath("i.kvb");
        // 94000 repetitive bytes, 300000 of noise and 94000 repetitive ones again, so the
        // inflaters meet long matches as well as stretches with hardly any.
        const QByteArray data = Compressible() + Incompressible(300000) + Compressible();
        QByteArray bytes = OneEntryArchive(archive, data, "mixed.bin", 6);
        // The first hit is the name in the local header; the 9 characters of the name are skipped
        // to get to what follows it.
        const qsizetype start = bytes.indexOf("mixed.bin") + 9;
        // The compressed size stands at offset 20 of the directory record. It is needed to place a
        // flip by its distance from the end of the data.
        const qint64 compressed =
            qFromLittleEndian<quint32>(bytes.constData() + bytes.indexOf("PK\x01\x02") + 20);
        if (damage == QLatin1String("flip early"))
            bytes[start + 40] = char(bytes[start + 40] ^ 0x5A);
        if (damage == QLatin1String("flip late"))
            bytes[start + compressed - 40] = char(bytes[start + compressed - 40] ^ 0x5A);
        // The checksum is at offset 14 of a local header and 16 of a directory record.
        if (damage == QLatin1String("crc"))
            PatchBothHeaders(bytes, 14, 16, 1);
        // The uncompressed size is at 22 and 24.
        if (damage == QLatin1String("size -1"))
            PatchBothHeaders(bytes, 22, 24, -1);
        if (damage == QLatin1String("size +1"))
            PatchBothHeaders(bytes, 22, 24, 1);
        // The compressed size is at 18 and 20. Halving it leaves the bytes in the file but makes a
        // reader stop midway.
        if (damage == QLatin1String("cut"))
            PatchBothHeaders(bytes, 18, 20, -compressed / 2);
        WriteFile(archive, bytes);

        const TReadOutcome isal = ReadFirstEntry(archive, true);
        const TReadOutcome libzip = ReadFirstEntry(archive, false);
        QCOMPARE(isal.ZipError, zipError);
        if (zipError == 0)
            QVERIFY(isal.Data == data);
        // Compares the whole outcome, so where both succeed their bytes have to match too, and
        // where they should differ a match is a failure.
        QCOMPARE(isal == libzip, libzipAlike);
    }

    void extractToFileStreams()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("s.kvb");
        const QByteArray data = Incompressible(300000);
        {
            TZipWriter writer;
            writer.Create(archive);
            writer.AddData(data, "big.bin");
            writer.Close();
        }
        TZipReader reader;
        reader.Open(archive);
        qint64 last = 0;
        int calls = 0;
        // Missing parent folders are created. The callback goes on by returning true, so a wrong
        // total would stop the extraction and fail the test.
        reader.ExtractToFile(0, dir.filePath("deep/er/big.bin"), {},
                             [&](qint64 done, qint64 total) {
                                 last = done;
                                 ++calls;
                                 return total == data.size();
                             });
        QCOMPARE(ReadFile(dir.filePath("deep/er/big.bin")), data);
        QCOMPARE(last, qint64(data.size()));
        // More than one call shows that the data is written in pieces and not in one go.
        QVERIFY(calls > 1);

        // Stopping from the progress callback is a cancel and leaves no file.
        try {
            // Returning false at the first call stops the extraction.
            reader.ExtractToFile(0, dir.filePath("stopped.bin"), {},
                                 [](qint64, qint64) { return false; });
            QFAIL("the extraction did not stop");
        } catch (const EZipError& e) {
            QVERIFY(e.IsCancelled());
        }
        QVERIFY(!QFile::exists(dir.filePath("stopped.bin")));

        // The last argument limits the size: an entry of 300000 bytes is refused at a limit of
        // 1000 and not cut to it.
        QVERIFY_THROWS_EXCEPTION(EZipError, reader.ExtractToMemory(0, {}, 1000));
    }

    // A link at the target path is replaced, never written through: what a restore writes
    // stays in the target's folder. A file there keeps its permissions; a folder is refused.
    void extractReplacesWhatIsAtTheTarget()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("r.kvb");
        {
            TZipWriter writer;
            writer.Create(archive);
            writer.AddData("restored", "f.txt");
            writer.Close();
        }
        TZipReader reader;
        reader.Open(archive);
        const QString outside = dir.filePath("outside.txt");
        WriteFile(outside, "not to be touched");
        QVERIFY(QDir().mkpath(dir.filePath("t/folder")));
        const QString link = dir.filePath("t/link.txt");
        // Makes link.txt point to the file outside the folder; writing through it would change
        // that file.
        QVERIFY(QFile::link(outside, link));
        reader.ExtractToFile(0, link);
        QCOMPARE(ReadFile(outside), QByteArray("not to be touched"));
        // Checked on the path itself, because reading alone would give the same text through a
        // link.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(ReadFile(link), QByteArray("restored"));

        const QString kept = dir.filePath("t/kept.txt");
        WriteFile(kept, "old");
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner));
        reader.ExtractToFile(0, kept);
        QCOMPARE(ReadFile(kept), QByteArray("restored"));
        // Qt also reports what the current user may do, in the bits 0x0F00. The mask drops those
        // and keeps owner, group and others.
        QCOMPARE(QFile::permissions(kept) & 0xF0FF, QFile::ReadOwner | QFile::WriteOwner);

        QVERIFY_THROWS_EXCEPTION(EZipError, reader.ExtractToFile(0, dir.filePath("t/folder")));
        // The refused folder is left out of this list, which shows that no temporary file was left
        // by the three extractions.
        QCOMPARE(FilesIn(dir.filePath("t")), (QStringList{"kept.txt", "link.txt"}));
    }

    void cancelLeavesNoArchive_data()
    {
        QTest::addColumn<bool>("existingArchive");
        QTest::newRow("new path") << false;
        QTest::newRow("over an existing archive") << true;
    }
    void cancelLeavesNoArchive()
    {
        QFETCH(bool, existingArchive);
        QTemporaryDir dir;
        const QString archive = dir.filePath("out/c.kvb");
        QDir().mkpath(dir.filePath("out"));
        if (existingArchive)
            WriteFile(archive, "the previous backup");
        // 1 MiB of noise gives Close enough work for several polls of the cancel callback.
        WriteFile(dir.filePath("in/big.bin"), Incompressible(1 << 20));
        int polls = 0;
        TZipWriter writer;
        writer.Create(archive);
        writer.AddFile(dir.filePath("in/big.bin"), "big.bin");
        writer.AddData("small", "small.txt");
        // Answers false three times and true from the fourth poll on, so the cancel arrives while
        // Close is at work.
        writer.SetCancelCallback([&] { return ++polls > 3; });
        try {
            writer.Close();
            QFAIL("Close did not report the cancel");
        } catch (const EZipError& e) {
            QVERIFY2(e.IsCancelled(), e.what());
        }
        QVERIFY(polls > 3);
        // A failed Close ends the writer's hold on the archive, just as a successful one does.
        QVERIFY(!writer.IsOpen());
        if (existingArchive) {
            // The earlier archive has to stay as it was, so the new one must not touch it before
            // it is complete.
            QCOMPARE(FilesIn(dir.filePath("out")), QStringList{"c.kvb"});
            QCOMPARE(ReadFile(archive), QByteArray("the previous backup"));
        } else {
            QCOMPARE(FilesIn(dir.filePath("out")), QStringList());
        }
    }

    // A callback that raises must not unwind through libzip: Close raises that very exception
    // once libzip has returned, and the archive is not left behind.
    void callbackThatRaises_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<bool>("existingArchive");
        // The files expected in the output folder after the failure.
        QTest::addColumn<QStringList>("left");
        const QStringList previous{"c.kvb"};
        QTest::newRow("progress at the start") << "progress start" << false << QStringList();
        QTest::newRow("progress at the start, over an archive")
            << "progress start" << true << previous;
        // libzip reports the end only when the archive is in place already.
        QTest::newRow("progress at the end") << "progress end" << false << QStringList();
        // The new archive has replaced the old one by then and is removed after the failure, so
        // neither is left.
        QTest::newRow("progress at the end, over an archive")
            << "progress end" << true << QStringList();
        QTest::newRow("cancel") << "cancel" << false << QStringList();
        QTest::newRow("cancel, over an archive") << "cancel" << true << previous;
    }
    void callbackThatRaises()
    {
        QFETCH(QString, callback);
        QFETCH(bool, existingArchive);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        const QString archive = dir.filePath("out/c.kvb");
        QDir().mkpath(dir.filePath("out"));
        if (existingArchive)
            WriteFile(archive, "the previous backup");
        WriteFile(dir.filePath("in/big.bin"), Incompressible(1 << 20));
        TZipWriter writer;
        writer.Create(archive);
        writer.AddFile(dir.filePath("in/big.bin"), "big.bin");
        writer.AddData("small", "small.txt");
        int calls = 0;
        int callsAfterRaising = 0;
        bool raised = false;
        // Throws on each call and counts the calls after the first. That count has to stay 0: once
        // a callback has thrown, the writer may not call it again.
        const auto raise = [&] {
            if (raised)
                ++callsAfterRaising;
            raised = true;
            throw std::runtime_error("listener failed");
        };
        if (callback == "progress start")
            writer.SetProgressCallback([&](double) { raise(); });
        else if (callback == "progress end")
            writer.SetProgressCallback([&](double f) {
                // An exact comparison works because the end is reported as exactly 1.0.
                if (f == 1.0)
                    raise();
            });
        else
            writer.SetCancelCallback([&] {
                // Throws at the third poll, after two answers that let the work go on.
                if (++calls == 3)
                    raise();
                return false;
            });
        try {
            writer.Close();
            // Reached only if Close returns normally, which would mean that the exception was
            // lost.
            QFAIL("Close did not raise what the callback raised");
        } catch (const EZipError& e) {
            // Caught first, because the callback's exception has to arrive as it was thrown and
            // not turned into an archive error.
            QFAIL(e.what());
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString(e.what()), QString("listener failed"));
        }
        QVERIFY(raised);
        QCOMPARE(callsAfterRaising, 0);
        QVERIFY(!writer.IsOpen());
        QCOMPARE(FilesIn(dir.filePath("out")), left);
        if (!left.isEmpty())
            QCOMPARE(ReadFile(archive), QByteArray("the previous backup"));

        // The writer is usable again and does not raise the old failure a second time.
        writer.SetProgressCallback({});
        writer.SetCancelCallback({});
        writer.Create(dir.filePath("out/next.kvb"));
        writer.AddData("x", "x.txt");
        writer.Close();
        QVERIFY(QFileInfo::exists(dir.filePath("out/next.kvb")));
    }

    void progressReachesTheEnd()
    {
        QTemporaryDir dir;
        QList<double> seen;
        TZipWriter writer;
        writer.Create(dir.filePath("p.kvb"));
        for (int i = 0; i < 5; ++i)
            writer.AddData(Incompressible(20000), QString("f%1.bin").arg(i));
        // Set after the entries are added and still told of the work, because libzip compresses
        // and writes while closing.
        writer.SetProgressCallback([&](double f) { seen.append(f); });
        writer.Close();
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.last(), 1.0);
        // Equal neighbours are allowed; the value may pause but not go back.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    void discardWritesNothing()
    {
        QTemporaryDir dir;
        {
            TZipWriter writer;
            writer.Create(dir.filePath("never.kvb"));
            // The writer goes out of scope without Close, which has to drop the archive instead of
            // writing it.
            writer.AddData("x", "x.txt");
        }
        QCOMPARE(FilesIn(dir.path()), QStringList());
    }

    void addErrors()
    {
        QTemporaryDir dir;
        TZipWriter writer;
        writer.Create(dir.filePath("e.kvb"));
        writer.AddData("x", "same.txt");
        // A second entry of the same name is refused and does not replace the first.
        QVERIFY_THROWS_EXCEPTION(EZipError, writer.AddData("y", "same.txt"));
        QVERIFY_THROWS_EXCEPTION(EZipError, writer.AddFile(dir.filePath("missing"), "m.txt"));
        // A ZIP comment has a 16-bit length, so at most 65535 bytes fit.
        QVERIFY_THROWS_EXCEPTION(EZipError,
                                 writer.AddData("z", "z.txt", QString(70000, QChar('c'))));
        // Refused additions leave the writer usable, and the count of 1 below shows that none of
        // them left an entry behind, not even the one whose comment was too long.
        writer.Close();
        TZipReader reader;
        reader.Open(dir.filePath("e.kvb"));
        QCOMPARE(reader.EntryCount(), qint64(1));
    }

    void badArchives_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("truncateValid");
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("garbage") << Incompressible(5000) << false;
        // Puts a 9 at offset 12 of the 22-byte end record, the size of the directory. The record
        // thus claims 9 directory bytes with no entries and nothing in front of it.
        QTest::newRow("end record only")
            << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0').replace(8, 1, "\x09") << false;
        QTest::newRow("truncated archive") << QByteArray() << true;
    }
    void badArchives()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, truncateValid);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.kvb");
        if (truncateValid) {
            TZipWriter writer;
            writer.Create(path);
            writer.AddData(Incompressible(5000), "a.bin");
            writer.AddData(Incompressible(5000), "b.bin");
            writer.Close();
            content = ReadFile(path);
            // Takes off the end record of 22 bytes and 18 bytes of the directory before it, while
            // the data of the entries stays whole.
            content.chop(40);
        }
        WriteFile(path, content);
        TZipReader reader;
        try {
            // Either outcome is accepted: the archive opens and its entries can be listed, or it
            // is refused as checked below.
            reader.Open(path, false);
            // What opens anyway must still answer without crashing.
            for (qint64 i = 0; i < reader.EntryCount(); ++i)
                reader.Entry(i);
        } catch (const EZipError& e) {
            QVERIFY(!e.Message().isEmpty());
            // After a refusal the reader must not look open, or a caller would go on to use it.
            QVERIFY(!reader.IsOpen());
        }
    }

    void missingArchive()
    {
        TZipReader reader;
        try {
            reader.Open("/nonexistent/folder/x.kvb");
            QFAIL("a missing archive opened");
        } catch (const EZipError& e) {
            QCOMPARE(e.ZipErrorCode(), int(ZIP_ER_NOENT));
            // The message names the file, so a user can tell which archive is meant.
            QVERIFY(e.Message().contains("x.kvb"));
        }
        // Asking a closed reader for its count is an error and not 0, which would look like an
        // empty archive.
        QVERIFY_THROWS_EXCEPTION(EZipError, reader.EntryCount());
    }

    void safeEntryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "MailFolders/POP3/Inbox" << true;
        // A slash at the end marks a folder and is allowed, although an empty part in the middle
        // is refused.
        QTest::newRow("folder entry") << "MailFolders/POP3/" << true;
        // Two dots are refused as a whole part of the path; within a longer name they are harmless
        // letters.
        QTest::newRow("dots inside a name") << "a/..b/c..d" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("parent") << "a/../../b" << false;
        QTest::newRow("parent at end") << "a/.." << false;
        QTest::newRow("current") << "./a" << false;
        // Windows takes a backslash as a separator, so such a name could climb out of the target
        // folder there.
        QTest::newRow("backslash") << "a\\..\\b" << false;
        QTest::newRow("drive") << "C:evil" << false;
        QTest::newRow("empty part") << "a//b" << false;
        QTest::newRow("control character") << "a\nb" << false;
    }
    void safeEntryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeEntryName(name), safe);
    }

    // --- archives made by other tools --------------------------------------------------------

    void infoZipArchive()
    {
        if (QStandardPaths::findExecutable("zip").isEmpty())
            QSKIP("Info-ZIP zip is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        WriteFile(dir.filePath("Mail/a.txt"), "alpha\n");
        WriteFile(dir.filePath("Mail/b.txt"), Compressible());
        QString failure;
        // With -c zip asks for a comment for each entry and reads one line for each from its
        // input.
        QVERIFY2(RunTool(dir.path(), "zip", {"-q", "-c", "info.zip", "Mail/a.txt", "Mail/b.txt"},
                         "comment of a\ncomment of b\n", &failure),
                 qPrintable(failure));
        // With -z it reads the archive comment from its input and updates the archive in place.
        QVERIFY2(RunTool(dir.path(), "zip", {"-q", "-z", "info.zip"}, "[BasicInfos]\n", &failure),
                 qPrintable(failure));
        QVERIFY2(RunTool(dir.path(), "zip", {"-q", "-P", "SECRET", "locked.zip", "Mail/b.txt"}, {},
                         &failure),
                 qPrintable(failure));

        TZipReader reader;
        reader.Open(dir.filePath("info.zip"), true);
        QCOMPARE(reader.ArchiveComment(), QByteArray("[BasicInfos]")); // zip drops the last break
        const QList<TZipEntry> entries = reader.Entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].Name, QString("Mail/a.txt"));
        QCOMPARE(entries[0].Comment, QByteArray("comment of a"));
        QCOMPARE(entries[1].Comment, QByteArray("comment of b"));
        QCOMPARE(reader.ExtractToMemory(1), Compressible());

        // The same reader opens a second archive; the first need not be closed by the caller.
        reader.Open(dir.filePath("locked.zip"));
        QCOMPARE(reader.Entry(0).EncryptionMethod, uint16_t(ZIP_EM_TRAD_PKWARE));
        QCOMPARE(reader.ExtractToMemory(0, QString("SECRET")), Compressible());
        // Differs in case only. The kind of error is left open, because the one-byte check of this
        // encryption lets some wrong passwords through to fail later.
        QVERIFY_THROWS_EXCEPTION(EZipError, reader.ExtractToMemory(0, QString("secret")));
    }

    void infoZipReadsOurArchive()
    {
        if (QStandardPaths::findExecutable("unzip").isEmpty())
            QSKIP("Info-ZIP unzip is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        {
            TZipWriter writer;
            writer.Create(dir.filePath("ours.kvb"));
            writer.SetCompressionLevel(9);
            // Traditional encryption, since Info-ZIP unzip cannot read AES entries.
            writer.SetEncryption(TZipEncryption::TraditionalPkware, "SECRET");
            writer.AddData(Compressible(), "Mail/b.txt", "entry comment");
            writer.Close();
        }
        QString failure;
        QVERIFY2(RunTool(dir.path(), "unzip", {"-q", "-P", "SECRET", "ours.kvb", "-d", "out"}, {},
                         &failure),
                 qPrintable(failure));
        // Read from the path inside the output folder, so the entry's name is checked along with
        // its content.
        QCOMPARE(ReadFile(dir.filePath("out/Mail/b.txt")), Compressible());
    }

    // Modes as Info-ZIP keeps them: made on Unix (3) in the upper byte of "version made by",
    // the file's mode in the upper half of the external attributes.
    void unixPermissionsRecorded_data()
    {
        QTest::addColumn<int>("given"); // -1: none
        QTest::addColumn<quint32>("attributes");
        QTest::addColumn<int>("read"); // -1: none
        // The leading 0100000 marks a regular file. 0100600 is 0x8180, which moved up by 16 bits
        // gives 0x81800000.
        QTest::newRow("owner only") << 0600 << quint32(0100600u << 16) << 0600;
        QTest::newRow("usual") << 0644 << quint32(0100644u << 16) << 0644;
        QTest::newRow("program") << 0755 << quint32(0100755u << 16) << 0755;
        // The MS-DOS read-only bit too, for readers on Windows.
        QTest::newRow("read-only") << 0444 << quint32((0100444u << 16) | 1u) << 0444;
        // The set-user-ID bit 04000 is dropped on writing, so a restored file cannot gain it.
        QTest::newRow("special bits dropped") << 04755 << quint32(0100755u << 16) << 0755;
        // libzip records this mode for every entry that was given none, as in backups made
        // before modes were recorded: it says nothing about the file.
        QTest::newRow("none") << -1 << quint32(0100666u << 16) << -1;
        // Giving 0666 leaves the same attributes as giving nothing, so the reader cannot tell them
        // apart and reports none.
        QTest::newRow("what libzip records for none") << 0666 << quint32(0100666u << 16) << -1;
    }
    void unixPermissionsRecorded()
    {
        QFETCH(int, given);
        QFETCH(quint32, attributes);
        QFETCH(int, read);
        QTemporaryDir dir;
        const QString path = dir.filePath("modes.kvb");
        {
            TZipWriter writer;
            writer.Create(path);
            // AddData returns the index of the entry, which the permissions are then set by.
            const qint64 index = writer.AddData("#!/bin/sh\n", "bin/run");
            if (given >= 0)
                writer.SetEntryUnixPermissions(index, uint32_t(given));
            writer.Close();
        }
        TZipReader reader;
        reader.Open(path, true);
        zip_uint8_t opsys = 0;
        zip_uint32_t raw = 0;
        // Asks libzip directly, so the recorded attributes are checked apart from how the reader
        // interprets them.
        QCOMPARE(zip_file_get_external_attributes(reader.Handle(), 0, 0, &opsys, &raw), 0);
        QCOMPARE(int(opsys), ZIP_OPSYS_UNIX);
        QCOMPARE(raw, attributes);
        const std::optional<uint32_t> recorded = reader.Entry(0).UnixPermissions;
        QCOMPARE(recorded ? int(*recorded) : -1, read);

        // Rows without a mode have nothing for unzip to restore.
        if (read < 0 || QStandardPaths::findExecutable("unzip").isEmpty())
            return;
        // Info-ZIP unzip gives the extracted file the mode recorded (less its umask).
        QString failure;
        QVERIFY2(RunTool(dir.path(), "unzip", {"-q", "modes.kvb", "-d", "out"}, {}, &failure),
                 qPrintable(failure));
        // The usual umask of 022 takes write access from group and others. Masking both sides with
        // 0755 leaves those bits out of the comparison.
        QCOMPARE(PermissionBits(dir.filePath("out/bin/run")) & 0755, read & 0755);
    }

    void infoZipRecordsModes()
    {
        if (QStandardPaths::findExecutable("zip").isEmpty())
            QSKIP("Info-ZIP zip is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        // 0666 is not among them, because the reader would report it as no mode at all.
        const QList<int> modes = {0600, 0640, 0755};
        QStringList names;
        for (int mode : modes) {
            // Each file is named after its mode in octal, such as 640, so a failure shows which
            // one it was.
            const QString name = QString::number(mode, 8);
            WriteFile(dir.filePath(name), "x");
            QVERIFY(SetPermissionBits(dir.filePath(name), mode));
            names << name;
        }
        QString failure;
        QVERIFY2(RunTool(dir.path(), "zip", QStringList{"-q", "modes.zip"} + names, {}, &failure),
                 qPrintable(failure));
        TZipReader reader;
        reader.Open(dir.filePath("modes.zip"), true);
        for (int i = 0; i < modes.size(); ++i) {
            // zip adds the files in the order of its arguments, so entry i belongs to mode i.
            const TZipEntry entry = reader.Entry(i);
            QVERIFY2(entry.UnixPermissions.has_value(), qPrintable(entry.Name));
            QCOMPARE(int(*entry.UnixPermissions), modes[i]);
        }
    }

    void sevenZipAesArchive()
    {
        const QString sevenZip = QStandardPaths::findExecutable("7z");
        if (sevenZip.isEmpty())
            QSKIP("7-Zip (7z, package p7zip-full) is not installed; AES interop not checked");
        QTemporaryDir dir;
        WriteFile(dir.filePath("Mail/b.txt"), Compressible());
        QString failure;
        // -mem=AES256 is needed because 7-Zip uses traditional encryption for ZIP archives unless
        // told otherwise.
        QVERIFY2(RunTool(dir.path(), sevenZip,
                         {"a", "-tzip", "-pSECRET", "-mem=AES256", "aes.zip", "Mail/b.txt"}, {},
                         &failure),
                 qPrintable(failure));
        TZipReader reader;
        reader.Open(dir.filePath("aes.zip"), true);
        QCOMPARE(reader.Entry(0).Name, QString("Mail/b.txt"));
        QCOMPARE(reader.Entry(0).EncryptionMethod, uint16_t(ZIP_EM_AES_256));
        QCOMPARE(reader.ExtractToMemory(0, QString("SECRET")), Compressible());
        try {
            reader.ExtractToMemory(0, QString("nope"));
            QFAIL("a wrong AES password was accepted");
        } catch (const EZipError& e) {
            // AES entries have a two-byte verifier, so a wrong password is reported as such here,
            // without the allowance made for traditional encryption.
            QVERIFY(e.IsWrongPassword());
        }

        // And 7-Zip reads what we encrypt with AES.
        {
            TZipWriter writer;
            writer.Create(dir.filePath("ours.kvb"));
            writer.SetEncryption(TZipEncryption::Aes256, "SECRET");
            writer.AddData(Compressible(), "x.txt");
            writer.Close();
        }
        // The t command decrypts and checks the entry without writing it out, and a failed check
        // gives an exit code other than 0.
        QVERIFY2(RunTool(dir.path(), sevenZip, {"t", "-pSECRET", "ours.kvb"}, {}, &failure),
                 qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestZipArchive)
#include "TestZipArchive.moc"
