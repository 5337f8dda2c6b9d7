// Backs up two generated mail-like profiles through the engine's archive writing at levels 1
// and 6, with and without AES-256, CRC-tests and extracts the results, and does the same with
// Info-ZIP and 7-Zip (two threads) when they are installed. The "mbox" profile is a few large
// mbox files with text and base64 parts beside a few thousand small files; the "folders"
// profile puts 2,000 small folders (1 to 40 KB each, with their indexes) beside the large
// files, as a profile with many IMAP folders has them. Every job runs in a child process of
// its own, so that its wall time, CPU time and peak memory (getrusage of that child) are its
// own.
//
// The engine's backup runs with libzip compressing on the writing thread and with the
// parallel entry source on one and two worker threads, so that one run gives their ratio.
//
// Usage: BenchBackupPipeline [MB]   (or KAVOREN_BENCH_MB; default 48 per profile)
//        BenchBackupPipeline --write-corpus DIR MB [folders], then --backup DIR ARCHIVE LEVEL
//        THREADS [aes] (THREADS 0: libzip deflating), --test ARCHIVE THREADS [PASSWORD] or
//        --extract ARCHIVE DIR THREADS (0: one file after the other, each flushed alone): one
//        job alone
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
#include <algorithm>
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

// An attachment, where a message has one, is at least minAttachment bytes before encoding.
QByteArray Message(TRandom& random, int number, int minAttachment)
{
    QByteArray m = "From - Mon Jan 05 10:00:00 2026\nFrom: sender" + QByteArray::number(number) +
                   "@example.org\nSubject: message " + QByteArray::number(number) +
                   "\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n";
    AppendText(m, random, 20 + random.Below(80));
    if (random.Below(3) == 0) {
        m += "--b\nContent-Transfer-Encoding: base64\n\n";
        AppendBase64(m, random, minAttachment + random.Below(48 * 1024));
    }
    m += "--b--\n\n";
    return m;
}

enum class TCorpus
{
    Mbox,    // a few large mbox files beside 3,000 small files
    Folders, // 2,000 folders of 1 to 40 KB beside the large mbox files
};

const char* CorpusName(TCorpus corpus)
{
    return corpus == TCorpus::Mbox ? "mbox" : "folders";
}

void WriteOrFail(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write corpus");
}

// Writes the corpus; returns its size in bytes.
qint64 WriteCorpus(const QString& root, qint64 totalBytes, TCorpus corpus)
{
    TRandom random;
    qint64 written = 0;
    QDir().mkpath(root + "/Mail/Local Folders");
    if (corpus == TCorpus::Mbox) {
        const qint64 smallShare = totalBytes / 10;
        const int smallFiles = 3000;
        for (int i = 0; i < smallFiles; ++i) {
            const QString folder = QString("%1/ImapMail/server/Folder%2.sbd").arg(root).arg(i % 40);
            QDir().mkpath(folder);
            QByteArray text;
            AppendText(text, random, int(smallShare / smallFiles / 60) + 1);
            WriteOrFail(QString("%1/msg%2.msf").arg(folder).arg(i), text);
            written += text.size();
        }
    } else {
        const QString folder = root + "/ImapMail/server/Archive.sbd";
        QDir().mkpath(folder);
        for (int i = 0; i < 2000; ++i) {
            const int size = 1024 + random.Below(39 * 1024);
            QByteArray mailbox;
            for (int number = 0; mailbox.size() < size; ++number)
                mailbox += Message(random, number, 1024);
            mailbox.truncate(size);
            QByteArray index = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n";
            AppendText(index, random, 8 + random.Below(24));
            const QString name = QString("%1/Folder %2").arg(folder).arg(i, 4, 10, QChar('0'));
            WriteOrFail(name, mailbox);
            WriteOrFail(name + ".msf", index);
            written += mailbox.size() + index.size();
        }
    }
    const int mboxes = 4;
    const qint64 target = std::max<qint64>(totalBytes - written, 0) / mboxes;
    for (int i = 0; i < mboxes; ++i) {
        QFile file(QString("%1/Mail/Local Folders/Inbox%2").arg(root).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write corpus");
        for (qint64 size = 0; size < target;)
            size += file.write(Message(random, int(size), 8192));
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
                         QString(), source.AlreadyCompressed, source.AlreadyEncrypted);
    }
    writer.Close();
    return 0;
}

int RunTest(const QString& archive, int threads, const QString& password)
{
    return TestArchive(archive, password, {}, threads).AllPassed() ? 0 : 1;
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
    TZipReader reader;
    reader.Open(archive);
    for (qint64 i = 0; i < reader.EntryCount(); ++i) {
        const TZipEntry entry = reader.Entry(i);
        TExtractionItem& item = items.emplace_back();
        item.ZipIndex = i;
        item.Size = entry.Size;
        item.Target = target + "/" + entry.Name;
        item.Modified = entry.Modified;
    }
    TQuietExtraction events;
    ExtractToTargets(workers, items, std::nullopt, events);
    return 0;
}

void Print(const QString& job, const char* tool, const TMeasure& m, qint64 bytes, double baseline)
{
    const double mbs = bytes / 1e6 / m.WallS;
    std::printf("%-22s %-24s %8.1f MB/s  wall %6.2f s  cpu %6.2f s  peak %6.1f MB", qPrintable(job),
                tool, mbs, m.WallS, m.CpuS, m.PeakKb / 1024.0);
    if (baseline > 0)
        std::printf("  %4.2fx", mbs / baseline);
    std::printf("%s\n", m.Ok ? "" : "  FAILED");
}

void PrintSize(const QString& archive)
{
    std::printf("%-22s archive %.1f MB\n", "", QFileInfo(archive).size() / 1e6);
}

double Rate(const TMeasure& m, qint64 bytes)
{
    return bytes / 1e6 / m.WallS;
}

bool Installed(const char* tool)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

const QString kPassword = QStringLiteral("bench password");

// Every job on one corpus; each job's ratios are against its Info-ZIP run.
void RunJobs(const QString& self, const QString& work, const QString& corpus, qint64 bytes,
             const char* name)
{
    const bool haveZip = Installed("zip") && Installed("unzip");
    const bool have7z = Installed("7z");
    for (int level : {1, 6}) {
        const QString job = QString("%1: backup -%2").arg(name).arg(level);
        const QString archive = work + QString("/engine%1.zip").arg(level);
        double baseline = 0;
        if (haveZip) {
            const QString zipped = work + QString("/infozip%1.zip").arg(level);
            const TMeasure m =
                Measure({"zip", "-q", "-r", QString("-%1").arg(level), zipped, "."}, corpus);
            baseline = Rate(m, bytes);
            Print(job, "zip -r", m, bytes, 0);
            PrintSize(zipped);
            QFile::remove(zipped);
        }
        if (have7z) {
            const QString zipped = work + QString("/7z%1.zip").arg(level);
            const TMeasure m = Measure(
                {"7z", "a", "-tzip", "-bd", "-mmt=2", QString("-mx=%1").arg(level), zipped, "."},
                corpus);
            Print(job, "7z, 2 threads", m, bytes, baseline);
            PrintSize(zipped);
            QFile::remove(zipped);
        }
        for (int threads : {0, 1, 2}) {
            const TMeasure m = Measure({self, "--backup", corpus, archive, QString::number(level),
                                        QString::number(threads)});
            const QString tool = threads == 0 ? QString("engine, libzip deflate")
                                              : QString("engine, %1 worker(s)").arg(threads);
            Print(job, qPrintable(tool), m, bytes, baseline);
            PrintSize(archive);
        }
        // Protected backups: AES-256 over the same data, kept for the jobs below.
        const QString encrypted = work + QString("/engine-aes%1.zip").arg(level);
        if (have7z) {
            const QString zipped = work + QString("/7z-aes%1.zip").arg(level);
            const TMeasure m =
                Measure({"7z", "a", "-tzip", "-bd", "-mmt=2", "-mem=AES256", "-p" + kPassword,
                         QString("-mx=%1").arg(level), zipped, "."},
                        corpus);
            Print(job, "7z AES, 2 threads", m, bytes, baseline);
            QFile::remove(zipped);
        }
        for (int threads : {0, 2}) {
            const TMeasure m = Measure({self, "--backup", corpus, encrypted, QString::number(level),
                                        QString::number(threads), "aes"});
            const QString tool = threads == 0 ? QString("AES, libzip deflate")
                                              : QString("AES, %1 worker(s)").arg(threads);
            Print(job, qPrintable(tool), m, bytes, baseline);
        }
    }

    const QString archive = work + "/engine6.zip";
    const QString encrypted = work + "/engine-aes6.zip";
    const QString job = QString("%1: CRC test").arg(name);
    double baseline = 0;
    if (haveZip) {
        const TMeasure m = Measure({"unzip", "-tqq", archive});
        baseline = Rate(m, bytes);
        Print(job, "unzip -t", m, bytes, 0);
    }
    if (have7z) {
        Print(job, "7z t, 2 threads", Measure({"7z", "t", "-bd", "-mmt=2", archive}), bytes,
              baseline);
        Print(job, "7z t AES, 2 threads",
              Measure({"7z", "t", "-bd", "-mmt=2", "-p" + kPassword, encrypted}), bytes, baseline);
    }
    for (int threads : {1, 2}) {
        const QString tool = QString("engine, %1 thread(s)").arg(threads);
        Print(job, qPrintable(tool), Measure({self, "--test", archive, QString::number(threads)}),
              bytes, baseline);
    }
    Print(job, "engine, 2, zlib inflate",
          Measure({self, "--test", archive, QStringLiteral("2"), QStringLiteral("zlib")}), bytes,
          baseline);
    Print(job, "engine AES, 2 threads",
          Measure({self, "--test", encrypted, QStringLiteral("2"), kPassword}), bytes, baseline);

    const QString extractJob = QString("%1: extraction").arg(name);
    const QString target = work + "/extracted";
    baseline = 0;
    if (haveZip) {
        QDir().mkpath(target);
        const TMeasure m = Measure({"unzip", "-qq", archive, "-d", target});
        baseline = Rate(m, bytes);
        Print(extractJob, "unzip", m, bytes, 0);
        QDir(target).removeRecursively();
    }
    if (have7z) {
        Print(extractJob, "7z x, 2 threads",
              Measure({"7z", "x", "-bd", "-mmt=2", "-o" + target, archive}), bytes, baseline);
        QDir(target).removeRecursively();
    }
    for (int threads : {0, 1, 2}) {
        const QString tool = threads == 0 ? QString("engine, flush per file")
                                          : QString("engine, %1 thread(s)").arg(threads);
        Print(extractJob, qPrintable(tool),
              Measure({self, "--extract", archive, target, QString::number(threads)}), bytes,
              baseline);
        QDir(target).removeRecursively();
    }
    Print(
        extractJob, "engine, 2, zlib inflate",
        Measure({self, "--extract", archive, target, QStringLiteral("2"), QStringLiteral("zlib")}),
        bytes, baseline);
    QDir(target).removeRecursively();
    for (int level : {1, 6}) {
        QFile::remove(work + QString("/engine%1.zip").arg(level));
        QFile::remove(work + QString("/engine-aes%1.zip").arg(level));
    }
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
    const bool zlib = args.last() == QLatin1String("zlib");
    TRawInflater::SetEnabled(!zlib);
    if (args.size() >= 4 && args[1] == "--test")
        return RunTest(args[2], args[3].toInt(), args.size() >= 5 && !zlib ? args[4] : QString());
    if (args.size() >= 5 && args[1] == "--extract")
        return RunExtract(args[2], args[3], args[4].toInt());
    // Leaves a corpus on disk, for profiling one job on its own.
    if (args.size() >= 4 && args[1] == "--write-corpus") {
        const TCorpus kind = args.size() >= 5 && args[4] == QLatin1String("folders")
                                 ? TCorpus::Folders
                                 : TCorpus::Mbox;
        return WriteCorpus(args[2], args[3].toLongLong() * 1000 * 1000, kind) > 0 ? 0 : 1;
    }

    qint64 mb = qEnvironmentVariableIntValue("KAVOREN_BENCH_MB");
    if (args.size() >= 2)
        mb = args[1].toLongLong();
    if (mb <= 0)
        mb = 48;

    const QString self = app.applicationFilePath();
    for (TCorpus kind : {TCorpus::Mbox, TCorpus::Folders}) {
        QTemporaryDir work;
        const QString corpus = work.path() + "/profile";
        const qint64 bytes = WriteCorpus(corpus, mb * 1000 * 1000, kind);
        std::printf("%s corpus: %.1f MB in %lld files; ratios against Info-ZIP in each job\n",
                    CorpusName(kind), bytes / 1e6, qlonglong(CorpusFiles(corpus).size()));
        RunJobs(self, work.path(), corpus, bytes, CorpusName(kind));
    }
    return 0;
}
