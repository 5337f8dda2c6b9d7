// Backs up a generated mail-like profile (a few large mbox files with text and base64 parts
// and a few thousand small files) through the engine's archive writing at levels 1 and 6,
// CRC-tests and extracts the result, and does the same with Info-ZIP and 7-Zip when they are
// installed. Every job runs in a child process of its own, so that its wall time, CPU time
// and peak memory (getrusage of that child) are its own.
//
// The engine's backup runs with libzip compressing on the writing thread and with the
// parallel entry source on one and two worker threads, so that one run gives their ratio.
//
// Usage: BenchBackupPipeline [MB]   (or KAVOREN_BENCH_MB; default 48)
//        BenchBackupPipeline --write-corpus DIR MB, then --backup DIR ARCHIVE LEVEL THREADS [aes]
//        (THREADS 0: libzip deflating), --test ARCHIVE THREADS or --extract ARCHIVE DIR
//        THREADS (0: one file after the other, each flushed alone): one job alone
#include "engine/ArchiveTest.h"
#include "engine/ArchiveWorkers.h"
#include "engine/EntrySource.h"
#include "engine/ParallelEntrySource.h"
#include "engine/TargetExtraction.h"
#include "format/RawInflate.h"
#include "format/ZipArchive.h"

#include "BenchProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Deterministic, so that runs and machines compare the same bytes.
class TRandom
{
public:
    quint64 Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    int Below(int n) { return int(Next() % quint64(n)); }

private:
    quint64 m_state = 0x9E3779B97F4A7C15ULL;
};

const char* const kWords[] = {
    "the",     "meeting", "invoice", "please", "attached", "regards", "project", "schedule",
    "we",      "will",    "send",    "report", "tomorrow", "thanks",  "update",  "customer",
    "account", "review",  "draft",   "and",    "for",      "with",    "about",   "question",
    "order",   "budget",  "team",    "office", "delivery", "monday",  "friday",  "contract"};

void AppendText(QByteArray& out, TRandom& random, int lines)
{
    for (int i = 0; i < lines; ++i) {
        const int words = 6 + random.Below(10);
        for (int w = 0; w < words; ++w) {
            out += kWords[random.Below(int(std::size(kWords)))];
            out += w + 1 < words ? ' ' : '\n';
        }
    }
}

void AppendBase64(QByteArray& out, TRandom& random, int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(random.Next() >> 56);
    const QByteArray encoded = raw.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        out += encoded.mid(at, 76) + '\n';
}

QByteArray Message(TRandom& random, int number)
{
    QByteArray m = "From - Mon Jan 05 10:00:00 2026\nFrom: sender" + QByteArray::number(number) +
                   "@example.org\nSubject: message " + QByteArray::number(number) +
                   "\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n";
    AppendText(m, random, 20 + random.Below(80));
    if (random.Below(3) == 0) {
        m += "--b\nContent-Transfer-Encoding: base64\n\n";
        AppendBase64(m, random, 8192 + random.Below(48 * 1024));
    }
    m += "--b--\n\n";
    return m;
}

// Writes the corpus; returns its size in bytes.
qint64 WriteCorpus(const QString& root, qint64 totalBytes)
{
    TRandom random;
    qint64 written = 0;
    const qint64 smallShare = totalBytes / 10;
    const int smallFiles = 3000;
    QDir().mkpath(root + "/Mail/Local Folders");
    for (int i = 0; i < smallFiles; ++i) {
        const QString folder = QString("%1/ImapMail/server/Folder%2.sbd").arg(root).arg(i % 40);
        QDir().mkpath(folder);
        QFile file(QString("%1/msg%2.msf").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write corpus");
        QByteArray text;
        AppendText(text, random, int(smallShare / smallFiles / 60) + 1);
        written += file.write(text);
    }
    const int mboxes = 4;
    for (int i = 0; i < mboxes; ++i) {
        QFile file(QString("%1/Mail/Local Folders/Inbox%2").arg(root).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write corpus");
        const qint64 target = (totalBytes - smallShare) / mboxes;
        for (qint64 size = 0; size < target;)
            size += file.write(Message(random, int(size)));
        written += file.size();
    }
    return written;
}

QStringList CorpusFiles(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

class TQuietEvents : public IEntryReadEvents
{
public:
    void EntryOpened(int, qint64) override {}
    void EntryMissing(int) override { qFatal("corpus file missing"); }
    void EntryUnreadable(int) override { qFatal("corpus file unreadable"); }
    void BytesRead(qint64) override {}
    bool CancelRequested() const override { return false; }
};

// The jobs a child process runs.
// threads 0: the plain source, libzip compressing on the writing thread.
int RunBackup(const QString& corpus, const QString& archive, int level, int threads, bool encrypted)
{
    TQuietEvents events;
    std::unique_ptr<IEntrySourceFactory> factory;
    if (threads > 0)
        factory = std::make_unique<TParallelEntrySourceFactory>(threads);
    else
        factory = std::make_unique<TFileEntrySourceFactory>();
    IEntrySourceFactory& sources = *factory;
    TZipWriter writer;
    writer.Create(archive);
    writer.SetCompressionLevel(level);
    if (encrypted)
        writer.SetEncryption(TZipEncryption::Aes256, QStringLiteral("bench password"));
    const QStringList files = CorpusFiles(corpus);
    for (int i = 0; i < files.size(); ++i) {
        TEntrySource source = sources.MakeSource(writer, i, files[i], level, events);
        writer.AddSource(std::move(source.Source), QDir(corpus).relativeFilePath(files[i]),
                         QString(), source.AlreadyCompressed);
    }
    writer.Close();
    return 0;
}

int RunTest(const QString& archive, int threads)
{
    return TestArchive(archive, QString(), {}, threads).AllPassed() ? 0 : 1;
}

class TQuietExtraction : public IExtractionEvents
{
public:
    void EntryStarted(int) override {}
    void BytesDone(qint64) override {}
};

// threads 0: one entry after the other, each file flushed on its own before it gets its name.
int RunExtract(const QString& archive, const QString& target, int threads)
{
    if (threads == 0) {
        TZipReader reader;
        reader.Open(archive);
        for (qint64 i = 0; i < reader.EntryCount(); ++i)
            reader.ExtractToFile(i, target + "/" + reader.Entry(i).Name);
        return 0;
    }
    TArchiveWorkers workers(archive, threads);
    QList<TExtractionItem> items;
    const TZipReader& reader = workers.Reader();
    for (qint64 i = 0; i < reader.EntryCount(); ++i) {
        const TZipEntry entry = reader.Entry(i);
        items.append({i, entry.Size, target + "/" + entry.Name, QString(), 0, std::nullopt});
    }
    TQuietExtraction events;
    ExtractToTargets(workers, items, std::nullopt, events);
    return 0;
}

void Print(const char* job, const char* tool, const TMeasure& m, qint64 bytes, double baseline)
{
    const double mbs = bytes / 1e6 / m.WallS;
    std::printf("%-14s %-22s %8.1f MB/s  wall %6.2f s  cpu %6.2f s  peak %6.1f MB", job, tool, mbs,
                m.WallS, m.CpuS, m.PeakKb / 1024.0);
    if (baseline > 0)
        std::printf("  %4.2fx", mbs / baseline);
    std::printf("%s\n", m.Ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args[1] == "--backup")
        return RunBackup(args[2], args[3], args[4].toInt(), args[5].toInt(),
                         args.size() >= 7 && args[6] == "aes");
    // "zlib" last: libzip inflates every entry, for comparing with ISA-L's inflate.
    TRawInflater::SetEnabled(args.last() != QLatin1String("zlib"));
    if (args.size() >= 4 && args[1] == "--test")
        return RunTest(args[2], args[3].toInt());
    if (args.size() >= 5 && args[1] == "--extract")
        return RunExtract(args[2], args[3], args[4].toInt());
    // Leaves a corpus on disk, for profiling one job on its own.
    if (args.size() >= 4 && args[1] == "--write-corpus")
        return WriteCorpus(args[2], args[3].toLongLong() * 1000 * 1000) > 0 ? 0 : 1;

    qint64 mb = qEnvironmentVariableIntValue("KAVOREN_BENCH_MB");
    if (args.size() >= 2)
        mb = args[1].toLongLong();
    if (mb <= 0)
        mb = 48;

    QTemporaryDir work;
    const QString corpus = work.path() + "/profile";
    const qint64 bytes = WriteCorpus(corpus, mb * 1000 * 1000);
    const QStringList files = CorpusFiles(corpus);
    std::printf("corpus: %.1f MB in %lld files; ratios against the first tool of each job\n",
                bytes / 1e6, qlonglong(files.size()));

    const QString self = app.applicationFilePath();
    const bool haveZip = !QStandardPaths::findExecutable("zip").isEmpty();
    const bool have7z = !QStandardPaths::findExecutable("7z").isEmpty();
    for (int level : {1, 6}) {
        const QString job = QString("backup -%1").arg(level);
        const QString archive = work.path() + QString("/engine%1.zip").arg(level);
        double baseline = 0;
        if (haveZip) {
            const QString zipped = work.path() + QString("/infozip%1.zip").arg(level);
            const TMeasure m =
                Measure({"zip", "-q", "-r", QString("-%1").arg(level), zipped, "."}, corpus);
            baseline = bytes / 1e6 / m.WallS;
            Print(qPrintable(job), "zip -r", m, bytes, 0);
            QFile::remove(zipped);
        }
        if (have7z) {
            const QString zipped = work.path() + QString("/7z%1.zip").arg(level);
            const TMeasure m = Measure(
                {"7z", "a", "-tzip", "-bd", "-mmt=2", QString("-mx=%1").arg(level), zipped, "."},
                corpus);
            Print(qPrintable(job), "7z, 2 threads", m, bytes, baseline);
            QFile::remove(zipped);
        }
        for (int threads : {0, 1, 2}) {
            const TMeasure m = Measure({self, "--backup", corpus, archive, QString::number(level),
                                        QString::number(threads)});
            const QString tool = threads == 0 ? QString("engine, libzip deflate")
                                              : QString("engine, %1 worker(s)").arg(threads);
            Print(qPrintable(job), qPrintable(tool), m, bytes, baseline);
            std::printf("%-14s archive %.1f MB\n", "", QFileInfo(archive).size() / 1e6);
        }
        if (level != 6)
            continue;
        // Protected backups: AES-256 over the same data.
        const QString encrypted = work.path() + "/engine-aes.zip";
        for (int threads : {0, 2}) {
            const TMeasure m = Measure({self, "--backup", corpus, encrypted, QString::number(level),
                                        QString::number(threads), "aes"});
            const QString tool = threads == 0 ? QString("AES, libzip deflate")
                                              : QString("AES, %1 worker(s)").arg(threads);
            Print(qPrintable(job), qPrintable(tool), m, bytes, baseline);
            QFile::remove(encrypted);
        }
    }

    const QString archive = work.path() + "/engine6.zip";
    double baseline = 0;
    if (!QStandardPaths::findExecutable("unzip").isEmpty()) {
        const TMeasure m = Measure({"unzip", "-tqq", archive});
        baseline = bytes / 1e6 / m.WallS;
        Print("CRC test", "unzip -t", m, bytes, 0);
    }
    for (int threads : {1, 2}) {
        const QString tool = QString("engine, %1 thread(s)").arg(threads);
        Print("CRC test", qPrintable(tool),
              Measure({self, "--test", archive, QString::number(threads)}), bytes, baseline);
    }
    Print("CRC test", "engine, 2, zlib inflate",
          Measure({self, "--test", archive, QStringLiteral("2"), QStringLiteral("zlib")}), bytes,
          baseline);

    baseline = 0;
    if (!QStandardPaths::findExecutable("unzip").isEmpty()) {
        const QString target = work.path() + "/unzipped";
        QDir().mkpath(target);
        const TMeasure m = Measure({"unzip", "-qq", archive, "-d", target});
        baseline = bytes / 1e6 / m.WallS;
        Print("extraction", "unzip", m, bytes, 0);
        QDir(target).removeRecursively();
    }
    for (int threads : {0, 1, 2}) {
        const QString target = work.path() + "/extracted";
        const QString tool = threads == 0 ? QString("engine, flush per file")
                                          : QString("engine, %1 thread(s)").arg(threads);
        Print("extraction", qPrintable(tool),
              Measure({self, "--extract", archive, target, QString::number(threads)}), bytes,
              baseline);
        QDir(target).removeRecursively();
    }
    const QString target = work.path() + "/extracted";
    Print(
        "extraction", "engine, 2, zlib inflate",
        Measure({self, "--extract", archive, target, QStringLiteral("2"), QStringLiteral("zlib")}),
        bytes, baseline);
    QDir(target).removeRecursively();
    return 0;
}
