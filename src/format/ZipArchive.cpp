/*
 * Reads and writes ZIP archives. The reader works either from a directory it parses itself, with
 * an entry reader beside it, or through a libzip handle; when it uses its own directory, Handle
 * opens libzip later, for the requests that still need it. Extraction to memory, to a file or as a
 * mere test goes through ReadEntryData, which hands the bytes to a sink piece by piece. The writer
 * only queues entries with their settings until Close writes the archive, so sources and callbacks
 * must last until then. Errors surface as EZipError, which maps libzip's codes to the program's
 * message ids.
 */
#include "format/ZipArchive.h"

#include "common/StringIds.h"
#include "format/EntryData.h"
#include "format/ZipDirectory.h"
#include "format/ZipEntryReader.h"
#include "platform/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <ctime>
#include <utility>

namespace {

// Unix tools keep a file's mode (type and permission bits) in the upper half of the external
// attributes; the lower half holds the MS-DOS attributes, of which only "read-only" applies.
constexpr uint32_t kUnixRegularFile = 0100000;
// Selects the bits that tell a regular file from a folder, a link or a device.
constexpr uint32_t kUnixFileTypeMask = 0170000;
constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint32_t kLibzipDefaultMode = kUnixRegularFile | 0666;

// The permission bits recorded by a Unix tool, where there are any. libzip marks every entry as
// made on Unix and gives those that were given no mode kLibzipDefaultMode: that says nothing
// about the file.
std::optional<uint32_t> UnixPermissionsOf(zip_uint8_t system, zip_uint32_t attributes)
{
    // Other systems give the upper half of the attributes no such meaning.
    if (system != ZIP_OPSYS_UNIX)
        return std::nullopt;
    const uint32_t mode = attributes >> 16;
    // Attributes 0x81A40000 give mode 0100644: the type is a regular file and the result is 0644.
    // A mode without type bits is accepted too, while folders, links and devices give nothing.
    const uint32_t type = mode & kUnixFileTypeMask;
    if (mode != 0 && mode != kLibzipDefaultMode && (type == 0 || type == kUnixRegularFile))
        return mode & 0777;
    return std::nullopt;
}

// An MS-DOS date and time, which carry no zone, taken as local time as libzip takes them (the
// C library decides on daylight saving time).
qint64 SecondsOfDosTime(quint16 time, quint16 date)
{
    // Date 0x5821 splits into 44, 1 and 1, which is 1 January 2024; time 0x6BC5 splits into 13, 30
    // and 5, which is 13:30:10, as seconds are stored halved. Fields out of range are not refused:
    // mktime carries them over, so month 0 becomes December of the year before.
    std::tm parts{};
    parts.tm_isdst = -1;
    parts.tm_year = ((date >> 9) & 127) + 1980 - 1900;
    parts.tm_mon = ((date >> 5) & 15) - 1;
    parts.tm_mday = date & 31;
    parts.tm_hour = (time >> 11) & 31;
    parts.tm_min = (time >> 5) & 63;
    parts.tm_sec = (time & 31) * 2;
    return qint64(std::mktime(&parts));
}

QString ErrorText(const zip_error_t* error)
{
    // zip_error_strerror caches its text inside the record, so it needs a mutable copy.
    zip_error_t copy;
    // The copy is built from the two codes alone, so the caller's record stays untouched and only
    // the copy is released here.
    zip_error_init(&copy);
    zip_error_set(&copy, zip_error_code_zip(error), zip_error_code_system(error));
    const QString text = QString::fromUtf8(zip_error_strerror(&copy));
    zip_error_fini(&copy);
    return text;
}

// libzip's encryption method for the writer's choice.
uint16_t LibzipEncryptionMethod(TZipEncryption method)
{
    // There is no default branch, so a compiler can warn when a new enumerator is left out.
    switch (method) {
    case TZipEncryption::Aes128:
        return ZIP_EM_AES_128;
    case TZipEncryption::Aes192:
        return ZIP_EM_AES_192;
    case TZipEncryption::Aes256:
        return ZIP_EM_AES_256;
    case TZipEncryption::TraditionalPkware:
        return ZIP_EM_TRAD_PKWARE;
    case TZipEncryption::None:
        break;
    }
    return ZIP_EM_NONE;
}

QString Context(const QString& what, const QString& detail)
{
    return detail.isEmpty() ? what : what + QLatin1String(": ") + detail;
}

} // namespace

// The 0 for all other methods doubles as the test for "not WinZip AES" in ReadThroughLibzip and
// AddSource.
int WinZipAesKeyBytes(uint16_t encryptionMethod)
{
    switch (encryptionMethod) {
    case ZIP_EM_AES_128:
        return 16;
    case ZIP_EM_AES_192:
        return 24;
    case ZIP_EM_AES_256:
        return 32;
    default:
        return 0;
    }
}

// Reverses WinZipAesKeyBytes for 16, 24 and 32. Every other length also comes out as AES-256, so
// the argument has to be one of these three.
uint16_t WinZipAesEncryptionMethod(int keyBytes)
{
    return keyBytes == 16 ? ZIP_EM_AES_128 : keyBytes == 24 ? ZIP_EM_AES_192 : ZIP_EM_AES_256;
}

EZipError::EZipError(const QString& message, int zipError, int systemError)
    : EKavorenError(MessageIdOf(zipError), {}, message), m_zipError(zipError),
      m_systemError(systemError)
{
}

// Groups libzip's codes by what the user can be told: a password problem, an archive that cannot
// be read, or a cancelled operation. Codes not listed, such as those for writing or memory, share
// the general processing message; the exact code stays in the exception.
uint16_t EZipError::MessageIdOf(int zipError)
{
    switch (zipError) {
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        return sidInvalidPassword;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_COMPRESSED_DATA:
        return sidBackupUnreadable;
    case ZIP_ER_CANCELLED:
        return sidOperationAborted;
    default:
        return sidErrorInProcessing;
    }
}

// Takes the text and both codes out of the record at once, so the exception outlives the archive
// or file handle that owns the record.
EZipError EZipError::FromError(const zip_error_t* error, const QString& context)
{
    return EZipError(Context(context, ErrorText(error)), zip_error_code_zip(error),
                     zip_error_code_system(error));
}

// For failures found here rather than by libzip, and for zip_open, which returns a bare code. A
// temporary record gives them libzip's own wording.
EZipError EZipError::FromCode(int zipError, const QString& context)
{
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    EZipError result = FromError(&error, context);
    zip_error_fini(&error);
    return result;
}

// ---------------------------------------------------------------------------------------------

TZipReader::TZipReader() = default;

TZipReader::~TZipReader() = default;

// Without the consistency check the reader prefers its own directory and turns to libzip only when
// that cannot be used.
void TZipReader::Open(const QString& path, bool checkConsistency)
{
    Open(path, checkConsistency ? TZipOpening::LibzipChecked : TZipOpening::Light);
}

void TZipReader::Open(const QString& path, TZipOpening how)
{
    // Closing first means that a failed Open leaves the reader closed, not on the previous
    // archive.
    Close();
    if (how == TZipOpening::Light) {
        auto directory = std::make_unique<TZipDirectory>();
        auto file = std::make_unique<QFile>(path);
        // Members are set only after both steps have succeeded. If either fails, the locals are
        // dropped and libzip gets its chance below, so an archive that the light reading cannot
        // handle may still open.
        if (directory->ReadItself(path) &&
            file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            m_entryReader = std::make_unique<TZipEntryReader>(path, *directory);
            // Moving the pointer leaves the directory itself at its address, so the entry reader
            // built from it is not affected.
            m_directory = std::move(directory);
            m_directoryFile = std::move(file);
            m_fileName = path;
            return;
        }
    }
    // Reached for both libzip modes and as the fallback of the light one; only LibzipChecked asks
    // for the consistency check.
    int code = ZIP_ER_OK;
    const QByteArray native = QFile::encodeName(path);
    zip_t* archive =
        zip_open(native.constData(),
                 ZIP_RDONLY | (how == TZipOpening::LibzipChecked ? ZIP_CHECKCONS : 0), &code);
    if (!archive)
        throw EZipError::FromCode(code, path);
    m_archive.reset(archive);
    m_fileName = path;
}

void TZipReader::Close()
{
    // A read-only archive has nothing to write; discarding only frees it.
    m_archive.reset();
    // The entry reader was built from the directory, so it goes first.
    m_entryReader.reset();
    m_directoryFile.reset();
    m_directory.reset();
    m_fileName.clear();
    // The default password belongs to the open archive: it must be set again after each Open.
    m_password.reset();
}

// Gives the libzip handle, opening the archive a second time when the reader works from its own
// directory. That happens on first need and the handle is then kept until Close, which is why a
// const method can change m_archive.
zip_t* TZipReader::Handle() const
{
    RequireOpen();
    // Two threads that need libzip at the same moment must not both open it, as the second would
    // replace and free the handle just given to the first. The lock covers the opening, not the
    // later use of the handle.
    const std::lock_guard lock(m_archiveOpening);
    if (!m_archive) {
        int code = ZIP_ER_OK;
        zip_t* archive = zip_open(QFile::encodeName(m_fileName).constData(), ZIP_RDONLY, &code);
        if (!archive)
            throw EZipError::FromCode(code, m_fileName);
        m_archive.reset(archive);
    }
    return m_archive.get();
}

void TZipReader::RequireOpen() const
{
    if (!IsOpen())
        throw EZipError::FromCode(ZIP_ER_INVAL, QStringLiteral("no archive open"));
}

// The range is tested here only for the reader's own directory, where At would be asked for an
// entry that is not there. In libzip mode the library refuses a bad index itself; a negative one
// turns into a huge unsigned number.
void TZipReader::RequireEntry(qint64 index) const
{
    RequireOpen();
    if (m_directory && (index < 0 || index >= m_directory->Count()))
        throw EZipError::FromCode(ZIP_ER_INVAL, QStringLiteral("entry %1").arg(index));
}

qint64 TZipReader::EntryCount() const
{
    RequireOpen();
    if (m_directory)
        return m_directory->Count();
    // Without a directory of its own, an open reader has had m_archive since Open.
    return qint64(zip_get_num_entries(m_archive.get(), 0));
}

// Builds an entry from two places: sizes, method and flags are in memory, while time, attributes,
// name and comment are read from the archive file on each call. Expects an index that RequireEntry
// has passed.
TZipEntry TZipReader::LightEntry(qint64 index) const
{
    const TZipDirectory::TEntry& stored = m_directory->At(index);
    const std::optional<TZipDirectory::TRecord> record =
        m_directory->Record(*m_directoryFile, index);
    if (!record)
        throw EZipError::FromCode(ZIP_ER_READ, QStringLiteral("entry %1").arg(index));
    TZipEntry entry;
    entry.Index = index;
    // Sizes are unsigned 64-bit numbers in the archive but signed here; anything above INT64_MAX
    // is capped, since a plain cast would make it negative.
    entry.Size = qint64(std::min<quint64>(stored.Size, INT64_MAX));
    entry.CompressedSize = qint64(std::min<quint64>(stored.CompressedSize, INT64_MAX));
    entry.Modified =
        QDateTime::fromSecsSinceEpoch(SecondsOfDosTime(record->DosTime, record->DosDate), Qt::UTC);
    entry.UnixPermissions = UnixPermissionsOf(record->MadeBySystem, record->ExternalAttributes);
    if (stored.Method == kZipWinZipAesMethod) {
        // The method inside the encryption; an AE-2 entry of fewer than 20 bytes records no
        // CRC at all.
        entry.CompressionMethod = stored.AesMethod;
        // The entry's own method field only says "WinZip AES", so the key length decides which of
        // the three methods is reported.
        entry.EncryptionMethod = WinZipAesEncryptionMethod(stored.AesKeyBytes);
        entry.Crc = stored.AesCrcRecorded || stored.Size >= 20 ? stored.Crc : 0;
    } else {
        entry.CompressionMethod = stored.Method;
        // The strong-encryption flag counts only together with the encrypted flag. An entry with
        // both is reported as unknown, not as traditional encryption, so that nobody tries the
        // wrong cipher on it.
        entry.EncryptionMethod = (stored.Flags & kZipEncryptedFlag) == 0 ? ZIP_EM_NONE
                                 : (stored.Flags & kZipStrongEncryptionFlag) != 0
                                     ? ZIP_EM_UNKNOWN
                                     : ZIP_EM_TRAD_PKWARE;
        entry.Crc = stored.Crc;
    }
    // A plain name can be taken from the record as UTF-8. The others go through EntryName and
    // EntryComment, which may open libzip to have the text converted.
    if (stored.PlainName) {
        entry.Name = QString::fromUtf8(record->Name);
        entry.Comment = record->Comment;
    } else {
        entry.Name = EntryName(index);
        entry.Comment = EntryComment(index);
    }
    return entry;
}

TZipEntry TZipReader::Entry(qint64 index) const
{
    RequireEntry(index);
    if (m_directory)
        return LightEntry(index);
    // In libzip mode the details come from zip_stat. Its valid mask tells which fields were filled
    // in; a field without its bit keeps the default of TZipEntry.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive.get(), zip_uint64_t(index), 0, &st) != 0)
        throw EZipError::FromError(zip_get_error(m_archive.get()),
                                   QStringLiteral("entry %1").arg(index));
    TZipEntry entry;
    entry.Index = index;
    if ((st.valid & ZIP_STAT_NAME) && st.name)
        entry.Name = QString::fromUtf8(st.name);
    // Capped as in LightEntry, so that a size beyond the signed range does not turn negative.
    if (st.valid & ZIP_STAT_SIZE)
        entry.Size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX)));
    if (st.valid & ZIP_STAT_COMP_SIZE)
        entry.CompressedSize =
            qint64(std::min<zip_uint64_t>(st.comp_size, zip_uint64_t(INT64_MAX)));
    if (st.valid & ZIP_STAT_CRC)
        entry.Crc = st.crc;
    if (st.valid & ZIP_STAT_MTIME)
        // UTC: the same instant, but a local time asks the C library for the time zone on
        // every entry, which made reading a large directory several times slower.
        entry.Modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime), Qt::UTC);
    if (st.valid & ZIP_STAT_COMP_METHOD)
        entry.CompressionMethod = st.comp_method;
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
        entry.EncryptionMethod = st.encryption_method;
    entry.Comment = EntryComment(index);
    // If the attributes cannot be read, the entry simply has no permissions; that does not fail
    // the call.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive.get(), zip_uint64_t(index), 0, &opsys,
                                         &attributes) == 0)
        entry.UnixPermissions = UnixPermissionsOf(opsys, attributes);
    return entry;
}

// Tries the reader's own directory first. When that has no answer for this entry, libzip is opened
// if needed and asked.
QString TZipReader::EntryName(qint64 index) const
{
    RequireEntry(index);
    if (m_directory) {
        if (std::optional<QString> name = m_directory->Name(*m_directoryFile, index))
            return *name;
    }
    zip_t* archive = Handle();
    const char* name = zip_get_name(archive, zip_uint64_t(index), 0);
    if (!name)
        throw EZipError::FromError(zip_get_error(archive), QStringLiteral("entry %1").arg(index));
    // libzip owns the text, so it is copied here, before the archive can be closed.
    return QString::fromUtf8(name);
}

QList<TZipEntry> TZipReader::Entries() const
{
    const qint64 count = EntryCount();
    QList<TZipEntry> entries;
    entries.reserve(count);
    // One unreadable entry makes the whole call throw; no partial list is returned.
    for (qint64 i = 0; i < count; ++i)
        entries.append(Entry(i));
    return entries;
}

QByteArray TZipReader::ArchiveComment() const
{
    RequireOpen();
    if (m_directory)
        return m_directory->Comment();
    int length = 0;
    // Raw means that libzip hands over the stored bytes without converting them; choosing an
    // encoding is left to the caller.
    const char* comment = zip_get_archive_comment(m_archive.get(), &length, ZIP_FL_ENC_RAW);
    return comment && length > 0 ? QByteArray(comment, length) : QByteArray();
}

// Gives the comment's raw bytes. Entries without a plain name, and those whose record cannot be
// read, are answered by libzip. An entry without a comment and one whose comment libzip cannot
// deliver both give an empty result.
QByteArray TZipReader::EntryComment(qint64 index) const
{
    RequireEntry(index);
    if (m_directory && m_directory->At(index).PlainName) {
        if (std::optional<TZipDirectory::TRecord> record =
                m_directory->Record(*m_directoryFile, index))
            return record->Comment;
    }
    zip_uint32_t length = 0;
    const char* comment =
        zip_file_get_comment(Handle(), zip_uint64_t(index), &length, ZIP_FL_ENC_RAW);
    return comment && length > 0 ? QByteArray(comment, qsizetype(length)) : QByteArray();
}

void TZipReader::SetDefaultPassword(const QString& password)
{
    RequireOpen();
    // An empty text means "no password" here, whereas ReadEntryData takes an explicit password as
    // given even when it is empty.
    m_password = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
}

// Opens an entry for decoding by libzip in either mode, since Handle supplies the archive. It uses
// just the password passed in; the default password is not looked up here.
ZipFileHandle TZipReader::OpenEntry(qint64 index, const std::optional<QString>& password) const
{
    zip_t* archive = Handle();
    // libzip 1.7 leaks its source chain when zip_fopen fails on a method it cannot decode;
    // such entries are refused before that.
    zip_stat_t st;
    zip_stat_init(&st);
    // A failing zip_stat_index is not reported at this point: the open below fails on the same
    // index and gives the error.
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) == 0) {
        const QString name = (st.valid & ZIP_STAT_NAME) && st.name
                                 ? QString::fromUtf8(st.name)
                                 : QStringLiteral("entry %1").arg(index);
        if ((st.valid & ZIP_STAT_COMP_METHOD) &&
            !zip_compression_method_supported(zip_int32_t(st.comp_method), 0))
            throw EZipError::FromCode(ZIP_ER_COMPNOTSUPP, name);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
            !zip_encryption_method_supported(st.encryption_method, 0))
            throw EZipError::FromCode(ZIP_ER_ENCRNOTSUPP, name);
    }
    zip_file_t* file = nullptr;
    if (password) {
        // Held in a variable so that the bytes live until libzip's call has returned.
        const QByteArray bytes = password->toUtf8();
        file = zip_fopen_index_encrypted(archive, zip_uint64_t(index), 0, bytes.constData());
    } else {
        file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    }
    if (!file) {
        const char* name = zip_get_name(archive, zip_uint64_t(index), 0);
        throw EZipError::FromError(zip_get_error(archive),
                                   name ? QString::fromUtf8(name)
                                        : QStringLiteral("entry %1").arg(index));
    }
    return ZipFileHandle(file);
}

namespace {

// An entry's stored bytes as libzip gives them: still compressed, and with ZIP_FL_ENCRYPTED
// still encrypted.
class TStoredEntryStream
{
public:
    // Keeps a reference to the name, so the caller's string must outlive the stream.
    TStoredEntryStream(zip_t* archive, qint64 index, zip_flags_t flags, const QString& name)
        : m_file(zip_fopen_index(archive, zip_uint64_t(index), flags)), m_name(name)
    {
        if (!m_file)
            throw EZipError::FromError(zip_get_error(archive), m_name);
    }

    // Returns the number of bytes put into the buffer, 0 at the end of the data. It may be fewer
    // than capacity.
    qint64 operator()(char* buffer, qint64 capacity)
    {
        const zip_int64_t n = zip_fread(m_file.get(), buffer, zip_uint64_t(capacity));
        // Read errors are kept in the file handle, not in the archive, unlike the open error
        // above.
        if (n < 0)
            throw EZipError::FromError(zip_file_get_error(m_file.get()), m_name);
        return qint64(n);
    }

private:
    ZipFileHandle m_file;
    const QString& m_name;
};

} // namespace

// The one way to an entry's data: whichever mode the reader is in, the sink gets the unpacked,
// decrypted bytes in order. Both paths throw on failure, possibly after the sink has received part
// of the data, so what it collected counts only once this returns.
void TZipReader::ReadEntryData(qint64 index, const std::optional<QString>& explicitPassword,
                               const TZipReadProgress& progress, const TZipDataSink& sink) const
{
    RequireEntry(index);
    // An explicit password replaces the default one, with no second try if it is wrong.
    const std::optional<QString>& password = explicitPassword ? explicitPassword : m_password;
    if (m_entryReader)
        m_entryReader->ReadEntryData(index, password, progress, sink);
    else
        ReadThroughLibzip(index, password, progress, sink);
}

// Picks one of three routes: WinZip AES data is decrypted here, plain deflated data is inflated by
// TRawInflater, and the rest is decoded by libzip. Runs only when Open chose libzip, so m_archive
// is set.
void TZipReader::ReadThroughLibzip(qint64 index, const std::optional<QString>& password,
                                   const TZipReadProgress& progress, const TZipDataSink& sink) const
{
    zip_t* archive = m_archive.get();
    const TZipEntry entry = Entry(index);
    const int aesKeyBytes = WinZipAesKeyBytes(entry.EncryptionMethod);
    const bool storedOrDeflated =
        entry.CompressionMethod == ZIP_CM_STORE || entry.CompressionMethod == ZIP_CM_DEFLATE;
    // Without a password an AES entry falls through to OpenEntry, where libzip reports that one is
    // missing.
    if (aesKeyBytes > 0 && password) {
        // Decrypted here rather than by libzip, which reports a wrong authentication code as a
        // CRC error and so cannot be told from the missing CRC of an AE-2 entry.
        TStoredEntryStream stored(archive, index, ZIP_FL_ENCRYPTED, entry.Name);
        if (storedOrDeflated) {
            // An AE-2 entry records no CRC (0); the code stands in for it.
            DecryptWinZipAesEntryData(
                stored, entry.CompressedSize, aesKeyBytes, entry.CompressionMethod, *password,
                {entry.Name, entry.Size, entry.Crc, entry.Crc != 0}, progress, sink);
            return;
        }
        // Packed by another method, the data is left to libzip below, once the code is found
        // good.
        VerifyWinZipAesEntry(stored, entry.CompressedSize, aesKeyBytes, *password, entry.Name);
    }
    // ZIP_FL_COMPRESSED makes libzip hand over the raw deflate stream, so unpacking and the
    // comparison with the CRC are done on this side. With TRawInflater switched off, such entries
    // take the loop below.
    if (entry.CompressionMethod == ZIP_CM_DEFLATE && !entry.IsEncrypted() &&
        TRawInflater::Enabled()) {
        InflateEntryData(TStoredEntryStream(archive, index, ZIP_FL_COMPRESSED, entry.Name),
                         {entry.Name, entry.Size, entry.Crc}, progress, sink);
        return;
    }
    // What is left: stored entries, traditional encryption, other packing methods, and deflated
    // data when the fast way is off.
    ZipFileHandle file = OpenEntry(index, password);
    QByteArray buffer(kZipChunkSize, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            const zip_error_t* error = zip_file_get_error(file.get());
            // WinZip AE-2 entries carry no CRC (the field is 0), but libzip 1.7 still compares
            // it once all data has been delivered. Their authentication code was checked above.
            const bool ae2 = entry.Crc == 0 && aesKeyBytes > 0 && password;
            // All three conditions are needed. Had only 4000 of 5000 bytes arrived, or did the
            // entry record a CRC, the error would be real and is raised. When they hold, the sink
            // has had all the data and the loop may end normally.
            if (ae2 && zip_error_code_zip(error) == ZIP_ER_CRC && done == entry.Size)
                break;
            throw EZipError::FromError(error, entry.Name);
        }
        if (n == 0)
            break;
        // Counted and checked before the sink is called: if an entry recorded with 100 bytes
        // yields 150 in the first read, the sink receives none of them.
        done += n;
        // libzip compares the size only once the data has ended; an entry that inflates past
        // what its directory records is refused before more of it reaches the disk.
        if (done > entry.Size)
            throw EZipError::FromCode(ZIP_ER_INCONS, entry.Name);
        sink(buffer.constData(), qint64(n));
        // Asked after the piece has been delivered, so a cancelled read has already passed that
        // piece on. An empty entry causes no progress call at all.
        if (progress && !progress(done, entry.Size))
            throw EZipError::FromCode(ZIP_ER_CANCELLED, entry.Name);
    }
}

QByteArray TZipReader::ExtractToMemory(qint64 index, const std::optional<QString>& password,
                                       qint64 maxBytes) const
{
    QByteArray data;
    ReadEntryData(index, password, {}, [&](const char* bytes, qint64 n) {
        // Checked before appending, so the array does not grow beyond maxBytes: with a limit of
        // 100 and 80 bytes held, a piece of 30 is refused. The actual bytes count here, not the
        // size that the directory records.
        if (data.size() + n > maxBytes)
            throw EZipError::FromCode(ZIP_ER_MEMORY, EntryName(index));
        data.append(bytes, qsizetype(n));
    });
    return data;
}

void TZipReader::ExtractToStagedFile(qint64 index, TStagedFile& staged,
                                     const std::optional<QString>& password,
                                     const TZipReadProgress& progress, bool flush) const
{
    // Taken before the data, so that an empty entry gets its time too.
    const QDateTime modified = Entry(index).Modified;
    // On return the staged file is written and closed but not yet committed; putting it in place
    // is the caller's step. If reading or writing throws, the staged data has been discarded.
    WriteStagedEntry(staged, modified, flush, [&](const TZipDataSink& sink) {
        ReadEntryData(index, password, progress, sink);
    });
}

void TZipReader::ExtractToFile(qint64 index, const QString& target,
                               const std::optional<QString>& password,
                               const TZipReadProgress& progress) const
{
    // The data goes to the staged file first, and the target is touched only by Commit, so a
    // damaged entry or a wrong password does not leave half a file there.
    TStagedFile staged(target);
    ExtractToStagedFile(index, staged, password, progress, true);
    if (!staged.Commit())
        throw EZipError(Context(target, staged.ErrorText()), ZIP_ER_WRITE, staged.ErrorCode());
}

void TZipReader::TestEntry(qint64 index, const std::optional<QString>& password,
                           const TZipReadProgress& progress) const
{
    // The sink throws the bytes away; the test lies in the reading itself, which raises on
    // whatever error it meets.
    ReadEntryData(index, password, progress, [](const char*, qint64) {});
}

// ---------------------------------------------------------------------------------------------

void TZipCallbackFailure::Keep(std::exception_ptr error) noexcept
{
    // The first failure wins; a later one does not replace it.
    if (!m_error)
        m_error = std::move(error);
}

void TZipCallbackFailure::RethrowIfFailed()
{
    // The stored error is cleared before it is thrown, so one failure is not reported twice.
    if (std::exception_ptr error = std::exchange(m_error, nullptr))
        std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------------------------

TZipWriter::TZipWriter() = default;

TZipWriter::~TZipWriter() = default;

void TZipWriter::Create(const QString& path)
{
    // An archive still open in this writer is given up, not written.
    Discard();
    int code = ZIP_ER_OK;
    const QByteArray native = QFile::encodeName(path);
    // Truncating makes libzip ignore what an existing file of that name holds, so the new archive
    // starts without entries.
    zip_t* archive = zip_open(native.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw EZipError::FromCode(code, path);
    m_archive.reset(archive);
    m_fileName = path;
    // Each archive starts with a clean record, so an error kept from an earlier one cannot stop
    // this one.
    m_failure = std::make_shared<TZipCallbackFailure>();

    // The progress callback cannot fail libzip; what it raises is kept, and the cancel
    // callback, which libzip polls right after it, then stops the writing.
    zip_register_progress_callback_with_state(
        archive, 0.001,
        [](zip_t*, double fraction, void* self) {
            // libzip takes plain C function pointers, so the writer comes in as the state pointer.
            // It therefore has to stay at the same address while the archive is open.
            auto* writer = static_cast<TZipWriter*>(self);
            // After a failure the progress callback is not called again.
            if (writer->m_progress && !writer->m_failure->Failed())
                writer->m_failure->Guard(0, [&] {
                    // An exception must not travel through libzip's C code; Guard catches it and
                    // keeps it for Close.
                    writer->m_progress(fraction);
                    return 0;
                });
        },
        nullptr, this);
    zip_register_cancel_callback_with_state(
        archive,
        [](zip_t*, void* self) -> int {
            auto* writer = static_cast<TZipWriter*>(self);
            // A result other than 0 tells libzip to stop, here because the progress callback has
            // failed before.
            if (writer->m_failure->Failed())
                return 1;
            // A cancel callback that throws also stops the writing; without one, the answer is 0
            // and the work goes on.
            return writer->m_failure->Guard(
                1, [&] { return writer->m_cancel && writer->m_cancel() ? 1 : 0; });
        },
        nullptr, this);
}

void TZipWriter::RequireOpen() const
{
    if (!m_archive)
        throw EZipError::FromCode(ZIP_ER_INVAL, QStringLiteral("no archive open"));
}

// Applies to entries added from now on, since the level is read when an entry is added. Level 0
// stores the data unpacked.
void TZipWriter::SetCompressionLevel(int level)
{
    if (level < 0 || level > 9)
        throw EZipError::FromCode(ZIP_ER_INVAL, QStringLiteral("compression level %1").arg(level));
    m_level = level;
}

void TZipWriter::SetEncryption(TZipEncryption method, const QString& password)
{
    if (method != TZipEncryption::None && password.isEmpty())
        throw EZipError::FromCode(ZIP_ER_INVAL, QStringLiteral("empty password"));
    // As with the level, entries queued earlier keep the method they were added with.
    m_encryption = method;
    m_password = method == TZipEncryption::None ? QByteArray() : password.toUtf8();
}

int TZipWriter::AesKeyBytes() const
{
    // Gives 0 without encryption and also for the traditional kind.
    return WinZipAesKeyBytes(LibzipEncryptionMethod(m_encryption));
}

// Sets method, comment and encryption on an entry that has just been added. It throws at the first
// setting that libzip refuses and leaves the removal of the entry to AddSource.
void TZipWriter::ApplyEntrySettings(qint64 index, const QString& entryName, const QString& comment,
                                    bool setCompression, bool alreadyEncrypted)
{
    zip_t* archive = m_archive.get();
    const auto idx = zip_uint64_t(index);
    // Level 0 in libzip means "default", so storing needs its own method.
    if (setCompression &&
        zip_set_file_compression(archive, idx, m_level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 zip_uint32_t(m_level)) != 0)
        throw EZipError::FromError(zip_get_error(archive), entryName);
    if (!comment.isEmpty()) {
        const QByteArray bytes = comment.toUtf8();
        // The ZIP format has 16 bits for this length, and it counts bytes: 40000 letters of two
        // UTF-8 bytes each make 80000 and are refused. Without the check, the cast below would cut
        // the length down silently.
        if (bytes.size() > 0xFFFF)
            throw EZipError::FromCode(ZIP_ER_INVAL, entryName);
        if (zip_file_set_comment(archive, idx, bytes.constData(), zip_uint16_t(bytes.size()),
                                 ZIP_FL_ENC_UTF_8) != 0)
            throw EZipError::FromError(zip_get_error(archive), entryName);
    }
    if (m_encryption != TZipEncryption::None) {
        const uint16_t method = LibzipEncryptionMethod(m_encryption);
        // Without a password libzip takes data that its source reports encrypted with this
        // method as it is; given one, it would decrypt the data first.
        if (zip_file_set_encryption(archive, idx, method,
                                    alreadyEncrypted ? nullptr : m_password.constData()) != 0)
            throw EZipError::FromError(zip_get_error(archive), entryName);
    }
}

// Takes ownership of the source in every case: until libzip accepts it the handle frees it on a
// throw, afterwards the archive does. The returned index is the one SetEntryUnixPermissions
// expects.
qint64 TZipWriter::AddSource(ZipSourceHandle source, const QString& entryName,
                             const QString& comment, bool alreadyCompressed, bool alreadyEncrypted)
{
    RequireOpen();
    // libzip can take over only deflated WinZip AES data: a stored entry passed this way
    // would get a wrong size, and traditional encryption has no such path.
    if (alreadyEncrypted && (!alreadyCompressed || AesKeyBytes() == 0))
        throw EZipError::FromCode(ZIP_ER_INVAL, entryName);
    zip_t* archive = m_archive.get();
    const QByteArray name = entryName.toUtf8();
    const zip_int64_t index =
        zip_file_add(archive, name.constData(), source.get(), ZIP_FL_ENC_UTF_8);
    if (index < 0)
        throw EZipError::FromError(zip_get_error(archive), entryName);
    source.release(); // the archive owns it now
    try {
        // Data that is already compressed keeps the method its source reports, so no compression
        // is set for it.
        ApplyEntrySettings(index, entryName, comment, !alreadyCompressed, alreadyEncrypted);
    } catch (...) {
        // Takes the entry out again, so that a caller who catches the error and goes on does not
        // get an entry with half its settings.
        zip_delete(archive, zip_uint64_t(index));
        throw;
    }
    return index;
}

void TZipWriter::SetEntryUnixPermissions(qint64 index, uint32_t permissions)
{
    RequireOpen();
    permissions &= 0777;
    // 0444 gives 0x81240001: the regular-file mode 0100444 in the upper half, and the read-only
    // bit because the owner may not write. 0644 gives 0x81A40000. With 0666 the mode equals
    // libzip's default, which UnixPermissionsOf reads as no information.
    const uint32_t attributes = ((kUnixRegularFile | permissions) << 16) |
                                ((permissions & 0200) != 0 ? 0 : kDosReadOnly);
    if (zip_file_set_external_attributes(m_archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         attributes) != 0)
        throw EZipError::FromError(zip_get_error(m_archive.get()),
                                   QStringLiteral("entry %1").arg(index));
}

qint64 TZipWriter::AddFile(const QString& diskPath, const QString& entryName,
                           const QString& comment)
{
    RequireOpen();
    // libzip looks at the file only when Close writes the archive, and one missing file would
    // then fail the whole archive; a file that is not there is refused here instead.
    if (!QFileInfo(diskPath).isFile())
        throw EZipError::FromCode(ZIP_ER_NOENT, diskPath);
    const QByteArray native = QFile::encodeName(diskPath);
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 mean the whole file. It is read in Close, so it must still be there
    // then.
    zip_source_t* source = zip_source_file_create(native.constData(), 0, -1, &error);
    if (!source) {
        // Built before the record is released, because the text and codes come from it.
        EZipError failure = EZipError::FromError(&error, diskPath);
        zip_error_fini(&error);
        throw failure;
    }
    zip_error_fini(&error);
    return AddSource(ZipSourceHandle(source), entryName, comment);
}

qint64 TZipWriter::AddData(const QByteArray& data, const QString& entryName, const QString& comment)
{
    RequireOpen();
    // The source keeps a pointer to the bytes until Close; a heap copy freed by libzip owns them.
    void* copy = data.isEmpty() ? nullptr : malloc(size_t(data.size()));
    if (copy)
        memcpy(copy, data.constData(), size_t(data.size()));
    // Empty data is passed as a null pointer with length 0, and there is nothing to free. If
    // malloc failed, the pointer is null with a length above 0, which libzip refuses, so that case
    // ends in the error below.
    zip_source_t* source =
        zip_source_buffer(m_archive.get(), copy, zip_uint64_t(data.size()), copy ? 1 : 0);
    if (!source) {
        // A source that was not made has not taken over the copy; for a null pointer, free does
        // nothing.
        free(copy);
        throw EZipError::FromError(zip_get_error(m_archive.get()), entryName);
    }
    return AddSource(ZipSourceHandle(source), entryName, comment);
}

void TZipWriter::SetArchiveComment(const QByteArray& raw)
{
    RequireOpen();
    // The length field of the archive comment has 16 bits too, so 65535 bytes is the most it can
    // hold.
    if (raw.size() > 0xFFFF)
        throw EZipError::FromCode(ZIP_ER_INVAL, QStringLiteral("archive comment"));
    if (zip_set_archive_comment(m_archive.get(), raw.constData(), zip_uint16_t(raw.size())) != 0)
        throw EZipError::FromError(zip_get_error(m_archive.get()),
                                   QStringLiteral("archive comment"));
}

void TZipWriter::SetProgressCallback(std::function<void(double)> callback)
{
    // The function registered in Create looks this member up at each call, so the callback may be
    // set before or after Create, and an empty one turns reporting off.
    m_progress = std::move(callback);
}

void TZipWriter::SetCancelCallback(std::function<bool()> callback)
{
    m_cancel = std::move(callback);
}

// Does the actual work: libzip reads the sources, packs and encrypts them and writes the file,
// calling the progress and cancel callbacks meanwhile. Whether it succeeds or throws, the writer
// is closed afterwards and needs Create before it is used again.
void TZipWriter::Close()
{
    RequireOpen();
    if (zip_close(m_archive.get()) != 0) {
        // Copied before Discard, which frees the archive that holds the error and clears the file
        // name.
        const EZipError failure = EZipError::FromError(zip_get_error(m_archive.get()), m_fileName);
        Discard();
        // If a callback has thrown, its own exception goes to the caller instead of libzip's
        // report of a cancelled write.
        m_failure->RethrowIfFailed();
        throw failure;
    }
    (void)m_archive.release(); // zip_close freed it
    // Empties the member and keeps the path for the removal below.
    const QString written = std::exchange(m_fileName, QString());
    if (m_failure->Failed()) {
        // libzip reports its last progress only once the archive is in place.
        QFile::remove(written);
        m_failure->RethrowIfFailed();
    }
}

// Leaves m_failure alone, because Close still looks into it after calling this.
void TZipWriter::Discard()
{
    m_archive.reset();
    m_fileName.clear();
}

// ---------------------------------------------------------------------------------------------

void WriteStagedEntry(TStagedFile& staged, const QDateTime& modified, bool flush,
                      const std::function<void(const TZipDataSink&)>& read)
{
    const QString& target = staged.Target();
    // Gives up the staged file and returns the exception for the caller to throw.
    const auto failure = [&](int zipError) {
        const int code = staged.ErrorCode();
        staged.Discard();
        return EZipError(Context(target, staged.ErrorText()), zipError, code);
    };
    // Most folders are there already; making one is tried only when the file cannot be made.
    if (!staged.Open()) {
        // Only a missing folder is worth a second try; for other errors, such as denied access,
        // creating folders would not help.
        if (staged.ErrorCode() != ENOENT)
            throw failure(ZIP_ER_OPEN);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw EZipError::FromCode(ZIP_ER_WRITE, target);
        if (!staged.Open())
            throw failure(ZIP_ER_OPEN);
    }
    try {
        // The reader calls this sink for each piece. A failed write throws through the reader and
        // so ends the reading at once.
        read([&](const char* bytes, qint64 n) {
            if (!staged.Write(bytes, n))
                throw failure(ZIP_ER_WRITE);
        });
    } catch (...) {
        // Also catches errors of the reading itself, such as a wrong password or a cancellation.
        // After a failed write this is the second Discard, so the staged file has to bear a
        // repeated call.
        staged.Discard();
        throw;
    }
    // Sets the entry's time and, if asked, flushes. Some write errors show only at this point, so
    // a failure here discards the file as well.
    if (!staged.Close(modified, flush))
        throw failure(ZIP_ER_WRITE);
}

// ---------------------------------------------------------------------------------------------

bool IsSafeEntryName(const QString& name)
{
    // Accepts only relative names whose parts are ordinary file or folder names, so that joined to
    // a target folder they stay below it. "a/b.txt" and "a/b/" pass; "/a", "../a", "a//b" and
    // "a/./b" do not.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    for (QChar c : name) {
        // Backslash separates folders on Windows, so "..\x" would get past the check of the parts
        // below, which splits at "/" only.
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c.unicode() == 0x7F)
            return false;
    }
    // "C:x" on Windows is relative to the drive's current folder; never a plain name.
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false;
    QStringView rest(name);
    // One slash is taken off, not more: "a//" becomes "a/", which still yields an empty part and
    // is refused.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1); // a folder entry
    for (QStringView part : rest.split(QLatin1Char('/'))) {
        // Parts are compared as a whole, so names that merely contain dots, such as "..a" or
        // "a..b", are accepted.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}
