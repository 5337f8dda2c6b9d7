/*
 * Gives the standard folders of the user as paths that end in a slash, so callers can append a
 * file name directly. Most come from QStandardPaths by way of Location; Temp reads the environment
 * itself.
 */
#include "platform/SpecialFolders.h"

#include <QStandardPaths>

namespace {

QString WithDelimiter(const QString& folder)
{
    // An empty path stays empty: a slash added to it would turn "no such folder" into the root
    // folder.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString Location(QStandardPaths::StandardLocation location)
{
    return WithDelimiter(QStandardPaths::writableLocation(location));
}

// The XDG folders through QStandardPaths (so $XDG_*_HOME and user-dirs.dirs count). Linux
// keeps no roaming/local distinction: both application-data folders are $XDG_DATA_HOME.
class TXdgSpecialFolders : public ISpecialFolders
{
public:
    QString Desktop() override { return Location(QStandardPaths::DesktopLocation); }
    // Has no counterpart here, so callers must cope with an empty path.
    QString Favorites() override { return {}; }
    QString Documents() override { return Location(QStandardPaths::DocumentsLocation); }
    QString Temp() override
    {
        // An unset and an empty TMPDIR both lead to "/tmp/".
        const QString tmp = qEnvironmentVariable("TMPDIR");
        return WithDelimiter(tmp.isEmpty() ? QStringLiteral("/tmp") : tmp);
    }
    QString AppData() override { return Location(QStandardPaths::GenericDataLocation); }
    QString LocalAppData() override { return Location(QStandardPaths::GenericDataLocation); }
};

} // namespace

std::unique_ptr<ISpecialFolders> CreateDefaultSpecialFolders()
{
    return std::make_unique<TXdgSpecialFolders>();
}
