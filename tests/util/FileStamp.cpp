/*
 * Reads a file's bytes, modification time and inode into one comparable stamp, and can backdate a
 * file so that a later write shows.
 */
#include "util/FileStamp.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

FileStamp FileStamp::Of(const QString& path)
{
    FileStamp stamp;
    QFile file(path);
    // An unreadable file gives the same default stamp as a missing one.
    if (!file.open(QIODevice::ReadOnly))
        return stamp;
    stamp.Exists = true;
    stamp.Bytes = file.readAll();
    stamp.Modified = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        stamp.Inode = uint64_t(info.st_ino);
    return stamp;
}

bool AgeFile(const QString& path)
{
    QFile file(path);
    // setFileTime needs an open file, and ReadWrite opens it without truncating, so the bytes stay
    // as they were.
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC),
                            QFileDevice::FileModificationTime);
}

QString Describe(const FileStamp& stamp)
{
    if (!stamp.Exists)
        return QStringLiteral("missing");
    return QStringLiteral("%1 bytes, modified %2, inode %3")
        .arg(stamp.Bytes.size())
        .arg(stamp.Modified.toString(Qt::ISODateWithMs))
        .arg(stamp.Inode);
}
