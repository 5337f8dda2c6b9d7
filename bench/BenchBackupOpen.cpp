// Opens a backup of 100,000 entries that all carry an entry comment, as the restore wizard and
// the viewer do, and prints the median times per 10,000 entries: the central directory and
// the entry tree with every comment parsed, and the whole open with the backup profile.
#include "categories/BackupCategory.h"
#include "format/FileInfoIni.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "target/KavorenFileReader.h"

#include "BenchTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kEntries = 100000;
constexpr int kRuns = 5;

// Mail stores of a few accounts with many folders, the way a large profile is backed up.
void WriteBackup(const QString& path)
{
    TFileInfoIni infos;
    infos.WriteString("BasicInfos", "SourceAppName", "Thunderbird", true);
    infos.WriteVersion("BasicInfos", "BackupAppVersion", TVersion(3, 1, 0, 0), true);
    infos.WriteString("SourceProfileInfos", "Name", "default", true);

    TZipWriter writer;
    writer.Create(path);
    writer.SetCompressionLevel(0);
    for (int i = 0; i < kEntries; ++i) {
        const QString folder =
            QString("MailFolders/IMAP/Store%1/Folder%2.sbd/").arg(i % 7).arg((i / 7) % 500);
        const QString name = QString("Message folder %1%2").arg(i).arg(i % 2 ? ".msf" : "");
        TFileInfoIni entry;
        entry.WriteString("BasicInfos", "CategoryID", "TB_IMAP", true);
        entry.WriteString(
            "BasicInfos", "OriginalFilename",
            "/home/user/.thunderbird/abcd1234.default-release/ImapMail/" + folder + name, true);
        writer.AddData(QByteArray(), folder + name, entry.SaveToText());
    }
    writer.SetArchiveComment(infos.SaveToText().toUtf8());
    writer.Close();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("large.kvb");
    WriteBackup(path);
    std::printf("backup: %d entries with comments, %lld bytes\n", kEntries,
                static_cast<long long>(QFileInfo(path).size()));

    std::vector<double> tree;
    std::vector<double> open;
    for (int run = 0; run < kRuns; ++run) {
        double start = CpuMs();
        {
            TZipReader zip;
            zip.Open(path);
            TBackupFileStructure structure(zip);
            if (structure.ListFiles(QString(), true).size() != kEntries)
                return 1;
        }
        tree.push_back(CpuMs() - start);

        start = CpuMs();
        TKavorenFileReader reader;
        if (reader.Open(path) != bfsOpened)
            return 1;
        open.push_back(CpuMs() - start);
    }
    const double per = 10000.0 / kEntries;
    std::printf("entry tree with comments: %.1f ms per 10,000 entries (median of %d, %.0f ms "
                "in all)\n",
                Median(tree) * per, kRuns, Median(tree));
    std::printf("reader open with profile:  %.1f ms per 10,000 entries (median of %d, %.0f ms "
                "in all)\n",
                Median(open) * per, kRuns, Median(open));
    return 0;
}
