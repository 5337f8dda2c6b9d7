/*
 * Flattens a folder tree into a map from relative path to bytes, so that two states of it can be
 * compared.
 */
#include "util/FolderSnapshot.h"

#include <QDirIterator>
#include <QFile>

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(folder.size());
        // The slash keeps an empty folder "a/" apart from an empty file "a". A link to a folder
        // counts as a folder here.
        if (it.fileInfo().isDir())
            entries.insert(name + QLatin1Char('/'), {});
        else
            entries.insert(name, FileBytes(path));
    }
    return entries;
}
