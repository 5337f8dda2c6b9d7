#include "format/ArchiveCommentWriter.h"
#include "platform/DurableFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The end record of the central directory: signature, eight fields, then the comment length
// in its last two bytes.
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kCommentLengthOffset = 20;
constexpr qint64 kMaxComment = 0xFFFF;
constexpr qint64 kCopyChunk = 1024 * 1024;
const QByteArray kEndSignature("PK\x05\x06", 4);

quint16 LittleEndian16(const char* bytes)
{
    return quint16(quint8(bytes[0]) | (quint8(bytes[1]) << 8));
}

// Offset of the end record whose comment runs exactly to the end of the file and holds the
// comment that libzip read; -1 when there is none. Searching from the end, a signature that
// happens to stand inside the comment is passed over because its comment would not match.
qint64 FindEndRecord(QFile& file, const QByteArray& knownComment)
{
    const qint64 size = file.size();
    const qint64 tailSize = std::min(size, kEndRecordSize + kMaxComment);
    if (tailSize < kEndRecordSize || !file.seek(size - tailSize))
        return -1;
    const QByteArray tail = file.read(tailSize);
    if (tail.size() != tailSize)
        return -1;
    for (qint64 at = tailSize - kEndRecordSize; at >= 0; --at) {
        if (tail.at(at) != 'P' || tail.mid(at, 4) != kEndSignature)
            continue;
        const qint64 length = LittleEndian16(tail.constData() + at + kCommentLengthOffset);
        if (at + kEndRecordSize + length == tailSize &&
            tail.mid(at + kEndRecordSize) == knownComment)
            return size - tailSize + at;
    }
    return -1;
}

// Writes the file again with comment in place of the one after the end record at endRecord:
// a complete copy that replaces the file once it is on the medium, with the file's time.
void WriteComment(const QString& path, qint64 endRecord, const QByteArray& comment,
                  const TZipReadProgress& progress)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw EZipError(path + QStringLiteral(": ") + in.errorString(), ZIP_ER_OPEN);
    const QDateTime modified = QFileInfo(path).lastModified();

    const qint64 kept = endRecord + kCommentLengthOffset;
    const qint64 total = kept + 2 + comment.size();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw EZipError(path + QStringLiteral(": ") + out.errorString(), ZIP_ER_TMPOPEN);
    // A backup holds saved passwords and keys; one written before backups were made private
    // becomes private now.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        out.cancelWriting();
        throw EZipError(path + QStringLiteral(": ") + out.errorString(), ZIP_ER_TMPOPEN);
    }
    auto fail = [&](int code, const QString& reason) {
        out.cancelWriting();
        return EZipError(reason.isEmpty() ? path : path + QStringLiteral(": ") + reason, code);
    };

    if (!in.seek(0))
        throw fail(ZIP_ER_SEEK, in.errorString());
    QByteArray buffer;
    for (qint64 done = 0; done < kept;) {
        buffer = in.read(std::min(kCopyChunk, kept - done));
        if (buffer.isEmpty())
            throw fail(ZIP_ER_READ, in.errorString());
        if (out.write(buffer) != buffer.size())
            throw fail(ZIP_ER_WRITE, out.errorString());
        done += buffer.size();
        if (progress && !progress(done, total))
            throw fail(ZIP_ER_CANCELLED, QString());
    }
    const char length[2] = {char(comment.size() & 0xFF), char((comment.size() >> 8) & 0xFF)};
    if (out.write(length, 2) != 2 || out.write(comment) != comment.size() || !out.flush())
        throw fail(ZIP_ER_WRITE, out.errorString());
    // Set on the open file, after the last write, so that it survives the rename.
    if (modified.isValid())
        out.setFileTime(modified, QFileDevice::FileModificationTime);
    if (!out.commit())
        throw EZipError(path + QStringLiteral(": ") + out.errorString(), ZIP_ER_WRITE);
    // The rename must reach the medium too, or a power cut may bring back the old comment.
    FlushFolderToDisk(QFileInfo(path).absolutePath());
    if (progress)
        progress(total, total);
}

} // namespace

void ReplaceArchiveComment(const QString& path, const QByteArray& comment,
                           const TZipReadProgress& progress)
{
    if (comment.size() > kMaxComment)
        throw EZipError::FromCode(ZIP_ER_INVAL, path + QStringLiteral(": archive comment"));

    const auto commentOf = [&] {
        TZipReader zip;
        zip.Open(path, TZipOpening::Libzip);
        return zip.ArchiveComment();
    };
    const QByteArray knownComment = commentOf();
    qint64 endRecord = -1;
    {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw EZipError(path + QStringLiteral(": ") + in.errorString(), ZIP_ER_OPEN);
        endRecord = FindEndRecord(in, knownComment);
    }
    if (endRecord < 0)
        throw EZipError::FromCode(ZIP_ER_INCONS, path);
    WriteComment(path, endRecord, comment, progress);
    // A file with several end records (a damaged or crafted one) may be read through another
    // once its comment has changed: then the comment is not what libzip reads, and the file is
    // put back as it was.
    bool readsBack = false;
    try {
        readsBack = commentOf() == comment;
    } catch (const EZipError&) {
    }
    if (!readsBack) {
        WriteComment(path, endRecord, knownComment, {});
        throw EZipError::FromCode(ZIP_ER_INCONS, path);
    }
}
