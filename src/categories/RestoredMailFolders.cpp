/*
 * Completes restored mail stores by walking the folder tree from the root down.
 * RepairRestoredFolders normalises the root and hands it to RepairLevel, which repairs one
 * directory level and calls itself for each ".sbd" directory found there. AddMissingFolderFor does
 * the step for a single ".sbd" directory and can also be called alone.
 */
#include "categories/RestoredMailFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kSbd = QStringLiteral(".sbd");
const QString kMsf = QStringLiteral(".msf");

void MakeMaildirFolder(const QString& path)
{
    QDir().mkpath(path + QStringLiteral("/cur"));
    QDir().mkpath(path + QStringLiteral("/tmp"));
}

void RepairLevel(const QString& dir, bool maildir)
{
    const QDir level(dir);
    if (maildir) {
        for (const QString& index : level.entryList({QStringLiteral("*") + kMsf}, QDir::Files)) {
            // "Archive.msf" without a folder "Archive" beside it leads to "Archive/cur" and
            // "Archive/tmp".
            const QString folder = dir + QLatin1Char('/') + index.left(index.size() - kMsf.size());
            if (!QFileInfo::exists(folder))
                MakeMaildirFolder(folder);
        }
    }
    // Read after the index loop, so the list also includes the folders just made there; mkpath on
    // their existing "tmp" changes nothing.
    for (const QString& name : level.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = dir + QLatin1Char('/') + name;
        if (name.endsWith(kSbd, Qt::CaseInsensitive)) {
            AddMissingFolderFor(path, maildir);
            RepairLevel(path, maildir);
        } else if (maildir && QFileInfo(path + QStringLiteral("/cur")).isDir()) {
            // The messages lie in "cur/"; a folder has no sub-folders of its own apart from
            // those in its ".sbd" directory.
            QDir().mkpath(path + QStringLiteral("/tmp"));
        }
    }
}

} // namespace

void AddMissingFolderFor(const QString& sbdPath, bool maildir)
{
    QString path = sbdPath;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.endsWith(kSbd, Qt::CaseInsensitive))
        return;
    // "Local.sbd" belongs to "Local"; a bare ".sbd" leaves an empty name and is skipped.
    const QString folder = path.left(path.size() - kSbd.size());
    if (folder.isEmpty() || QFileInfo::exists(folder))
        return;
    if (maildir) {
        MakeMaildirFolder(folder);
        return;
    }
    QFile mailbox(folder);
    // NewOnly makes the open fail when the file exists, so a mailbox that appears after the check
    // above is not truncated.
    mailbox.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

void RepairRestoredFolders(const QString& root, bool maildir)
{
    QString dir = root;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return;
    RepairLevel(dir, maildir);
}
