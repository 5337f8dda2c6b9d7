#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QLockFile;

// A backup file under construction. It is written under a hidden work name beside its final
// name and takes that name only when it is complete and flushed, so that a cancel, a crash or
// a full disk never leaves a partial file under the backup's name and never harms an older
// backup of that name. A lock beside the work name tells live writers from leftovers of killed
// runs; Begin removes such leftovers from the folder.
class TPendingArchive
{
public:
    explicit TPendingArchive(const QString& finalPath);
    // Removes the work files unless Commit succeeded.
    ~TPendingArchive();
    TPendingArchive(const TPendingArchive&) = delete;
    TPendingArchive& operator=(const TPendingArchive&) = delete;

    // Makes the work file, readable by the owner only. False when another live process writes
    // a backup of the same name right now or the work file cannot be made; error says which.
    bool Begin(QString& error);
    QString WorkPath() const { return m_workPath; }
    QString FinalPath() const { return m_finalPath; }

    // Flushes the work file, moves an existing file of the final name to the trash (replacing
    // it when there is no trash) and renames the work file into place. Raises
    // std::runtime_error with the reason on failure; the work file is then removed.
    void Commit();
    void Abandon();

    // Deletes what killed runs left in folder: work files whose lock no live process holds.
    static void RemoveLeftovers(const QString& folder);
    // The work name for a backup file: hidden, beside it.
    static QString WorkPathFor(const QString& finalPath);

private:
    void RemoveWorkFiles() const;

    QString m_finalPath;
    QString m_workPath;
    std::unique_ptr<QLockFile> m_lock;
    bool m_committed = false;
};

// A ZIP archive without entries, holding only its comment. libzip writes no file for an
// archive without entries.
QByteArray EmptyZipArchive(const QByteArray& comment);
