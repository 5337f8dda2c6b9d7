#pragma once

#include <QString>

#include <memory>

class QLockFile;
class QTemporaryDir;

// A folder of one run's own inside a temporary folder that others share: made with an
// unpredictable name and for the owner only, so that nobody else can read what the run puts
// there or plant a file or link under a name it uses; removed with everything in it when the
// object goes. What runs of the same user that were killed left there is removed first.
class TPrivateTempFolder
{
public:
    // parent: the shared temporary folder; empty: the system's.
    explicit TPrivateTempFolder(const QString& parent);
    ~TPrivateTempFolder();
    TPrivateTempFolder(const TPrivateTempFolder&) = delete;
    TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

    bool IsValid() const;
    // Ends with "/"; empty when the folder could not be made.
    QString Path() const;

    // Removes the folders of this user's runs below parent that ended without removing theirs.
    static void RemoveLeftovers(const QString& parent);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QLockFile> m_lock;
};
