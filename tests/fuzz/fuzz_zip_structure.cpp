// Opens arbitrary bytes as a backup archive, builds the entry tree and asks it the questions
// the restore and the viewer ask; checks the tree's own bookkeeping on the way, and that the
// light reading of the directory gives what libzip gives.
#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "format/ZipDirectory.h"
#include "format/ZipEntryReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Unlike assert, this still fires when NDEBUG is defined, and the abort makes libFuzzer report the
// current input as a crash.
void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "broken invariant: %s\n", what);
        abort();
    }
}

} // namespace

// Returning 0 only ends the current input, refused or not; a finding shows itself as an abort, a
// crash or an exception that nothing here catches.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file serves all inputs of the process. It is opened at once because a QTemporaryFile has
    // no real name before that, and the readers below go by its name.
    static QTemporaryFile* file = [] {
        auto* f = new QTemporaryFile(QDir::tempPath() + "/kv-fuzz-XXXXXX.kvb");
        f->open();
        return f;
    }();
    // Emptying the file first keeps the tail of a longer earlier input out: 10 bytes after a
    // 100-byte input leave a 10-byte file.
    file->resize(0);
    file->seek(0);
    file->write(reinterpret_cast<const char*>(data), qint64(size));
    // The readers open the path themselves, so bytes still in this object's buffer would be
    // missing for them.
    file->flush();

    // The program reads backups the light way; libzip's reading is the reference for it.
    TZipReader libzip;
    // The outcome is kept instead of returning on failure, so that a disagreement shows in both
    // directions: only inputs refused by both readings end quietly.
    bool libzipOpens = true;
    try {
        libzip.Open(file->fileName(), TZipOpening::Libzip);
    } catch (const EZipError&) {
        libzipOpens = false;
    }
    TZipReader zip;
    try {
        zip.Open(file->fileName());
    } catch (const EZipError&) {
        Check(!libzipOpens, "what libzip opens opens the light way");
        return 0;
    }
    Check(libzipOpens, "what opens the light way libzip opens");
    Check(zip.EntryCount() == libzip.EntryCount(), "the light reading counts libzip's entries");
    Check(zip.ArchiveComment() == libzip.ArchiveComment(), "the archive comment is libzip's");
    // Entries are compared by index, so their order has to agree too. The limit of 64 bounds the
    // time spent on archives listing very many entries.
    for (qint64 i = 0, n = std::min<qint64>(zip.EntryCount(), 64); i < n; ++i) {
        const TZipEntry light = zip.Entry(i);
        const TZipEntry reference = libzip.Entry(i);
        Check(light.Name == reference.Name, "an entry's name is libzip's");
        Check(light.Size == reference.Size && light.CompressedSize == reference.CompressedSize,
              "an entry's sizes are libzip's");
        Check(light.Crc == reference.Crc, "an entry's CRC is libzip's");
        Check(light.Modified == reference.Modified, "an entry's time is libzip's");
        Check(light.CompressionMethod == reference.CompressionMethod &&
                  light.EncryptionMethod == reference.EncryptionMethod,
              "an entry's methods are libzip's");
        Check(light.Comment == reference.Comment, "an entry's comment is libzip's");
        Check(light.UnixPermissions == reference.UnixPermissions,
              "an entry's permissions are libzip's");
    }
    std::unique_ptr<TBackupFileStructure> structure;
    try {
        structure = std::make_unique<TBackupFileStructure>(zip);
    } catch (const EZipError&) {
        return 0;
    }
    const TBackupFileStructure& s = *structure;

    // Sizes claimed by a crafted archive can add up past what qint64 holds, so a total at that
    // limit is not compared.
    if (s.TotalSize < std::numeric_limits<qint64>::max())
        Check(s.Root->TreeUncompressedSize == s.TotalSize, "root tree sum equals total size");

    const QStringList files = s.ListFiles(QString(), true);
    for (const QString& name : files) {
        // Names that IsSafeEntryName rejects may be listed and yet not be found, so they are left
        // out of the check.
        if (IsSafeEntryName(name))
            Check(s.FileExists(name), "a listed safe name is found again");
    }
    (void)s.ListFolders(QString(), true, true);
    (void)s.FindFilesBySuffix(QStringLiteral(".msf"));
    (void)s.FindFiles(QString(), QStringLiteral(".txt"), true, 3, true);

    // Read small entries only: the data of a crafted entry can inflate a thousandfold.
    const qint64 count = std::min<qint64>(zip.EntryCount(), 16);
    for (qint64 i = 0; i < count; ++i) {
        const TZipEntry entry = zip.Entry(i);
        if (entry.Size > (1 << 20) || entry.CompressedSize > (1 << 20))
            continue;
        // A damaged entry or a wrong password is an expected outcome. Catching inside the loop
        // lets the remaining entries still be tried.
        try {
            zip.TestEntry(i, QStringLiteral("password"));
        } catch (const EZipError&) {
        }
        (void)s.ReadEntryText(entry.Name);
    }

    // The workers' own reading of the directory and of entries straight from the file.
    TZipDirectory directory;
    try {
        directory.Read(file->fileName());
    } catch (const EZipError&) {
        return 0;
    }
    // The loop below depends on this: count came from the other reader, and equal counts keep
    // At(i) within the directory.
    Check(directory.Count() == libzip.EntryCount(), "the directory lists libzip's entries");
    TZipEntryReader reader(file->fileName(), directory);
    QFile names(file->fileName());
    names.open(QIODevice::ReadOnly);
    for (qint64 i = 0; i < count; ++i) {
        if (const std::optional<QString> name = directory.Name(names, i)) {
            try {
                // Check aborts instead of throwing, so the catch covers only a name libzip cannot
                // give and never hides a mismatch.
                Check(*name == libzip.EntryName(i), "a name read from the directory is libzip's");
            } catch (const EZipError&) {
            }
        }
        const TZipDirectory::TEntry& entry = directory.At(i);
        if (entry.Size > (1 << 20) || entry.CompressedSize > (1 << 20))
            continue;
        try {
            reader.TestEntry(i, QStringLiteral("password"));
        } catch (const EZipError&) {
        }
    }
    return 0;
}
