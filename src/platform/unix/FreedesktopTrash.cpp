#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcTrash, "kavoren.trash")

namespace {

// The freedesktop trash through QFile::moveToTrash: the home trash ($XDG_DATA_HOME/Trash), or
// "<top>/.Trash/<uid>" or "<top>/.Trash-<uid>" on another filesystem; a file that can reach
// none of them is refused (Qt renames, it never copies and deletes).
//
// Qt 6.4 has a trap: when it cannot set up the home trash (because $XDG_DATA_HOME does not
// exist, say) it takes the empty path for the trash and moves the file into "files/" below the
// working folder, reporting success. So the home trash is made sure of first, as the base
// directory rules allow (created with mode 0700), and without it nothing is moved.
class TFreedesktopTrash : public ITrash
{
public:
    bool MoveToTrash(const QString& path) override
    {
        const QString dataHome =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString homeTrash = dataHome + QStringLiteral("/Trash");
        if (dataHome.isEmpty() || !MakeOwnerFolder(dataHome) || !MakeOwnerFolder(homeTrash)) {
            qCWarning(lcTrash) << "no trash folder at" << homeTrash << "- not moving" << path;
            return false;
        }
        QString inTrash;
        if (!QFile::moveToTrash(path, &inTrash))
            return false;
        if (QFileInfo(inTrash).isRelative())
            qCCritical(lcTrash) << path << "was moved to" << inTrash << "instead of the trash";
        return true;
    }

private:
    static bool MakeOwnerFolder(const QString& folder)
    {
        if (QFileInfo(folder).isDir())
            return true;
        return QDir().mkpath(folder) &&
               QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner);
    }
};

} // namespace

std::unique_ptr<ITrash> CreateDefaultTrash()
{
    return std::make_unique<TFreedesktopTrash>();
}
