#include "format/ZipDirectory.h"
#include "format/ZipEntryReader.h"
#include "platform/StagedFile.h"
#include "util/EngineFixtures.h"
#include "util/FolderSnapshot.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray Noise(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 24);
    }
    return data;
}

QByteArray MailText(int repeats)
{
    return QByteArray("From: someone@example.org\nSubject: a note\n\nSee you at noon.\n")
        .repeated(repeats);
}

bool Run(const QString& dir, const QString& program, const QStringList& args,
         const QByteArray& input = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The libzip error code that reading raises, or -1 when it passes.
template <typename Read> int Outcome(const Read& read)
{
    try {
        read();
        return -1;
    } catch (const EZipError& e) {
        return e.ZipErrorCode();
    }
}

// An entry as the light reader and as libzip describe it.
void CompareEntries(const TZipEntry& light, const TZipEntry& libzip)
{
    QCOMPARE(light.Name, libzip.Name);
    QCOMPARE(light.Size, libzip.Size);
    QCOMPARE(light.CompressedSize, libzip.CompressedSize);
    QCOMPARE(light.Crc, libzip.Crc);
    QCOMPARE(light.Modified, libzip.Modified);
    QCOMPARE(light.CompressionMethod, libzip.CompressionMethod);
    QCOMPARE(light.EncryptionMethod, libzip.EncryptionMethod);
    QCOMPARE(light.Comment, libzip.Comment);
    QCOMPARE(light.UnixPermissions, libzip.UnixPermissions);
}

// The files every archive of the first test is made of: small and large, compressible and
// not, empty, and names in and beyond ASCII.
const QList<QPair<QString, QByteArray>>& Files()
{
    static const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("Mail/Local Folders/Inbox"), MailText(5000)},
        {QStringLiteral("Mail/Local Folders/Inbox.msf"), MailText(3)},
        {QStringLiteral("Mail/Local Folders/Entwürfe"), Noise(200000, 7)},
        {QStringLiteral("Mail/empty"), QByteArray()},
    };
    return files;
}

// Writes the archive the row names into dir and returns its path, or an empty string with
// the reason in skip when the tool that makes it is missing.
QString MakeArchive(const QString& maker, const QString& dir, QString& skip)
{
    const QString archive = dir + QStringLiteral("/a.zip");
    if (maker.startsWith(QLatin1String("ours"))) {
        TZipWriter writer;
        writer.Create(archive);
        writer.SetCompressionLevel(maker == QLatin1String("ours stored") ? 0 : 6);
        // With what a backup records besides the data: comments, modes, the archive comment.
        for (const auto& [name, data] : Files()) {
            const qint64 index =
                writer.AddData(data, name, QStringLiteral("[StandardFileInfo]\nName=%1").arg(name));
            if (name.endsWith(QLatin1String(".msf")))
                writer.SetEntryUnixPermissions(index, 0600);
        }
        writer.SetArchiveComment("[BasicInfos]\nBackupAppID=KVB\n");
        writer.Close();
        return archive;
    }
    const QString tool =
        maker.startsWith(QLatin1String("7-Zip")) ? QStringLiteral("7z") : QStringLiteral("zip");
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
        skip = tool + QStringLiteral(" is not installed (scripts/setup installs it)");
        return {};
    }
    QStringList names;
    QMap<QString, QByteArray> files;
    for (const auto& [name, data] : Files()) {
        files.insert(name, data);
        names << name;
    }
    WriteFiles(dir + QLatin1Char('/'), files);
    QStringList args;
    if (tool == QLatin1String("7z"))
        args << QStringLiteral("a") << QStringLiteral("-tzip") << QStringLiteral("-bd");
    else
        args << QStringLiteral("-q") << QStringLiteral("-X");
    if (maker == QLatin1String("Info-ZIP, ZIP64 forced"))
        args << QStringLiteral("-fz");
    if (!Run(dir, tool, args << QStringLiteral("a.zip") << names)) {
        skip = tool + QStringLiteral(" failed");
        return {};
    }
    if (maker == QLatin1String("Info-ZIP, streamed")) {
        // Read from a pipe: the sizes and CRC follow the data, the local header has none.
        if (!Run(dir, tool, {QStringLiteral("-q"), QStringLiteral("a.zip"), QStringLiteral("-")},
                 MailText(700))) {
            skip = tool + QStringLiteral(" failed");
            return {};
        }
    }
    return archive;
}

} // namespace

class TestZipDirectReading : public QObject
{
    Q_OBJECT
private slots:
    // Every entry of an archive that any of these tools wrote is read straight from the file,
    // and gives what libzip gives: the same names, the same bytes, the same time. The light
    // reader describes every entry as libzip does.
    void readsWhatLibzipReads_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::newRow("ours, deflated") << "ours deflated";
        QTest::newRow("ours, stored") << "ours stored";
        QTest::newRow("Info-ZIP") << "Info-ZIP";
        QTest::newRow("Info-ZIP, ZIP64 forced") << "Info-ZIP, ZIP64 forced";
        QTest::newRow("Info-ZIP, streamed") << "Info-ZIP, streamed";
        QTest::newRow("7-Zip") << "7-Zip";
    }
    void readsWhatLibzipReads()
    {
        QFETCH(QString, maker);
        QTemporaryDir dir;
        QString skip;
        const QString archive = MakeArchive(maker, dir.path(), skip);
        if (archive.isEmpty())
            QSKIP(qPrintable(skip));
        TZipReader zip;
        zip.Open(archive, true);
        TZipDirectory directory;
        directory.Read(archive);
        QCOMPARE(directory.Count(), zip.EntryCount());
        QVERIFY(directory.Count() >= Files().size());
        TZipEntryReader reader(archive, directory);
        QFile names(archive);
        QVERIFY(names.open(QIODevice::ReadOnly));
        TZipReader light;
        light.Open(archive);
        QVERIFY(light.IsLight());
        QCOMPARE(light.ArchiveComment(), zip.ArchiveComment());
        for (qint64 i = 0; i < directory.Count(); ++i) {
            const TZipEntry entry = zip.Entry(i);
            CompareEntries(light.Entry(i), entry);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(light.ExtractToMemory(i), zip.ExtractToMemory(i));
            // Other tools mark names beyond ASCII in ways libzip reads more of than the
            // directory does; it then gives none rather than a different one.
            const std::optional<QString> name = directory.Name(names, i);
            QVERIFY(name || !maker.startsWith(QLatin1String("ours")));
            if (name)
                QCOMPARE(*name, entry.Name);
            QCOMPARE(qint64(directory.At(i).Size), entry.Size);
            QVERIFY2(reader.ReadsDirectly(i), qPrintable(entry.Name));
            reader.TestEntry(i, std::nullopt);

            const QString target = dir.filePath(QStringLiteral("out/%1").arg(i));
            TStagedFile staged(target);
            reader.ExtractToStagedFile(i, staged, entry.Modified, std::nullopt);
            QVERIFY(staged.Commit());
            QCOMPARE(FileBytes(target), zip.ExtractToMemory(i));
            QCOMPARE(QFileInfo(target).lastModified().toUTC(), entry.Modified);
        }
    }

    // A name read from the directory is the one libzip gives, or none where libzip's guess of
    // its encoding could give another.
    void namesAsLibzipGivesThem_data()
    {
        QTest::addColumn<QString>("name"); // written as the only entry; empty: the file below
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("read"); // whether the directory gives it
        QTest::newRow("ASCII") << "Mail/Local Folders/Inbox"
                               << "" << 0 << true;
        QTest::newRow("beyond ASCII, flagged as UTF-8") << "Mail/Entwürfe"
                                                        << "" << 0 << true;
        // libzip reads an unflagged control character as CP437, whose table gives it a
        // picture. libzip writes no such names; these files came from fuzzing.
        QTest::newRow("control character")
            << ""
            << "format/fuzz-found/zip/name-with-control-character.zip" << 1 << false;
        // libzip gives names as C strings, cut at a NUL.
        QTest::newRow("NUL in a UTF-8 name")
            << ""
            << "format/fuzz-found/zip/name-with-nul.zip" << 1 << false;
    }
    void namesAsLibzipGivesThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QString archive = QStringLiteral(KAVOREN_TEST_DATA) + QLatin1Char('/') + file;
        if (!name.isEmpty()) {
            archive = dir.filePath("n.zip");
            TZipWriter writer;
            writer.Create(archive);
            writer.AddData(QByteArray("x"), name);
            writer.Close();
        }
        TZipReader zip;
        zip.Open(archive);
        TZipDirectory directory;
        directory.Read(archive);
        QFile opened(archive);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        const std::optional<QString> given = directory.Name(opened, index);
        QCOMPARE(given.has_value(), read);
        if (given)
            QCOMPARE(*given, zip.EntryName(index));
    }

    // Files on which fuzzing found the directory or the light reader and libzip disagreeing:
    // both readers open each file or neither, and they must agree on the entries, and on every
    // name the directory gives.
    void fuzzFoundFilesAgreeWithLibzip()
    {
        const QDir found(QStringLiteral(KAVOREN_TEST_DATA) + "/format/fuzz-found/zip");
        const QStringList files = found.entryList(QDir::Files);
        QVERIFY(files.contains(QStringLiteral("two-end-records.zip")));
        for (const QString& name : files) {
            const QString path = found.filePath(name);
            TZipReader zip;
            TZipReader light;
            bool lightOpens = true;
            try {
                light.Open(path);
            } catch (const EZipError&) {
                lightOpens = false;
            }
            try {
                zip.Open(path, TZipOpening::Libzip);
            } catch (const EZipError&) {
                QVERIFY2(!lightOpens, qPrintable(name));
                continue;
            }
            QVERIFY2(lightOpens, qPrintable(name));
            QCOMPARE(light.EntryCount(), zip.EntryCount());
            for (qint64 i = 0; i < zip.EntryCount(); ++i) {
                CompareEntries(light.Entry(i), zip.Entry(i));
                if (QTest::currentTestFailed())
                    return;
            }
            TZipDirectory directory;
            directory.Read(path);
            QCOMPARE(directory.Count(), zip.EntryCount());
            QFile opened(path);
            QVERIFY(opened.open(QIODevice::ReadOnly));
            for (qint64 i = 0; i < directory.Count(); ++i) {
                if (const std::optional<QString> given = directory.Name(opened, i))
                    QCOMPARE(*given, zip.EntryName(i));
            }
        }
    }

    // Damage found by the direct reading fails the entry as libzip's reading would; an entry
    // whose local header disagrees with the directory is left to libzip, whatever it makes of it.
    void damagedEntries_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<int>("zipError"); // -1: read whole
        QTest::newRow("intact") << "" << true << -1;
        QTest::newRow("data byte flipped") << "flip" << true << int(ZIP_ER_CRC);
        QTest::newRow("size in the directory too small") << "size" << true << int(ZIP_ER_INCONS);
        QTest::newRow("checksum in the directory wrong") << "crc" << true << int(ZIP_ER_CRC);
        QTest::newRow("local header signature broken") << "signature" << false << -1;
        QTest::newRow("local header with another method") << "method" << false << -1;
        QTest::newRow("data said to run into the directory") << "overrun" << false << -1;
    }
    void damagedEntries()
    {
        QFETCH(QString, damage);
        QFETCH(bool, direct);
        QFETCH(int, zipError);
        QTemporaryDir dir;
        const QString archive = dir.filePath("d.kvb");
        const QByteArray data = MailText(2000) + Noise(100000, 3);
        {
            TZipWriter writer;
            writer.Create(archive);
            writer.AddData(data, QStringLiteral("first"));
            writer.AddData(QByteArray("second entry"), QStringLiteral("second"));
            writer.Close();
        }
        QByteArray bytes = FileBytes(archive);
        const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        const quint32 compressed = qFromLittleEndian<quint32>(bytes.constData() + central + 20);
        const auto patch32 = [&](qsizetype at, quint32 value) {
            qToLittleEndian<quint32>(value, bytes.data() + at);
        };
        const qsizetype dataStart = 30 + qFromLittleEndian<quint16>(bytes.constData() + 26) +
                                    qFromLittleEndian<quint16>(bytes.constData() + 28);
        if (damage == QLatin1String("flip"))
            bytes[dataStart + compressed / 2] = char(bytes[dataStart + compressed / 2] ^ 0x10);
        if (damage == QLatin1String("size"))
            patch32(central + 24, quint32(data.size() - 1));
        if (damage == QLatin1String("crc"))
            patch32(central + 16, qFromLittleEndian<quint32>(bytes.constData() + central + 16) ^ 1);
        if (damage == QLatin1String("signature"))
            bytes[1] = 'Q';
        if (damage == QLatin1String("method"))
            qToLittleEndian<quint16>(0, bytes.data() + 8);
        if (damage == QLatin1String("overrun"))
            patch32(central + 20, compressed + quint32(bytes.size() - central));
        WriteFiles(dir.path() + QLatin1Char('/'), {{QStringLiteral("d.kvb"), bytes}});

        TZipReader zip;
        zip.Open(archive);
        TZipDirectory directory;
        directory.Read(archive);
        TZipEntryReader reader(archive, directory);
        QCOMPARE(reader.ReadsDirectly(0), direct);
        const int read = Outcome([&] { reader.TestEntry(0, std::nullopt); });
        if (direct)
            QCOMPARE(read, zipError);
        else
            QCOMPARE(read, Outcome([&] { zip.TestEntry(0); }));
        // The entry after it is whole whatever became of the first.
        QVERIFY(reader.ReadsDirectly(1));
        reader.TestEntry(1, std::nullopt);

        // A damaged entry leaves no file behind.
        if (read != -1) {
            TStagedFile staged(dir.filePath(QStringLiteral("out/first")));
            QVERIFY_THROWS_EXCEPTION(
                EZipError, reader.ExtractToStagedFile(0, staged, QDateTime(), std::nullopt));
            QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files),
                     QStringList());
        }
    }

    // WinZip AES entries are decrypted here, given the password, and must read as libzip reads
    // them: the same data, a wrong password as a wrong password, damage as damage. Without a
    // password, and for traditional encryption, libzip reads them.
    void encryptedEntries_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("direct");
        QTest::newRow("AES-256") << "aes256"
                                 << "gëheim" << true;
        QTest::newRow("AES-192") << "aes192"
                                 << "gëheim" << true;
        QTest::newRow("AES-128, stored") << "aes128 stored"
                                         << "gëheim" << true;
        // 7-Zip takes a password beyond ASCII only in a matching locale.
        QTest::newRow("7-Zip, AES-256") << "7z"
                                        << "SECRET" << true;
        // Packed by a method the workers leave to libzip; its code is checked before.
        QTest::newRow("7-Zip, AES-256, bzip2") << "7z bzip2"
                                               << "SECRET" << false;
        QTest::newRow("traditional") << "pkware"
                                     << "gëheim" << false;
    }
    void encryptedEntries()
    {
        QFETCH(QString, maker);
        QFETCH(QString, password);
        QFETCH(bool, direct);
        QTemporaryDir dir;
        const QString archive = dir.filePath("p.zip");
        // Small, one piece, and larger than a chunk, compressible and not; then a plain one.
        const QList<QByteArray> data = {MailText(2), MailText(3000) + Noise(150000, 5),
                                        QByteArray()};
        const bool sevenZip = maker.startsWith(QLatin1String("7z"));
        const bool bzip2 = maker.endsWith(QLatin1String("bzip2"));
        if (sevenZip) {
            if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
                QSKIP("7z is not installed (scripts/setup installs it)");
            if (bzip2 && !zip_compression_method_supported(ZIP_CM_BZIP2, 0))
                QSKIP("this libzip reads no bzip2");
            QMap<QString, QByteArray> files;
            for (int i = 0; i < data.size(); ++i)
                files.insert(QStringLiteral("e%1").arg(i), data[i]);
            WriteFiles(dir.path() + QLatin1Char('/'), files);
            QVERIFY(Run(dir.path(), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"),
                         QStringLiteral("-mem=AES256"),
                         bzip2 ? QStringLiteral("-mm=BZip2") : QStringLiteral("-mm=Deflate"),
                         QStringLiteral("-p") + password, QStringLiteral("p.zip"),
                         QStringLiteral("e0"), QStringLiteral("e1"), QStringLiteral("e2")}));
        } else {
            TZipWriter writer;
            writer.Create(archive);
            writer.SetCompressionLevel(maker.endsWith(QLatin1String("stored")) ? 0 : 6);
            writer.SetEncryption(
                maker.startsWith(QLatin1String("aes256"))   ? TZipEncryption::Aes256
                : maker.startsWith(QLatin1String("aes192")) ? TZipEncryption::Aes192
                : maker.startsWith(QLatin1String("aes128")) ? TZipEncryption::Aes128
                                                            : TZipEncryption::TraditionalPkware,
                password);
            for (int i = 0; i < data.size(); ++i)
                writer.AddData(data[i], QStringLiteral("e%1").arg(i));
            writer.SetEncryption(TZipEncryption::None, QString());
            writer.AddData(MailText(10), QStringLiteral("plain"));
            writer.Close();
        }
        TZipReader zip;
        zip.Open(archive, TZipOpening::Libzip);
        TZipReader light;
        light.Open(archive);
        QVERIFY(light.IsLight());
        TZipDirectory directory;
        directory.Read(archive);
        TZipEntryReader reader(archive, directory);
        for (int i = 0; i < data.size(); ++i) {
            CompareEntries(light.Entry(i), zip.Entry(i));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(light.ExtractToMemory(i, password), data[i]);
            QVERIFY(directory.At(i).Encrypted);
            // 7-Zip stores what bzip2 would not make smaller.
            const bool packedByBzip2 = directory.At(i).AesMethod == ZIP_CM_BZIP2;
            QCOMPARE(reader.ReadsDirectly(i, password), direct || (bzip2 && !packedByBzip2));
            QVERIFY(!reader.ReadsDirectly(i));
            reader.TestEntry(i, password);
            const QString target = dir.filePath(QStringLiteral("out/%1").arg(i));
            TStagedFile staged(target);
            reader.ExtractToStagedFile(i, staged, QDateTime(), password);
            QVERIFY(staged.Commit());
            QCOMPARE(FileBytes(target), data[i]);
            QCOMPARE(zip.ExtractToMemory(i, password), data[i]);
            try {
                reader.TestEntry(i, QStringLiteral("wrong"));
                QFAIL("a wrong password passed");
            } catch (const EZipError& e) {
                QVERIFY2(e.IsWrongPassword(), e.what());
            }
        }
        if (!sevenZip)
            QVERIFY(reader.ReadsDirectly(data.size(), password));

        // A byte of the large entry's ciphertext changed: its authentication code tells, when
        // read straight from the file and through TZipReader alike. (libzip's own decryption
        // reports a wrong code as a wrong CRC, which entries without a CRC, AE-2 as 7-Zip
        // writes them, always have: TZipReader decrypts them itself, or checks the code before
        // libzip unpacks them.)
        QByteArray bytes = FileBytes(archive);
        const qsizetype at = bytes.indexOf("e1") + 2 + 200;
        bytes[at] = char(bytes[at] ^ 0x01);
        WriteFiles(dir.path() + QLatin1Char('/'), {{QStringLiteral("p.zip"), bytes}});
        TZipDirectory damagedDirectory;
        damagedDirectory.Read(archive);
        TZipEntryReader damaged(archive, damagedDirectory);
        TZipReader damagedZip;
        damagedZip.Open(archive, TZipOpening::Libzip);
        const int throughReader = Outcome([&] { damagedZip.TestEntry(1, password); });
        QVERIFY(throughReader != -1);
        if (maker != QLatin1String("pkware"))
            QCOMPARE(throughReader, int(ZIP_ER_CRC));
        QCOMPARE(Outcome([&] { damaged.TestEntry(1, password); }), throughReader);
    }
};

QTEST_GUILESS_MAIN(TestZipDirectReading)
#include "TestZipDirectReading.moc"
