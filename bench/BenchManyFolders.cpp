// A profile whose Local Folders hold many small folders in one level (each a mailbox of a few
// hundred bytes and its ".msf" index): backs it up, shows, CRC-tests and restores the backup
// with kvb, and zips, tests and unzips the same files with Info-ZIP, so that costs that grow
// faster than the folder count show as a growing ratio. Every job runs in a child process of
// its own (wall time, CPU time, peak memory); HOME is a scratch folder with a stub Thunderbird.
//
// Usage: BenchManyFolders [FOLDERS]   (or KAVOREN_BENCH_FOLDERS; default 50000)
//        KAVOREN_BENCH_WRAP="heaptrack -o /tmp/kvb" puts that command before every kvb job, for
//        profiling one of them (its times and peak memory are then the wrapper's).
#include "util/FixtureProfiles.h"
#include "util/ScratchEnvironment.h"

#include "BenchProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The folders are written into the Local Folders of the fixtures' second profile (as
// Thunderbird leaves it after its first start), which is backed up; the backup is restored into
// the default profile. Returns that Local Folders and the bytes written there.
QString WriteProfiles(const QString& home, int folders, qint64& bytes)
{
    InstallProfiles(home);
    WriteProfilesIni(home, QStringLiteral("second"));
    const QString local = home + QStringLiteral(".thunderbird/second/Mail/Local Folders");
    const QByteArray index = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n< <(a=c)> // (f=iso-8859-1)\n"
                             "  (B8=flags)(B9=folderName)(BA=sortOrder)>\n";
    bytes = 0;
    for (int i = 0; i < folders; ++i) {
        const QString name = local + QStringLiteral("/Folder %1").arg(i, 6, 10, QLatin1Char('0'));
        QByteArray mailbox;
        for (int m = 0; m < 2; ++m)
            mailbox += QStringLiteral("From - Mon Jan  1 00:00:00 2024\nFrom: a@example.org\n"
                                      "Subject: message %1.%2\n\nHello, this is message %2 of "
                                      "folder %1, a small one.\n\n")
                           .arg(i)
                           .arg(m)
                           .toUtf8();
        if (!WriteFile(name, mailbox) || !WriteFile(name + QStringLiteral(".msf"), index))
            return {};
        bytes += mailbox.size() + index.size();
    }
    return local;
}

// The kvb job with its arguments, behind the wrapper that KAVOREN_BENCH_WRAP names.
QStringList Kvb(const QStringList& args)
{
    QStringList command =
        qEnvironmentVariable("KAVOREN_BENCH_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    command << QStringLiteral(KAVOREN_KVB_PATH) << args;
    return command;
}

void Print(const char* job, const char* tool, const TMeasure& m, double baselineS)
{
    std::printf("%-9s %-22s wall %7.2f s  cpu %7.2f s  peak %6.1f MB", job, tool, m.WallS, m.CpuS,
                m.PeakKb / 1024.0);
    if (baselineS > 0)
        std::printf("  %5.2fx its time", m.WallS / baselineS);
    std::printf("%s\n", m.Ok ? "" : "  FAILED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int folders = qEnvironmentVariableIntValue("KAVOREN_BENCH_FOLDERS");
    if (argc >= 2)
        folders = QString::fromLocal8Bit(argv[1]).toInt();
    if (folders <= 0)
        folders = 50000;

    ScratchEnvironment environment;
    const QString home = environment.Home();
    qint64 bytes = 0;
    const QString local = WriteProfiles(home, folders, bytes);
    if (local.isEmpty()) {
        std::printf("cannot write the folders into %s\n", qPrintable(home));
        return 1;
    }
    std::printf("profile: %d folders in one level of Local Folders, %d files, %.1f MB; times "
                "against Info-ZIP's on the same files\n",
                folders, folders * 2, bytes / 1e6);

    const QString work = home + QStringLiteral("work/");
    QDir().mkpath(work);
    const bool haveZip = !QStandardPaths::findExecutable("zip").isEmpty();
    const bool haveUnzip = !QStandardPaths::findExecutable("unzip").isEmpty();
    const QString zipped = work + QStringLiteral("infozip.zip");
    const QString backup = work + QStringLiteral("many.kvb");

    double baseline = 0;
    if (haveZip) {
        const TMeasure m = Measure({"zip", "-q", "-r", "-1", zipped, "."}, local);
        baseline = m.WallS;
        Print("backup", "zip -r -1", m, 0);
    }
    Print("backup", "kvb, level 1",
          Measure(Kvb({"backup", "-q", "--profile", "second", "--to", work, "--name", "many.kvb",
                       "--level", "1", "--yes"})),
          baseline);
    Print("backup", "kvb, level 1, no check",
          Measure(Kvb({"backup", "-q", "--profile", "second", "--to", work, "--name",
                       "unchecked.kvb", "--level", "1", "--yes", "--no-verify"})),
          baseline);
    std::printf("%-9s sizes: kvb %.1f MB, zip %.1f MB\n", "", QFileInfo(backup).size() / 1e6,
                QFileInfo(zipped).size() / 1e6);

    Print("info", "kvb info", Measure(Kvb({"info", backup})), 0);

    baseline = 0;
    if (haveUnzip && haveZip) {
        const TMeasure m = Measure({"unzip", "-tqq", zipped});
        baseline = m.WallS;
        Print("test", "unzip -t", m, 0);
    }
    Print("test", "kvb test", Measure(Kvb({"test", backup})), baseline);

    baseline = 0;
    if (haveUnzip && haveZip) {
        const QString target = work + QStringLiteral("unzipped");
        QDir().mkpath(target);
        const TMeasure m = Measure({"unzip", "-qq", zipped, "-d", target});
        baseline = m.WallS;
        Print("restore", "unzip", m, 0);
        QDir(target).removeRecursively();
    }
    Print("restore", "kvb restore",
          Measure(Kvb({"restore", "-q", "--profile", "tb-real", "--yes", backup})), baseline);
    return 0;
}
