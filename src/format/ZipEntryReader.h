#pragma once

#include "format/ZipArchive.h"
#include "format/ZipDirectory.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <memory>
#include <optional>

// Reads entries of one ZIP file for one thread. An entry that the directory locates and that is
// stored or deflated, plainly or with WinZip AES (given the password), is read straight from
// the file: no per-entry set-up, and nothing of the directory held beyond the shared
// TZipDirectory. Any other entry, and one whose local header does not agree with the
// directory, goes through a libzip handle of the reader's own, opened when first needed, so
// that libzip has the last word on such data. Either way the data meets the same checks of
// size, CRC and authentication code.
class TZipEntryReader
{
public:
    // directory must describe the file at path and outlive the reader.
    TZipEntryReader(const QString& path, const TZipDirectory& directory);
    ~TZipEntryReader();
    TZipEntryReader(const TZipEntryReader&) = delete;
    TZipEntryReader& operator=(const TZipEntryReader&) = delete;

    // Whether the entry is read straight from the file (false: through libzip).
    bool ReadsDirectly(qint64 index, const std::optional<QString>& password = {}) const
    {
        return Locate(index, password).has_value();
    }
    // Hands the entry's data to sink piece by piece; password is used for encrypted entries
    // only.
    void ReadEntryData(qint64 index, const std::optional<QString>& password,
                       const TZipReadProgress& progress, const TZipDataSink& sink) const;
    void TestEntry(qint64 index, const std::optional<QString>& password,
                   const TZipReadProgress& progress = {}) const;
    // As TZipReader::ExtractToStagedFile, with the time the file gets given by the caller.
    void ExtractToStagedFile(qint64 index, TStagedFile& staged, const QDateTime& modified,
                             const std::optional<QString>& password,
                             const TZipReadProgress& progress = {}) const;

private:
    struct TLocated
    {
        quint64 DataOffset = 0; // from the local header
        qsizetype NameSize = 0; // of the local header's name, which follows its fixed part
    };
    // Where the entry's data begins, when it can be read straight from the file; its local
    // header and the first of its data are then in m_head.
    std::optional<TLocated> Locate(qint64 index, const std::optional<QString>& password) const;
    void ReadLocated(qint64 index, const TLocated& located, const std::optional<QString>& password,
                     const TZipReadProgress& progress, const TZipDataSink& sink) const;
    const TZipReader& Zip() const;
    std::optional<QString> PasswordFor(qint64 index, const std::optional<QString>& password) const;

    QString m_path;
    const TZipDirectory& m_directory;
    mutable QFile m_file;
    mutable QByteArray m_head; // an entry's local header and the first of its data
    mutable std::unique_ptr<TZipReader> m_zip;
};
