// Opens arbitrary bytes as a backup archive, builds the entry tree and asks it the questions
// the restore and the viewer ask; checks the tree's own bookkeeping on the way.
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

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "broken invariant: %s\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryFile* file = [] {
        auto* f = new QTemporaryFile(QDir::tempPath() + "/kv-fuzz-XXXXXX.kvb");
        f->open();
        return f;
    }();
    file->resize(0);
    file->seek(0);
    file->write(reinterpret_cast<const char*>(data), qint64(size));
    file->flush();

    TZipReader zip;
    try {
        zip.Open(file->fileName());
    } catch (const EZipError&) {
        return 0;
    }
    std::unique_ptr<TBackupFileStructure> structure;
    try {
        structure = std::make_unique<TBackupFileStructure>(zip);
    } catch (const EZipError&) {
        return 0;
    }
    const TBackupFileStructure& s = *structure;

    if (s.TotalSize < std::numeric_limits<qint64>::max())
        Check(s.Root->TreeUncompressedSize == s.TotalSize, "root tree sum equals total size");

    const QStringList files = s.ListFiles(QString(), true);
    for (const QString& name : files) {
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
    Check(directory.Count() == zip.EntryCount(), "the directory lists libzip's entries");
    TZipEntryReader reader(file->fileName(), directory);
    QFile names(file->fileName());
    names.open(QIODevice::ReadOnly);
    for (qint64 i = 0; i < count; ++i) {
        if (const std::optional<QString> name = directory.Name(names, i)) {
            try {
                Check(*name == zip.EntryName(i), "a name read from the directory is libzip's");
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
