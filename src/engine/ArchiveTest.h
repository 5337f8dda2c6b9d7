#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What reading every entry of an archive to its end found.
struct TArchiveTestResult
{
    QStringList BadEntries; // entries whose data or checksum is damaged, in archive order
    bool Cancelled = false;

    bool AllPassed() const { return BadEntries.isEmpty() && !Cancelled; }
};

// Each is called on the thread that calls TestArchive, whatever thread reads the entry.
struct TArchiveTestCallbacks
{
    std::function<bool()> CancelRequested;
    std::function<void(const QString& entryName)> EntryStarted; // in the order entries start
    std::function<void(int percent)> Progress;                  // by uncompressed bytes
    std::function<void(qint64 totalBytes)> Measured; // once, before the first entry is read
};

// Decompresses (and decrypts with password) every entry into nothing and compares its CRC, on
// threads threads (0: WorkerThreadCount's default), largest entries first so that no thread is
// left with a big one at the end. An archive that cannot be opened raises EZipError; a damaged
// entry is listed and the test goes on with the others.
TArchiveTestResult TestArchive(const QString& path, const QString& password,
                               const TArchiveTestCallbacks& callbacks = {}, int threads = 0);
