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

struct TArchiveTestCallbacks
{
    std::function<bool()> CancelRequested;
    std::function<void(const QString& entryName)> EntryStarted;
    std::function<void(int percent)> Progress; // by uncompressed bytes
};

// Decompresses (and decrypts with password) every entry into nothing and compares its CRC.
// An archive that cannot be opened raises EZipError; a damaged entry is listed and the test
// goes on with the next one.
TArchiveTestResult TestArchive(const QString& path, const QString& password,
                               const TArchiveTestCallbacks& callbacks = {});
