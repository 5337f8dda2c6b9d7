// Opens arbitrary bytes as a backup file the way the restore wizard and the viewer do: the
// reader parses the information, builds the recorded profile with its categories and, when the
// file opened, writes a changed comment back as the viewer does. A failed rewrite must leave
// the file as it was; a successful one must read back as written, with the same entries.
#include "categories/BackupCategory.h"
#include "target/KavorenFileReader.h"
#include "target/ThunderbirdApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir* dir = new QTemporaryDir(QDir::tempPath() + "/kv-fuzz-reader-XXXXXX");
    const QString path = dir->filePath("input.kvb");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    TKavorenFileReader reader;
    const uint8_t state = reader.Open(path);
    Check(state == bfsOpened || state == bfsInfosUnreadable || state == bfsNotAnArchive,
          "an existing file opens, or ends in state 3 or 4");
    if (state != bfsOpened) {
        Check(!reader.Structure && !reader.Profile, "nothing is kept of a file that failed");
        return 0;
    }
    Check(reader.Structure && reader.Profile, "an opened file has its structure and profile");
    Check(reader.IsOldFormat == (reader.BackupAppVersion == TVersion()), "format by version");
    Check(reader.IsProtected ==
              (reader.Structure->HasEncryptedEntries || !reader.StoredPassword.isEmpty()),
          "protection from entries and recorded password");

    if (auto* profile = dynamic_cast<TThunderbirdProfile*>(reader.Profile.get()))
        (void)profile->GetAvailableCategories();
    reader.SetPassword(QStringLiteral("password"));

    const qint64 entries = reader.Zip().EntryCount();
    reader.Structure->Infos->WriteString(QStringLiteral("BasicInfos"),
                                         QStringLiteral("UserComment"),
                                         QStringLiteral("changed by the viewer"), true);
    const QString written = reader.Structure->Infos->SaveToText();
    const QByteArray before = ReadAll(path);
    try {
        reader.SaveInfos();
    } catch (const EZipError&) {
        Check(ReadAll(path) == before, "a failed rewrite leaves the file unchanged");
        return 0;
    }
    Check(reader.UserComment == QStringLiteral("changed by the viewer") || reader.IsOldFormat,
          "the saved comment is read again");

    TKavorenFileReader again;
    Check(again.Open(path) == bfsOpened, "a rewritten file opens");
    Check(again.Zip().EntryCount() == entries, "a rewritten file keeps its entries");
    Check(again.Structure->Infos->SaveToText() == written, "the rewritten comment reads back");
    return 0;
}
