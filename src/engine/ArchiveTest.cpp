#include "engine/ArchiveTest.h"

#include "format/ZipArchive.h"

#include <QLoggingCategory>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcArchiveTest, "kavoren.engine.test")

TArchiveTestResult TestArchive(const QString& path, const QString& password,
                               const TArchiveTestCallbacks& callbacks)
{
    TZipReader reader;
    reader.Open(path);
    const QList<TZipEntry> entries = reader.Entries();
    qint64 total = 0;
    // Sizes come from the archive's directory and may be damaged: the sum saturates.
    for (const TZipEntry& entry : entries)
        total += std::min<qint64>(entry.Size, std::numeric_limits<qint64>::max() - total);
    const std::optional<QString> key =
        password.isEmpty() ? std::nullopt : std::optional<QString>(password);

    TArchiveTestResult result;
    qint64 doneBefore = 0;
    int lastPercent = -1;
    const auto report = [&](qint64 done) {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (percent != lastPercent && callbacks.Progress)
            callbacks.Progress(percent);
        lastPercent = percent;
    };
    for (const TZipEntry& entry : entries) {
        if (callbacks.CancelRequested && callbacks.CancelRequested()) {
            result.Cancelled = true;
            break;
        }
        if (callbacks.EntryStarted)
            callbacks.EntryStarted(entry.Name);
        try {
            reader.TestEntry(entry.Index, entry.IsEncrypted() ? key : std::nullopt,
                             [&](qint64 done, qint64) {
                                 report(doneBefore + done);
                                 return !(callbacks.CancelRequested && callbacks.CancelRequested());
                             });
        } catch (const EZipError& e) {
            if (e.IsCancelled()) {
                result.Cancelled = true;
                break;
            }
            qCWarning(lcArchiveTest) << "entry failed the test:" << e.Message();
            result.BadEntries << entry.Name;
        }
        doneBefore += entry.Size;
        report(doneBefore);
    }
    return result;
}
