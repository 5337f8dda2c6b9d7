#pragma once

// A small layer over libzip: owned handles, one exception type, a reader and a writer.
// Entry names are UTF-8 with "/" separators inside the archive and QStrings in the program;
// the archive comment has no encoding flag in the ZIP format and is handled as raw bytes.

#include "common/KavorenError.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <zip.h>

class TStagedFile;

struct ZipDiscard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct ZipSourceFree
{
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
// An archive handle that is discarded (nothing written) unless it was closed successfully.
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceFree>;

// Raised by every operation of the ZIP layer that fails; carries libzip's error code and text as
// the technical detail. The user sees "An invalid password was entered" for a wrong password,
// "The backup file cannot be correctly read" for damaged or unreadable data and "Error in
// processing" for anything else; jobs that know better (no disk space, a folder they cannot
// write) show their own message.
class EZipError : public EKavorenError
{
public:
    EZipError(const QString& message, int zipError, int systemError = 0);
    // The message the user sees for a libzip error code.
    static uint16_t MessageIdOf(int zipError);
    // From a libzip error record; context says what was being done (a file or entry name).
    static EZipError FromError(const zip_error_t* error, const QString& context);
    static EZipError FromCode(int zipError, const QString& context);

    int ZipErrorCode() const { return m_zipError; }
    int SystemErrorCode() const { return m_systemError; }
    QString Message() const { return QString::fromUtf8(what()); }
    // A cancel asked for by the caller, not a failure.
    bool IsCancelled() const { return m_zipError == ZIP_ER_CANCELLED; }
    bool IsWrongPassword() const
    {
        return m_zipError == ZIP_ER_WRONGPASSWD || m_zipError == ZIP_ER_NOPASSWD;
    }
    bool IsCrcError() const { return m_zipError == ZIP_ER_CRC; }

private:
    int m_zipError;
    int m_systemError;
};

// WinZip AES: the key length in bytes (16, 24 or 32) of a libzip encryption method, 0 for any
// other; and the method of a key length.
int WinZipAesKeyBytes(uint16_t encryptionMethod);
uint16_t WinZipAesEncryptionMethod(int keyBytes);

// One entry of the central directory.
struct TZipEntry
{
    qint64 Index = -1;
    QString Name; // as stored, "/" separated; decoded from UTF-8 (or CP437 when not flagged)
    qint64 Size = 0;
    qint64 CompressedSize = 0;
    quint32 Crc = 0;
    QDateTime Modified;
    uint16_t CompressionMethod = ZIP_CM_STORE;
    uint16_t EncryptionMethod = ZIP_EM_NONE;
    QByteArray Comment; // raw bytes
    // The permission bits (0777) recorded for the entry's file by a Unix tool; nullopt when
    // none were recorded (other systems, older backups). A regular file of mode 0666 counts as
    // none: libzip records it for every entry that was given no mode.
    std::optional<uint32_t> UnixPermissions;

    bool IsEncrypted() const { return EncryptionMethod != ZIP_EM_NONE; }
    bool IsDirectory() const { return Name.endsWith(QLatin1Char('/')); }
};

// Called with the bytes done and the entry's size while data is read; false cancels.
using TZipReadProgress = std::function<bool(qint64 done, qint64 total)>;
// Takes each piece of an entry's data as it is read.
using TZipDataSink = std::function<void(const char* bytes, qint64 n)>;

// Entries read into memory are capped, so that a damaged or hostile size cannot exhaust memory.
constexpr qint64 kZipMaxMemoryEntry = 256 * 1024 * 1024;

class TZipDirectory;
class TZipEntryReader;

// How TZipReader reads an archive's directory.
enum class TZipOpening
{
    // By itself, where it takes the archive on: about 50 bytes an entry are kept, where libzip
    // keeps some 650, and names, comments and times are read from the file when asked.
    // libzip is opened only for what this reading leaves to it (names and comments it could
    // read otherwise, entries read by another method). Archives it does not take on are read
    // by libzip.
    Light,
    Libzip,
    // libzip, with its stricter consistency checks.
    LibzipChecked,
};

class TZipReader
{
public:
    TZipReader();
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // Opens an archive read-only; checkConsistency adds libzip's stricter directory checks.
    void Open(const QString& path, bool checkConsistency = false);
    void Open(const QString& path, TZipOpening how);
    void Close();
    bool IsOpen() const { return m_archive || m_directory; }
    // Whether the directory was read without libzip.
    bool IsLight() const { return bool(m_directory); }
    QString FileName() const { return m_fileName; }
    // libzip's handle, opened when first asked for where the reading is light.
    zip_t* Handle() const;

    qint64 EntryCount() const;
    TZipEntry Entry(qint64 index) const;
    // The entry's name alone, as Entry has it.
    QString EntryName(qint64 index) const;
    QList<TZipEntry> Entries() const;
    QByteArray ArchiveComment() const;
    QByteArray EntryComment(qint64 index) const;

    // Used for every entry opened without an explicit password. Empty: none.
    void SetDefaultPassword(const QString& password);

    QByteArray ExtractToMemory(qint64 index, const std::optional<QString>& password = {},
                               qint64 maxBytes = kZipMaxMemoryEntry) const;
    // Streams the entry into target (folders created as needed). The file appears only when
    // the whole entry was read with a good CRC and is on the medium; an existing file is
    // replaced then.
    void ExtractToFile(qint64 index, const QString& target,
                       const std::optional<QString>& password = {},
                       const TZipReadProgress& progress = {}) const;
    // Streams the entry into a new temporary file beside the staged file's target (folders
    // created as needed) and closes it with the entry's time, without waiting for the medium.
    // The caller commits it; on failure it is removed.
    void ExtractToStagedFile(qint64 index, TStagedFile& staged,
                             const std::optional<QString>& password = {},
                             const TZipReadProgress& progress = {}, bool flush = false) const;
    // Reads the entry to its end; raises EZipError (IsCrcError) when the data is damaged.
    void TestEntry(qint64 index, const std::optional<QString>& password = {},
                   const TZipReadProgress& progress = {}) const;
    // Hands the entry's data to sink piece by piece, with the checks of TestEntry.
    void ReadEntryData(qint64 index, const std::optional<QString>& password,
                       const TZipReadProgress& progress, const TZipDataSink& sink) const;

private:
    void RequireOpen() const;
    void RequireEntry(qint64 index) const;
    ZipFileHandle OpenEntry(qint64 index, const std::optional<QString>& password) const;
    void ReadThroughLibzip(qint64 index, const std::optional<QString>& password,
                           const TZipReadProgress& progress, const TZipDataSink& sink) const;

    TZipEntry LightEntry(qint64 index) const;

    mutable ZipHandle m_archive; // opened when first needed where the reading is light
    mutable std::mutex m_archiveOpening;
    std::unique_ptr<TZipDirectory> m_directory; // where the reading is light
    std::unique_ptr<QFile> m_directoryFile;
    std::unique_ptr<TZipEntryReader> m_entryReader;
    std::optional<QString> m_password; // for entries opened without one
    QString m_fileName;
};

// Where libzip calls back into our code, nothing may unwind through its C frames: the callback
// keeps what it raised here and answers libzip with its failure value, and the libzip call that
// then returns rethrows the first exception kept. Used on the thread that drives libzip.
class TZipCallbackFailure
{
public:
    // Runs call and returns its result; when it raises, keeps the exception and returns failed.
    template <typename Result, typename Call> Result Guard(Result failed, Call&& call) noexcept
    {
        try {
            return call();
        } catch (...) {
            Keep(std::current_exception());
            return failed;
        }
    }
    // Only the first exception is kept: what follows it is usually its consequence.
    void Keep(std::exception_ptr error) noexcept;
    bool Failed() const noexcept { return bool(m_error); }
    // Raises the kept exception, if any, and forgets it.
    void RethrowIfFailed();

private:
    std::exception_ptr m_error;
};

enum class TZipEncryption
{
    None,
    Aes128,
    Aes192,
    Aes256,
    TraditionalPkware
};

class TZipWriter
{
public:
    TZipWriter();
    // Discards an archive that was not closed: nothing is written.
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Starts a new archive at path; an existing file is replaced only by a successful Close.
    void Create(const QString& path);
    bool IsOpen() const { return bool(m_archive); }
    zip_t* Handle() const { return m_archive.get(); }

    // 0 stores, 1 to 9 deflate at that level. Applies to entries added afterwards.
    void SetCompressionLevel(int level);
    int CompressionLevel() const { return m_level; }
    // Applies to entries added afterwards; None clears it.
    void SetEncryption(TZipEncryption method, const QString& password);
    TZipEncryption Encryption() const { return m_encryption; }
    // The password as the entries are encrypted with it (UTF-8); empty without encryption.
    const QByteArray& PasswordBytes() const { return m_password; }
    // 16, 24 or 32 for WinZip AES, 0 for none or traditional PKWARE encryption.
    int AesKeyBytes() const;

    // Each returns the new entry's index. The file is read only when Close writes the archive.
    qint64 AddFile(const QString& diskPath, const QString& entryName,
                   const QString& comment = QString());
    qint64 AddData(const QByteArray& data, const QString& entryName,
                   const QString& comment = QString());
    // Adds any libzip source. A source that delivers data compressed already (it reports
    // its compression method in its stat) is passed with alreadyCompressed, so that libzip
    // copies it as it is instead of compressing it again. One that delivers deflated data
    // encrypted already with the writer's WinZip AES password (salt to authentication code;
    // its stat reports the encryption method as well) is passed with alreadyEncrypted too,
    // so that libzip neither decrypts nor encrypts it and only marks the entry.
    qint64 AddSource(ZipSourceHandle source, const QString& entryName, const QString& comment,
                     bool alreadyCompressed = false, bool alreadyEncrypted = false);
    // Records the permission bits (0777) of the entry's file as Unix tools do: a regular file
    // of that mode, made on Unix.
    void SetEntryUnixPermissions(qint64 index, uint32_t permissions);

    // The ZIP format cannot mark the archive comment's encoding; libzip refuses bytes that are
    // neither ASCII nor valid UTF-8.
    void SetArchiveComment(const QByteArray& raw);

    // Fraction 0.0 to 1.0 of the entries written; libzip counts entries, not bytes.
    void SetProgressCallback(std::function<void(double)> callback);
    // Polled while writing; true cancels. A cancelled Close raises EZipError (IsCancelled)
    // and leaves no archive behind.
    void SetCancelCallback(std::function<bool()> callback);

    // Where the sources added to this archive keep what their callbacks raise while Close
    // writes (see TZipCallbackFailure). Shared, because libzip frees the sources whenever it
    // likes.
    const std::shared_ptr<TZipCallbackFailure>& CallbackFailure() const { return m_failure; }

    // Writes the archive. On failure nothing is left behind and EZipError is raised; when a
    // callback (progress, cancel or a source's) raised, Close raises that instead, and removes
    // the archive even if libzip had finished it already.
    // An archive without entries is not written at all (and a file at path is removed).
    void Close();
    void Discard();

private:
    void RequireOpen() const;
    void ApplyEntrySettings(qint64 index, const QString& entryName, const QString& comment,
                            bool setCompression, bool alreadyEncrypted);

    ZipHandle m_archive;
    QString m_fileName;
    int m_level = 6;
    TZipEncryption m_encryption = TZipEncryption::None;
    QByteArray m_password;
    std::function<void(double)> m_progress;
    std::function<bool()> m_cancel;
    std::shared_ptr<TZipCallbackFailure> m_failure = std::make_shared<TZipCallbackFailure>();
};

// Writes what read gives its sink into a new temporary file beside the staged file's target
// (folders created as needed) and closes it with modified; on failure the file is removed and
// EZipError raised. The caller commits it.
void WriteStagedEntry(TStagedFile& staged, const QDateTime& modified, bool flush,
                      const std::function<void(const TZipDataSink&)>& read);

// Whether an entry name can be used as a relative path below a target folder: not empty,
// not absolute, no drive letter, no "." or ".." part, no empty part, no backslash and no
// control character. Names taken from an archive must pass this before they become paths.
bool IsSafeEntryName(const QString& name);
